// Browsers of the shared runtime against the local school server: the header
// and user agent on every request, the "qcef" scheme, cookies, what a new
// process keeps, the page bridge both ways, queries, and which load failures
// reach the client.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/ccefwindow.h"
#include "cefview/cefviewbrowserapp/qcefqueryhandler.h"
#include "context/servercontext.h"
#include "platform/cef/cefbridge.h"
#include "platform/cef/cefbrowser.h"
#include "platform/cef/cefmessagerouter.h"
#include "platform/cef/cefruntime.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QUrlQuery>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cmath>
#include <optional>

namespace cef = zorv::platform::cef;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

// Upper bound in milliseconds for every qWaitFor poll here; the child process in
// newProcessStartsEmpty gets twice this because it must start its own runtime before loading.
constexpr int kWaitMs = 30000;
// The exact agent string that versionHeaderAndAgent compares byte for byte against every request's
// User-Agent header, on both servers.
const QByteArray kUserAgent = "QCefView/1.0 (Windows; en-us)";

// One record per load callback, appended in arrival order; `code` holds the HTTP status for "end"
// and the error code for "error", and stays 0 for "start".
struct LoadEvent
{
    QString kind; // "start", "end", "error"
    int code = 0;
    QString text;
    QUrl url;
};

// Records what a browser reports so tests can poll it from the event loop; when `router` is set,
// close, browse, process-message and renderer-termination events go to it first, so its pending
// queries are cancelled the same way a real client would cancel them.
class RecordingClient : public cef::Client
{
public:
    // Stays 0 right after Browser::create; browserIdentity relies on the callback arriving only
    // from the event loop.
    void onAfterCreated(const std::shared_ptr<cef::Browser> &) override { ++afterCreated; }
    void onBeforeClose(const std::shared_ptr<cef::Browser> &browser) override
    {
        // Lets the router drop every pending query of the closing browser.
        if (router)
            router->onBeforeClose(browser);
    }
    bool onBeforeBrowse(const std::shared_ptr<cef::Browser> &browser, const QUrl &, bool) override
    {
        // With `routeBrowse` false a navigation no longer reaches the router, so queriesFromPage
        // can show that renderer termination alone cancels a query.
        if (router && routeBrowse)
            router->onBeforeBrowse(browser);
        return false;
    }
    // Start events carry no code or URL; only count("start") would use them.
    void onLoadStart(const std::shared_ptr<cef::Browser> &, int) override { loads.append({QStringLiteral("start"), 0, QString(), QUrl()}); }
    void onLoadingStateChange(const std::shared_ptr<cef::Browser> &, bool isLoading, bool, bool) override
    {
        // Counts each switch to not loading; loadFailures compares this before and after stopLoad
        // to know the stopped load has settled.
        if (!isLoading)
            ++loadsDone;
    }
    void onLoadEnd(const std::shared_ptr<cef::Browser> &, int, int status) override
    {
        // The status lands in `code`, so a successful page shows 200 here.
        loads.append({QStringLiteral("end"), status, QString(), QUrl()});
    }
    void onLoadError(const std::shared_ptr<cef::Browser> &, int, int code, const QString &text,
                     const QUrl &url) override
    {
        // customSchemeFails and loadFailures expect code -2 here, with the failing URL and an
        // empty text for the "qcef" case.
        loads.append({QStringLiteral("error"), code, text, url});
    }
    bool onProcessMessageReceived(const std::shared_ptr<cef::Browser> &browser,
                                  const cef::ProcessMessage &message) override
    {
        // A message the router claims is not recorded, so query traffic never shows up in
        // `messages`; every other message is stored and also reported as handled.
        if (router && router->onProcessMessageReceived(browser, message))
            return true;
        messages.append(message);
        return true;
    }
    bool onBeforePopup(const std::shared_ptr<cef::Browser> &, const QUrl &url) override
    {
        // Every popup URL is kept in request order; navigationAndWindows checks only the first.
        popups << url;
        return takePopups;
    }
    void onRenderProcessTerminated(const std::shared_ptr<cef::Browser> &browser, int) override
    {
        // Counted before the router sees it, so a test waiting on `terminations` knows the router
        // has already run.
        ++terminations;
        if (router)
            router->onRenderProcessTerminated(browser);
    }

    // Linear count over `loads`; for example start, end, start, end gives count("end") == 2.
    int count(const QString &kind) const
    {
        int n = 0;
        for (const LoadEvent &event : loads)
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    // The bridge call whose method (entry 2) is `method`.
    std::optional<cef::ProcessMessage> call(const QString &method) const
    {
        // The earliest matching message wins, which is why tests clear `messages` before reloading
        // when they need the next report rather than the old one. Messages with three entries or
        // fewer are skipped.
        for (const cef::ProcessMessage &message : messages) {
            if (message.arguments.size() > 2 && message.arguments.at(2).value.toString() == method)
                return message;
        }
        return std::nullopt;
    }

    bool waitForCall(const QString &method) const
    {
        // Returns false on timeout, so a page that never calls the bridge fails the QVERIFY
        // instead of hanging.
        return QTest::qWaitFor([&] { return call(method).has_value(); }, kWaitMs);
    }

    // Incremented per onAfterCreated; two browsers sharing one client give 2.
    int afterCreated = 0;
    int terminations = 0;
    // Only ever grows; tests read it relative to a saved value.
    int loadsDone = 0;
    // True by default; queriesFromPage turns it off only around the renderer kill and back on
    // afterwards.
    bool routeBrowse = true;
    QList<QUrl> popups;
    bool takePopups = true;
    // Never cleared by the client, so waitForEnd thresholds are cumulative over the browser's
    // life.
    QVector<LoadEvent> loads;
    QVector<cef::ProcessMessage> messages;
    // Null unless a test attaches one; then it sees events before the recording fields do.
    std::shared_ptr<cef::MessageRouterBrowserSide> router;
};

// The settings file beside the test executable; versionHeaderAndAgent checks that APP-VERSION
// follows its "apiver/version" key.
QString settingsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavolo.ini"));
}

void setApiVersion(const QString &version)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // An empty version removes the key instead of storing "", so the runtime has to fall back to
    // its default.
    if (version.isEmpty())
        settings.remove(QStringLiteral("apiver/version"));
    else
        settings.setValue(QStringLiteral("apiver/version"), version);
    // Written to disk at once, because the header is read at each request and the next reload must
    // see the new value.
    settings.sync();
}

// In a child process: load the page, print what the bridge says about its
// cookie and storage, end.
int storageChild(const QString &url)
{
    // A fresh client and a browser that is never shown; this process shares no cookies or storage
    // with the parent.
    auto client = std::make_shared<RecordingClient>();
    auto browser = cef::Browser::create(client, QUrl(url));
    // Exit code 2 marks a page that never reported; the parent requires exit code 0.
    if (!client->waitForCall(QStringLiteral("storage")))
        return 2;
    // Entry 3 is the cookie string the page saw and entry 4 its stored marker; value() yields an
    // empty entry if one is absent, which would still print a line.
    const cef::ProcessMessage message = *client->call(QStringLiteral("storage"));
    // The parent matches these lines exactly, for example "cookie=\n" when the page sees no
    // cookie.
    QTextStream(stdout) << "cookie=" << message.arguments.value(3).value.toString() << "\n"
                        << "kept=" << message.arguments.value(4).value.toString() << "\n";
    browser->closeBrowser(true);
    return 0;
}

} // namespace

// QTest runs the private slots in declaration order. The two servers are needed so that requests
// and cookies can be checked across hosts.
class TestCefBrowser : public QObject
{
    Q_OBJECT
private:
    SchoolServer m_server;
    SchoolServer m_other;

    // Sized and shown so the page renders; storageChild, browserIdentity and queryEntries create
    // browsers without this.
    std::shared_ptr<cef::Browser> open(const std::shared_ptr<RecordingClient> &client, const QString &url)
    {
        auto browser = cef::Browser::create(client, QUrl(url));
        browser->view()->resize(640, 480);
        browser->view()->show();
        return browser;
    }

    static bool waitForEnd(const std::shared_ptr<RecordingClient> &client, int ends = 1)
    {
        // `ends` counts every end since the browser was created, so the second load waits for 2,
        // the third for 3.
        return QTest::qWaitFor([&] { return client->count(QStringLiteral("end")) >= ends; }, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        // Both servers must be listening before any slot builds a URL from them.
        QVERIFY(m_server.listen());
        QVERIFY(m_other.listen());
        // Removes the version so the first loads run with the built-in default, which
        // versionHeaderAndAgent then expects to find written back.
        setApiVersion(QString());
    }

    // Ids count from 1 in the process; the main frame is 1; creation and the
    // first load come from the event loop.
    void browserIdentity()
    {
        auto client = std::make_shared<RecordingClient>();
        // Ids 1 and 2 hold only because these are the first browsers this process creates;
        // initTestCase makes none.
        auto first = cef::Browser::create(client, QUrl(QStringLiteral("about:blank")));
        auto second = cef::Browser::create(client, QUrl(QStringLiteral("about:blank")));
        QCOMPARE(first->identifier(), 1);
        QCOMPARE(second->identifier(), 2);
        QCOMPARE(first->mainFrame()->identifier(), 1);
        // Zero straight after create: creation is announced later, from the event loop.
        QCOMPARE(client->afterCreated, 0);
        QVERIFY(QTest::qWaitFor([&] { return client->afterCreated == 2; }, kWaitMs));
        first->closeBrowser(true);
        second->closeBrowser(true);
        // After a forced close the browser reports closed and its main frame is gone.
        QVERIFY(first->isClosed() && !first->mainFrame());
    }

    // History, new windows and the developer tools.
    void navigationAndWindows()
    {
        auto client = std::make_shared<RecordingClient>();
        const QUrl basic(m_server.url(QStringLiteral("/pages/basic.html")));
        auto browser = open(client, basic.toString());
        // Load 1 finished; history has nothing before it yet.
        QVERIFY(waitForEnd(client));
        QVERIFY(!browser->canGoBack());
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html"))));
        // Cumulative count: the second page's end.
        QVERIFY(waitForEnd(client, 2));
        QVERIFY(browser->canGoBack() && !browser->canGoForward());
        browser->goBack();
        // Going back is the third end, and the URL returns to the first page.
        QVERIFY(waitForEnd(client, 3));
        QCOMPARE(browser->mainFrame()->url(), basic);
        QVERIFY(browser->canGoForward());

        // A window opened by a script goes to the client with its target.
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#popup"))));
        // The "#popup" fragment makes the page open a window, which reaches onBeforePopup with its
        // target URL.
        QVERIFY(QTest::qWaitFor([&] { return !client->popups.isEmpty(); }, kWaitMs));
        QCOMPARE(client->popups.first(), QUrl(m_server.url(QStringLiteral("/pages/basic.html?popup=1"))));

        browser->showDevTools();
        QVERIFY(browser->hasDevTools());
        QCOMPARE(browser->devToolsWindow()->windowTitle(), QStringLiteral("DevTools"));
        QVERIFY(browser->devToolsWindow()->isVisible());
        browser->closeBrowser(true);
        // The developer tools window goes away with the browser, but only later, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return !browser->hasDevTools(); }, kWaitMs));
    }

    // Every request of a page, to its own server and to another one, carries
    // the client version of the settings (read at each request) and the agent.
    void versionHeaderAndAgent()
    {
        // Both request logs start empty so only this page's requests are checked.
        m_server.clearRequests();
        m_other.clearRequests();
        QUrl url(m_server.url(QStringLiteral("/pages/basic.html")));
        QUrlQuery query;
        // The page is given a URL on the other server, so one of its requests crosses hosts.
        query.addQueryItem(QStringLiteral("other"), m_other.url(QStringLiteral("/other.png")));
        url.setQuery(query);
        auto client = std::make_shared<RecordingClient>();
        auto browser = open(client, url.toString());
        QVERIFY(waitForEnd(client));
        // The last event must be a successful end with status 200, not an error.
        QCOMPARE(client->loads.last().kind, QStringLiteral("end"));
        QCOMPARE(client->loads.last().code, 200);
        // A finished load alone does not prove the subresources were fetched, so each is awaited
        // on its own server.
        QVERIFY(m_other.waitForRequest(QStringLiteral("/other.png"), kWaitMs));
        QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/img.png"), kWaitMs));
        kavolo::test::saveScreenshot(browser->view(), QStringLiteral("cefbrowser-basic"));

        // Requests from both servers are checked together: each one needs the header and the
        // agent.
        QVector<SchoolRequest> requests = m_server.requests();
        requests += m_other.requests();
        QStringList paths;
        for (const SchoolRequest &request : qAsConst(requests)) {
            paths << request.path;
            // "2.7.4" is the default, used because initTestCase removed the setting.
            QCOMPARE(request.header("APP-VERSION"), QByteArray("2.7.4"));
            QCOMPARE(request.header("User-Agent"), kUserAgent);
        }
        // The failure message lists every path actually seen.
        for (const QString &path : {QStringLiteral("/pages/basic.html"), QStringLiteral("/pages/s.js"),
                                    QStringLiteral("/pages/img.png"), QStringLiteral("/other.png")})
            QVERIFY2(paths.contains(path), qPrintable(paths.join(QLatin1Char(' '))));
        // The empty setting was filled with the default.
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("apiver/version")).toString(),
                 QStringLiteral("2.7.4"));

        // Changed while the browser stays open; the reloaded page must carry the new value without
        // a restart.
        setApiVersion(QStringLiteral("2.8.1"));
        m_server.clearRequests();
        browser->reload();
        const auto again = m_server.waitForRequest(QStringLiteral("/pages/basic.html"), kWaitMs);
        QVERIFY(again);
        QCOMPARE(again->header("APP-VERSION"), QByteArray("2.8.1"));
        // Restored so later slots see the default again.
        setApiVersion(QStringLiteral("2.7.4"));
        browser->closeBrowser(true);
    }

    // A load on "qcef" fails as a whole and asks nobody.
    void customSchemeFails()
    {
        // Emptied so a request sent for the failed load would show up below.
        m_server.clearRequests();
        auto client = std::make_shared<RecordingClient>();
        auto browser = open(client, QStringLiteral("qcef://x/y"));
        // Exactly one error event is expected for the whole load.
        QVERIFY(QTest::qWaitFor([&] { return client->count(QStringLiteral("error")) == 1; }, kWaitMs));
        LoadEvent error;
        // The last error event is kept; there should be only one.
        for (const LoadEvent &event : qAsConst(client->loads)) {
            if (event.kind == QLatin1String("error"))
                error = event;
        }
        // The same -2 that a refused connection gives in loadFailures.
        QCOMPARE(error.code, -2);
        QVERIFY(error.text.isEmpty());
        QCOMPARE(error.url, QUrl(QStringLiteral("qcef://x/y")));
        // A failed load produces no end event at all.
        QCOMPARE(client->count(QStringLiteral("end")), 0);
        // The load has failed; guards against a request it still sent.
        QTest::qWait(300);
        // After a short grace period the server must still have received nothing.
        QVERIFY(m_server.requests().isEmpty());
        browser->closeBrowser(true);
    }

    void cookies()
    {
        // Adds and removals of the shared profile are recorded so each cookie call can be awaited.
        QWebEngineCookieStore *store = cef::sharedProfile()->cookieStore();
        QList<QNetworkCookie> added;
        QStringList removed;
        // The lambdas capture locals by reference, so the disconnect at the end is needed before
        // they go out of scope.
        connect(store, &QWebEngineCookieStore::cookieAdded, this, [&](const QNetworkCookie &c) { added << c; });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this,
                [&](const QNetworkCookie &c) { removed << QString::fromUtf8(c.name()); });

        // An http host is accepted.
        QVERIFY(CCefManager::setCookie(m_server.baseUrl(), QStringLiteral("zorv_edu"), QStringLiteral("v1")));
        // A file URL is refused and the call returns false; the "f" cookie must never appear among
        // the additions.
        QVERIFY(!CCefManager::setCookie(QStringLiteral("file:///tmp/page.html"), QStringLiteral("f"),
                                        QStringLiteral("1")));
        QVERIFY(QTest::qWaitFor([&] { return !added.isEmpty(); }, kWaitMs));
        QCOMPARE(added.first().name(), QByteArray("zorv_edu"));
        // Cookies set this way get a fixed expiry far in the future rather than being session
        // cookies.
        QCOMPARE(added.first().expirationDate().toUTC(), QDateTime(QDate(2200, 12, 11), QTime(0, 0), Qt::UTC));
        // No leading dot means the cookie is host-only and not sent to subdomains.
        QVERIFY(!added.first().domain().startsWith(QLatin1Char('.'))); // host-only

        auto client = std::make_shared<RecordingClient>();
        m_server.clearRequests();
        // The echo route lets the test read the Cookie header the browser actually sent.
        auto browser = open(client, m_server.url(QStringLiteral("/echo/cookie")));
        auto request = m_server.waitForRequest(QStringLiteral("/echo/cookie"), kWaitMs);
        QVERIFY(request);
        QVERIFY(request->header("Cookie").contains("zorv_edu=v1"));
        for (const QNetworkCookie &cookie : qAsConst(added))
            QVERIFY(cookie.name() != "f");

        // By name on a host, by host, then everything.
        const QString otherHost = QStringLiteral("http://localhost:%1/").arg(m_other.port());
        // With "c" on the other server's host there are cookies on two hosts, so the deletes below
        // can show how narrow each one is.
        QVERIFY(CCefManager::setCookie(m_server.baseUrl(), QStringLiteral("a"), QStringLiteral("1")));
        QVERIFY(CCefManager::setCookie(otherHost, QStringLiteral("c"), QStringLiteral("3")));
        // At least three additions: zorv_edu, a and c.
        QVERIFY(QTest::qWaitFor([&] { return added.size() >= 3; }, kWaitMs));
        // Host plus name removes only that cookie.
        CCefManager::deleteCookies(m_server.baseUrl(), QStringLiteral("a"));
        QVERIFY(QTest::qWaitFor([&] { return removed.contains(QStringLiteral("a")); }, kWaitMs));
        // "a" is gone; guards against another cookie removed with it.
        QTest::qWait(200);
        // Neither the other cookie on the same host nor the other host's cookie went with "a".
        QVERIFY(!removed.contains(QStringLiteral("zorv_edu")) && !removed.contains(QStringLiteral("c")));
        // An empty name removes every cookie on the host.
        CCefManager::deleteCookies(m_server.baseUrl(), QString());
        QVERIFY(QTest::qWaitFor([&] { return removed.contains(QStringLiteral("zorv_edu")); }, kWaitMs));
        // The host's cookies are gone; guards against the other host's going too.
        QTest::qWait(200);
        QVERIFY(!removed.contains(QStringLiteral("c")));
        // With an empty host the call is expected to remove the other host's "c" as well, even
        // though a different name is given.
        CCefManager::deleteCookies(QString(), QStringLiteral("zorv_edu"));
        QVERIFY(QTest::qWaitFor([&] { return removed.contains(QStringLiteral("c")); }, kWaitMs));

        m_server.clearRequests();
        browser->reload();
        request = m_server.waitForRequest(QStringLiteral("/echo/cookie"), kWaitMs);
        QVERIFY(request);
        // After all deletions the reloaded page sends no Cookie header at all.
        QVERIFY(!request->hasHeader("Cookie"));
        browser->closeBrowser(true);
        // Drops both connections made above before the captured locals die.
        disconnect(store, nullptr, this, nullptr);
    }

    // Cookies and local storage live in memory: a new process starts empty.
    void newProcessStartsEmpty()
    {
        // Set in this process only; the child must not see it.
        QVERIFY(CCefManager::setCookie(m_server.baseUrl(), QStringLiteral("kept_cookie"), QStringLiteral("1")));
        const QString url = m_server.url(QStringLiteral("/pages/bridge.html#storage"));
        auto client = std::make_shared<RecordingClient>();
        auto browser = open(client, url);
        // The first load stores a value in the page's local storage.
        QVERIFY(client->waitForCall(QStringLiteral("storage")));
        // Within this process the page sees what was stored.
        client->messages.clear();
        // Reloaded so the second report reflects what the first load stored.
        browser->reload();
        QVERIFY(client->waitForCall(QStringLiteral("storage")));
        const cef::ProcessMessage seen = *client->call(QStringLiteral("storage"));
        // Entry 3 holds the page's cookie string.
        QVERIFY(seen.arguments.value(3).value.toString().contains(QStringLiteral("kept_cookie=1")));
        // Entry 4 is "yes" when the stored value was found.
        QCOMPARE(seen.arguments.value(4).value.toString(), QStringLiteral("yes"));
        browser->closeBrowser(true);

        QProcess child;
        // The same executable in child mode; main checks for the flag before running any test.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--storage-child"), url});
        // Doubled because the child starts the runtime before it can load the page.
        QVERIFY(child.waitForFinished(kWaitMs * 2));
        QCOMPARE(child.exitCode(), 0);
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // An empty cookie line and a null stored value show that nothing survived into the new
        // process.
        QVERIFY2(output.contains(QStringLiteral("cookie=\n")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("kept=null\n")), qPrintable(output));
        // An empty host and an empty name together clear every cookie, so later slots start
        // without cookies.
        CCefManager::deleteCookies(QString(), QString());
    }

    void invokeMethodTyped()
    {
        auto client = std::make_shared<RecordingClient>();
        // The "#invoke" fragment makes the page call the bridge with one argument of each type.
        auto browser = open(client, m_server.url(QStringLiteral("/pages/bridge.html#invoke")));
        QVERIFY(client->waitForCall(QStringLiteral("m")));
        const cef::ProcessMessage message = *client->call(QStringLiteral("m"));
        // The layout checked below: entry 0 is an int 1, entry 1 is "invokeMethod", entry 2 is the
        // method name and the page's arguments follow from entry 3.
        QCOMPARE(message.name, QStringLiteral("QCefClient#InvokeMethodNotify"));
        QCOMPARE(message.sourceUrl, QUrl(m_server.url(QStringLiteral("/pages/bridge.html#invoke"))));
        const QVector<cef::ListEntry> &a = message.arguments;
        // Three fixed entries plus five arguments.
        QCOMPARE(a.size(), 8);
        QCOMPARE(int(a[0].type), int(cef::ValueType::Int));
        QCOMPARE(a[0].value.toInt(), 1);
        QCOMPARE(a[1].value.toString(), QStringLiteral("invokeMethod"));
        QCOMPARE(a[2].value.toString(), QStringLiteral("m"));
        QCOMPARE(int(a[3].type), int(cef::ValueType::String));
        QCOMPARE(a[3].value.toString(), QStringLiteral("s"));
        QCOMPARE(int(a[4].type), int(cef::ValueType::Bool));
        QCOMPARE(a[4].value.toBool(), true);
        QCOMPARE(int(a[5].type), int(cef::ValueType::Int));
        QCOMPARE(a[5].value.toInt(), 3);
        QCOMPARE(int(a[6].type), int(cef::ValueType::Double));
        QCOMPARE(a[6].value.toDouble(), 2.5);
        QCOMPARE(int(a[7].type), int(cef::ValueType::Null));
        // A JavaScript null arrives as the Null type with an invalid QVariant.
        QVERIFY(!a[7].value.isValid());

        // Only 32-bit integers arrive as ints.
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#big"))));
        QVERIFY(client->waitForCall(QStringLiteral("big")));
        const QVector<cef::ListEntry> big = client->call(QStringLiteral("big"))->arguments;
        QCOMPARE(big.size(), 8);
        // Boundary values: 2147483647 and -2147483648 fit in a 32-bit int and come as Int, while
        // one step past either end, or 1e300, comes as Double.
        const QVector<QPair<cef::ValueType, double>> expected{{cef::ValueType::Double, 2147483648.0},
                                                              {cef::ValueType::Int, 2147483647.0},
                                                              {cef::ValueType::Int, -2147483648.0},
                                                              {cef::ValueType::Double, -2147483649.0},
                                                              {cef::ValueType::Double, 1e300}};
        // Compares entries 3 to 7, the five numbers the page sends.
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(int(big[3 + i].type), int(expected[i].first));
            QCOMPARE(big[3 + i].value.toDouble(), expected[i].second);
        }

        // Nothing of the client but the bridge functions is visible to the page.
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#qt"))));
        QVERIFY(client->waitForCall(QStringLiteral("qt")));
        QStringList types;
        // mid(3) skips the three fixed entries, leaving the type names the page reported.
        for (const cef::ListEntry &entry : client->call(QStringLiteral("qt"))->arguments.mid(3))
            types << entry.value.toString();
        // The test expects two undefined names, an object and two functions.
        QCOMPARE(types, (QStringList{"undefined", "undefined", "object", "function", "function"}));
        browser->closeBrowser(true);
    }

    void localJsonArrivesUnchanged_data()
    {
        // Rows with escapes written out, with raw special characters, and with quotes, control
        // characters and template syntax that could break a script literal.
        QTest::addColumn<QString>("text");
        QTest::newRow("escapes as written") << QStringLiteral(R"({"t":"it's \\ \n \u2028 </script>"})");
        QTest::newRow("raw characters") << QString::fromUtf8("{\"t\":\"it's \\\\ \n \xE2\x80\xA8 \xE2\x80\xA9 </script> \" \t 中文\"}");
        QTest::newRow("quotes and control") << QStringLiteral("'\"\r\x01${x}`");
    }

    void localJsonArrivesUnchanged()
    {
        QFETCH(QString, text);
        auto client = std::make_shared<RecordingClient>();
        auto browser = open(client, m_server.url(QStringLiteral("/pages/bridge.html")));
        QVERIFY(waitForEnd(client));
        // localJsonScript must wrap the text as a double-quoted string argument to recvLocalJson.
        const QString script = cef::localJsonScript(text);
        QVERIFY(script.startsWith(QStringLiteral("recvLocalJson(\"")));
        browser->mainFrame()->executeJavaScript(script);
        QVERIFY(client->waitForCall(QStringLiteral("recv")));
        // The page echoes back what it received; equality shows the text survived quoting without
        // change.
        QCOMPARE(client->call(QStringLiteral("recv"))->arguments.value(3).value.toString(), text);
        browser->closeBrowser(true);
    }

    // Page queries reach the host window and stay pending until the page
    // cancels, navigates or closes.
    void queriesFromPage()
    {
        // On the stack, so it outlives every query in this slot.
        CCefWindow window;
        QCefQueryHandler handler(&window);
        QSignalSpy requests(&window, &CCefWindow::processQueryRequest);
        auto client = std::make_shared<RecordingClient>();
        // Attached to the client so browse, close and termination events reach it.
        client->router = cef::MessageRouterBrowserSide::create();
        client->router->addHandler(&handler, false);

        auto browser = open(client, m_server.url(QStringLiteral("/pages/bridge.html#query")));
        QVERIFY(client->waitForCall(QStringLiteral("query")));
        QVERIFY(QTest::qWaitFor([&] { return requests.size() == 1; }, kWaitMs));
        // The signal's first argument carries the query.
        const QCefQuery query = requests.first().first().value<QCefQuery>();
        QCOMPARE(query.request(), QStringLiteral("first"));
        // The id the handler sees must be the one the page reported through the bridge.
        QCOMPARE(query.id(), qint64(client->call(QStringLiteral("query"))->arguments.value(3).value.toInt()));
        // A pending query has no response yet and a false result.
        QCOMPARE(query.response(), QString());
        QVERIFY(!query.result());
        QVERIFY(handler.isPending(query.id()));
        // Counted per browser here; the later checks count across all browsers.
        QCOMPARE(client->router->pendingQueryCount(browser.get()), 1);

        // Navigating cancels.
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/basic.html"))));
        // Navigation cancels asynchronously, so the test polls for it.
        QVERIFY(QTest::qWaitFor([&] { return handler.pendingCount() == 0; }, kWaitMs));
        QCOMPARE(client->router->pendingQueryCount(), 0);

        // The page cancels; a cancel of an unknown id changes nothing.
        client->messages.clear();
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#cancel"))));
        QVERIFY(client->waitForCall(QStringLiteral("cancel")));
        // The "#cancel" page made one more query before cancelling it, giving two signals in all.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(handler.pendingCount(), 0);

        // A lost renderer cancels.
        client->messages.clear();
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#query"))));
        QVERIFY(client->waitForCall(QStringLiteral("query")));
        QCOMPARE(handler.pendingCount(), 1);
        // Reset so only the kill below counts.
        client->terminations = 0;
        client->routeBrowse = false; // only the renderer's end may cancel here
        // This URL makes the renderer end, and the termination callback does the cancelling.
        browser->mainFrame()->loadUrl(QUrl(QStringLiteral("chrome://kill")));
        QVERIFY(QTest::qWaitFor([&] { return client->terminations > 0; }, kWaitMs));
        QCOMPARE(handler.pendingCount(), 0);
        // Restored so the close below runs with the normal routing.
        client->routeBrowse = true;

        // Closing cancels.
        client->messages.clear();
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/bridge.html#query"))));
        QVERIFY(client->waitForCall(QStringLiteral("query")));
        QCOMPARE(handler.pendingCount(), 1);
        // A forced close cancels right away: the counts are checked without waiting.
        browser->closeBrowser(true);
        QCOMPARE(handler.pendingCount(), 0);
        QCOMPARE(client->router->pendingQueryCount(), 0);
    }

    void queryEntries()
    {
        // On the heap so it can be deleted partway through to show what happens once the host
        // window is gone.
        auto window = new CCefWindow;
        QCefQueryHandler handler(window);
        auto router = cef::MessageRouterBrowserSide::create();
        router->addHandler(&handler, false);
        auto client = std::make_shared<RecordingClient>();
        auto browser = cef::Browser::create(client, QUrl(QStringLiteral("about:blank")));
        // Builds a router message: a leading int 1, the query id, the request text and false.
        auto queryMessage = [](int id, const QString &request) {
            return cef::ProcessMessage{QStringLiteral("QCefQuery"),
                                       {cef::ListEntry::fromInt(1), cef::ListEntry::fromInt(id),
                                        cef::ListEntry::fromString(request), cef::ListEntry::fromBool(false)},
                                       QUrl()};
        };

        // The same id twice: one entry, the first callback let go.
        auto firstCallback = std::make_shared<cef::QueryCallback>(7);
        // A weak pointer shows whether the handler still holds the first callback.
        std::weak_ptr<cef::QueryCallback> first = firstCallback;
        QVERIFY(handler.OnQuery(browser, 1, 7, QStringLiteral("a"), false, std::move(firstCallback)));
        QVERIFY(!first.expired());
        // The second query with id 7 replaces the first, whose callback is then released.
        QVERIFY(handler.OnQuery(browser, 1, 7, QStringLiteral("b"), false, std::make_shared<cef::QueryCallback>(7)));
        QVERIFY(first.expired());
        QCOMPARE(handler.pendingCount(), 1);
        // Router messages reusing id 7 also leave just one pending entry, both in the router and
        // in the handler.
        QVERIFY(router->onProcessMessageReceived(browser, queryMessage(7, QStringLiteral("c"))));
        QVERIFY(router->onProcessMessageReceived(browser, queryMessage(7, QStringLiteral("d"))));
        QCOMPARE(router->pendingQueryCount(browser.get()), 1);
        QCOMPARE(handler.pendingCount(), 1);

        // A cancel for an id that is not pending changes nothing.
        const cef::ProcessMessage unknownCancel{QStringLiteral("QCefQueryCancel"),
                                                {cef::ListEntry::fromInt(1), cef::ListEntry::fromInt(8)},
                                                QUrl()};
        // The router claims a cancel even for an id it does not know, and the pending count stays
        // 1.
        QVERIFY(router->onProcessMessageReceived(browser, unknownCancel));
        QCOMPARE(router->pendingQueryCount(browser.get()), 1);
        QVERIFY(handler.isPending(7));

        // The host window gone: the query is not taken.
        delete window;
        // Once the window is deleted the handler refuses new queries directly.
        QVERIFY(!handler.OnQuery(browser, 1, 9, QStringLiteral("late"), false, std::make_shared<cef::QueryCallback>(9)));
        // Through the router the message is still claimed, yet nothing becomes pending; query 7
        // remains the only one.
        QVERIFY(router->onProcessMessageReceived(browser, queryMessage(10, QStringLiteral("late"))));
        QVERIFY(!handler.isPending(9) && !handler.isPending(10));
        QCOMPARE(router->pendingQueryCount(browser.get()), 1);

        // Other messages are not the router's.
        QVERIFY(!router->onProcessMessageReceived(browser, {QStringLiteral("QCefClient#InvokeMethodNotify"),
                                                            {cef::ListEntry::fromInt(1)},
                                                            QUrl()}));
        // Removing the handler drops the router's pending queries and the handler's own.
        router->removeHandler(&handler);
        QCOMPARE(router->pendingQueryCount(), 0);
        QCOMPARE(handler.pendingCount(), 0);
        // Closed last, after the router no longer has the handler.
        browser->closeBrowser(true);
    }

    // WebEngine tells only success or failure; a failure of a load that the
    // client stopped or replaced is not passed on, any other one is.
    void loadFailures()
    {
        // A route whose request the server never answers, which keeps a load in flight.
        SchoolRoute hang;
        hang.path = QStringLiteral("/hang");
        hang.reply.failure = SchoolReply::Failure::Hang;
        m_server.setRoute(hang);
        m_server.clearRequests();

        auto client = std::make_shared<RecordingClient>();
        auto browser = open(client, m_server.url(QStringLiteral("/hang")));
        // Waits for the request, so the load is really in progress before it is replaced.
        QVERIFY(m_server.waitForRequest(QStringLiteral("/hang"), kWaitMs));
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/pages/basic.html"))));
        QVERIFY(waitForEnd(client));
        // The replaced load failing must not be reported.
        QCOMPARE(client->count(QStringLiteral("error")), 0);

        m_server.clearRequests();
        browser->mainFrame()->loadUrl(QUrl(m_server.url(QStringLiteral("/hang"))));
        QVERIFY(m_server.waitForRequest(QStringLiteral("/hang"), kWaitMs));
        // Taken before stopLoad so the wait below sees only the stopped load settling.
        const int doneBefore = client->loadsDone;
        browser->stopLoad();
        // The stopped load has ended: an error of it would have come first.
        QVERIFY(QTest::qWaitFor([&] { return client->loadsDone > doneBefore; }, kWaitMs));
        // A load stopped by the client must report no error.
        QCOMPARE(client->count(QStringLiteral("error")), 0);

        // A loopback port taken from freeLoopbackPort, so the connection is expected to fail.
        const QString refused = QStringLiteral("http://127.0.0.1:%1/nothing").arg(kavolo::test::freeLoopbackPort());
        browser->mainFrame()->loadUrl(QUrl(refused));
        QVERIFY(QTest::qWaitFor([&] { return client->count(QStringLiteral("error")) == 1; }, kWaitMs));
        for (const LoadEvent &event : qAsConst(client->loads)) {
            if (event.kind == QLatin1String("error")) {
                // The connection failure gives the same -2 as the custom scheme, with the
                // requested URL.
                QCOMPARE(event.code, -2);
                QCOMPARE(event.url, QUrl(refused));
            }
        }
        browser->closeBrowser(true);
        // Removes the hanging route so it does not outlive this slot.
        m_server.removeRoute(QByteArray(), QStringLiteral("/hang"));
    }
};

int main(int argc, char *argv[])
{
    // As in the client: the runtime starts before the application object.
    kavolo::test::useExecutableFolder();
    // Must run before QApplication is built.
    CCefManager::instance().startCef();
    QApplication app(argc, argv);
    kavolo::test::chooseViewRendererAsClient();
    // In child mode only storageChild runs, and its result becomes the exit code; no test slots
    // run.
    if (argc == 3 && QByteArray(argv[1]) == "--storage-child")
        return storageChild(QString::fromLocal8Bit(argv[2]));
    TestCefBrowser test;
    // Runs every private slot in order; the runtime is stopped afterwards.
    const int result = QTest::qExec(&test, argc, argv);
    CCefManager::instance().stopCef();
    return result;
}

#include "tst_cefbrowser.moc"
