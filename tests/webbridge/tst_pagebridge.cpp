// The page bridge between real pages and the client, on the X server: Chromium
// views and the WebEngine view showing the stand-in school pages of the school
// server, and the same pages served by a second server that conf.json does not
// name (the foreign origin).

#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/agency.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"
#include "webbridge/webview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::JsMessageListenerImpl;
using zorv::ServerContext;

namespace {

// Distinctive, so that a search of the log finds it and nothing else.
const QString kToken = QStringLiteral("TOK-5e1f09c2d7");

QString programFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int countLines(const QString &needle)
{
    return readText(programFile(QStringLiteral("log.txt"))).count(needle);
}

// A page script that hands `text` to the page's own recvLocalJson, as a message from the
// client does: it reaches the server recorded for that page after everything the client
// handed the page before it.
QString markerScript(const QString &text)
{
    return QStringLiteral("recvLocalJson(%1);")
        .arg(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("t"), text}}).toJson(QJsonDocument::Compact))
             + QStringLiteral(".t"));
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The pages that call the invoke-method bridge in the ways a page may call it,
// then send a closing message through it (all calls arrive in order).
const QByteArray kInvokePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.addEventListener('load', function () {
    QCefClient.invokeMethod(1, 2, '{"oper":"tologin"}');
    QCefClient.invokeMethod(1, '{"oper":"close"}');
    QCefClient.invokeMethod(1, 2, 3);
    QCefClient.invokeMethod('msg', 0, 0, '{"oper":"register"}');
});
</script></head><body>invoke</body></html>)";

// After both attempts, and on a right click, it tells the server (recorded, page "opener").
const QByteArray kOpenerPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
function tell(text) {
    var request = new XMLHttpRequest();
    request.open('POST', '/page-bridge/received?page=opener');
    request.send(text);
}
window.addEventListener('load', function () {
    window.open('/pages/basic.html?opened=script');
    var link = document.createElement('a');
    link.href = '/pages/basic.html?opened=link';
    link.target = '_blank';
    link.textContent = 'open';
    document.body.appendChild(link);
    link.click();
    tell('opened');
});
document.addEventListener('contextmenu', function () { tell('contextmenu'); });
</script></head><body>opener</body></html>)";

} // namespace

class TestPageBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_school.listen());
        QVERIFY(m_foreign.listen());
        for (SchoolServer *server : {&m_school, &m_foreign}) {
            server->setRoute(SchoolRoute{QByteArrayLiteral("GET"), QStringLiteral("/pages/invoke.html"), false,
                                         SchoolReply::text(kInvokePage, "text/html; charset=utf-8"), {}});
        }
        m_school.setRoute(SchoolRoute{QByteArrayLiteral("GET"), QStringLiteral("/pages/opener.html"), false,
                                      SchoolReply::text(kOpenerPage, "text/html; charset=utf-8"), {}});
        m_school.setRoute(SchoolRoute{QByteArrayLiteral("GET"), QStringLiteral("/pages/empty.html"), false,
                                      SchoolReply::text("<html></html>", "text/html"), {}});
        QVERIFY(m_school.writeConf());
        m_context = ServerContext::instance();
        QVERIFY(m_context->initOnLineEnv());
        m_dispatcher = JsMessageListenerImpl::instance();
        QVERIFY(m_context->m_webView);
    }

    void cleanupTestCase()
    {
        qDeleteAll(m_open);
        m_open.clear();
    }

    // A text sent to the pages comes back from each page exactly as it was sent.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("json escapes") << QStringLiteral("{\"t\":\"it's \\\\ \\n \\u2028 </script>\",\"n\":\"张三\"}");
        QTest::newRow("raw characters")
            << QStringLiteral("{\"t\":\"it's ' \\\" \n\r\t \u2028\u2029 </script><!-- ${x} `y`\",\"n\":\"张三\"}");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        m_school.clearRequests();
        QCefWebView *cef = openCef(m_school.url(SchoolPageBridge::pagePath(QStringLiteral("round-cef"))));
        zorv::WebView *web = openWeb(m_school.url(SchoolPageBridge::pagePath(QStringLiteral("round-web"))));
        QByteArray bytes = text.toUtf8();
        m_dispatcher->send(bytes);
        QVERIFY(m_school.waitFor([&] {
            return !SchoolPageBridge::received(m_school, QStringLiteral("round-cef")).isEmpty()
                   && !SchoolPageBridge::received(m_school, QStringLiteral("round-web")).isEmpty();
        }, 15000));
        QCOMPARE(SchoolPageBridge::received(m_school, QStringLiteral("round-cef")), QStringList{text});
        QCOMPARE(SchoolPageBridge::received(m_school, QStringLiteral("round-web")), QStringList{text});
        // The hidden blank page is registered too, but is no school page.
        QVERIFY(m_dispatcher->m_cefViews.contains(m_context->m_webView));
        closeView(cef);
        closeView(web);
    }

    // "getcookie" and "getlessoninfo": what reaches the pages, and when.
    void replies()
    {
        m_school.clearRequests();
        m_foreign.clearRequests();
        QCefWebView *cef = openCef(m_school.url(SchoolPageBridge::pagePath(QStringLiteral("reply-cef"))));
        zorv::WebView *web = openWeb(m_school.url(SchoolPageBridge::pagePath(QStringLiteral("reply-web"))));
        QCefWebView *foreign = openCef(m_foreign.url(SchoolPageBridge::pagePath(QStringLiteral("reply-foreign"))));
        const auto received = [this](const char *page) {
            return SchoolPageBridge::received(m_school, QLatin1String(page));
        };

        // Before login: nothing is sent, the signal still comes.
        QSignalSpy cookieAsked(m_dispatcher, &JsMessageListenerImpl::signalGetCookie);
        m_context->m_agency->toBrowse(QStringLiteral("{\"oper\":\"getcookie\"}"));
        QCOMPARE(cookieAsked.count(), 1);
        m_context->m_agency->toBrowse(QStringLiteral("{\"oper\":\"getlessoninfo\"}")); // no home window
        // Anything handed to the pages by now reaches the server before a marker handed after it.
        const QString marker = QStringLiteral("marker-before-login");
        cef->implementation()->runJavaScript(markerScript(marker));
        web->page()->runJavaScript(markerScript(marker));
        QVERIFY(m_school.waitFor([&] { return !received("reply-cef").isEmpty() && !received("reply-web").isEmpty(); },
                                 30000));
        QCOMPARE(received("reply-cef"), QStringList{marker});
        QCOMPARE(received("reply-web"), QStringList{marker});
        m_school.clearRequests();

        // Logged in with a login window: every school page gets the cookie.
        m_context->m_loginWidget = new zorv::QtLoginForm;
        m_context->m_loginStorage.user.user_access_token = kToken;
        m_context->m_loginStorage.user.nickname = QStringLiteral("小明");
        const QString cookie = compact(QJsonObject{
            {QStringLiteral("oper"), QStringLiteral("cookie")},
            {QStringLiteral("zorv_edu_user_storage_token"), kToken},
            {QStringLiteral("zorv_edu_user_storage_user"), m_context->m_loginStorage.user.ToJson()}});
        m_context->m_agency->toBrowse(QStringLiteral("{\"oper\":\"getcookie\"}"));
        QCOMPARE(cookieAsked.count(), 2);
        QVERIFY(m_school.waitFor([&] { return !received("reply-cef").isEmpty() && !received("reply-web").isEmpty(); },
                                 30000));
        QCOMPARE(received("reply-cef"), QStringList{cookie});
        QCOMPARE(received("reply-web"), QStringList{cookie});

        // The lesson record, once there is a home window.
        m_context->m_homeWidget = new zorv::HomeWidget;
        m_context->m_lessonInfo->lesson_id = QStringLiteral("321");
        m_context->m_lessonInfo->lesson_name = QStringLiteral("第三课");
        const QString lessonInfo = compact(QJsonObject{{QStringLiteral("oper"), QStringLiteral("lessoninfo")},
                                                       {QStringLiteral("message"), m_context->getLessonInfoJson()}});
        const int sentBefore = countLines(QStringLiteral("send Qt msg:"));
        m_context->m_agency->toBrowse(QStringLiteral("{\"oper\":\"getlessoninfo\"}"));
        QVERIFY(m_school.waitFor([&] { return received("reply-cef").size() == 2 && received("reply-web").size() == 2; },
                                 30000));
        QCOMPARE(received("reply-cef").last(), lessonInfo);
        QCOMPARE(received("reply-web").last(), lessonInfo);
        // WebEngine pages are served before Chromium pages.
        const QString log = readText(programFile(QStringLiteral("log.txt")));
        QCOMPARE(countLines(QStringLiteral("send Qt msg:")), sentBefore + 1);
        QVERIFY(log.lastIndexOf(QStringLiteral("send Qt msg:")) < log.lastIndexOf(QStringLiteral("send cef msg:")));

        // The foreign page got neither: a marker handed to it after them is all it has.
        const QString foreignMarker = QStringLiteral("marker-foreign");
        foreign->implementation()->runJavaScript(markerScript(foreignMarker));
        QVERIFY(m_foreign.waitFor(
            [&] { return !SchoolPageBridge::received(m_foreign, QStringLiteral("reply-foreign")).isEmpty(); }, 30000));
        QCOMPARE(SchoolPageBridge::received(m_foreign, QStringLiteral("reply-foreign")), QStringList{foreignMarker});

        delete m_context->m_homeWidget;
        m_context->m_homeWidget = nullptr;
        closeView(cef);
        closeView(web);
        closeView(foreign);
        QVERIFY(!readText(programFile(QStringLiteral("log.txt"))).contains(kToken));
    }

    // The ways a page may call the bridge, and pages that may not call it.
    void pageMessages()
    {
        QSignalSpy closed(m_dispatcher, &JsMessageListenerImpl::signalClose);
        QSignalSpy toLogin(m_dispatcher, &JsMessageListenerImpl::signalToLogin);
        QSignalSpy registered(m_dispatcher, &JsMessageListenerImpl::signalRegister);

        zorv::WebView *web = openWeb(m_school.url(SchoolPageBridge::pagePath(QStringLiteral("msg-web"))));
        m_school.queuePageMessages(QStringLiteral("msg-web"), {QStringLiteral("{\"oper\":\"close\"}")});
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
        // A further poll of the page brings nothing more: a text queued now comes with a later
        // poll, after anything that poll would bring again.
        QSignalSpy marked(m_dispatcher, &JsMessageListenerImpl::signalWebType);
        m_school.queuePageMessages(QStringLiteral("msg-web"), {QStringLiteral("{\"oper\":\"web-type\",\"data\":\"mark\"}")});
        QTRY_COMPARE_WITH_TIMEOUT(marked.count(), 1, 30000);
        QCOMPARE(closed.count(), 1);
        closed.clear();

        auto *cef = new QCefWebView(m_school.url(QStringLiteral("/pages/invoke.html")));
        m_open.append(cef);
        QSignalSpy messages(cef, &QCefWebView::SigRecviceWebMsg);
        cef->resize(400, 300);
        cef->show();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 30000);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("{\"oper\":\"tologin\"}"));
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("3"));
        QCOMPARE(messages.at(2).at(0).toString(), QStringLiteral("{\"oper\":\"register\"}"));
        QCOMPARE(toLogin.count(), 1);
        QCOMPARE(registered.count(), 1);
        QCOMPARE(closed.count(), 0);

        // The same from the foreign origin: no signal, no entry in the message log.
        const QString messageLog = programFile(QStringLiteral("websocktlog.txt"));
        const qint64 logSize = QFileInfo(messageLog).size();
        const QString dropped = QStringLiteral("page message from a page outside the school dropped:");
        const int droppedBefore = countLines(dropped);
        auto *foreign = new QCefWebView(m_foreign.url(QStringLiteral("/pages/invoke.html")));
        m_open.append(foreign);
        QSignalSpy foreignMessages(foreign, &QCefWebView::SigRecviceWebMsg);
        QSignalSpy foreignLoaded(foreign, &QCefWebView::loadFinished);
        foreign->show();
        zorv::WebView *foreignWeb = openWeb(m_foreign.url(SchoolPageBridge::pagePath(QStringLiteral("msg-foreign"))));
        m_foreign.queuePageMessages(QStringLiteral("msg-foreign"), {QStringLiteral("{\"oper\":\"close\"}")});
        QTRY_VERIFY_WITH_TIMEOUT(foreignLoaded.count() > 0, 30000);
        // Proof that every message reached the client and was dropped there: the three calls of
        // the Chromium page that carry a text, and the WebEngine page's queued one.
        QTRY_VERIFY_WITH_TIMEOUT(countLines(dropped) >= droppedBefore + 4, 30000);
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(foreignMessages.count(), 0);
        QCOMPARE(toLogin.count(), 1);
        QCOMPARE(registered.count(), 1);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(QFileInfo(messageLog).size(), logSize);

        closeView(web);
        closeView(cef);
        closeView(foreign);
        closeView(foreignWeb);
    }

    // A load that took a text and went before it sent it (a reload, a new address): the text
    // goes to the page's next load, and once that load has sent it, nothing keeps it.
    void textsOfAReplacedLoad()
    {
        const QString name = QStringLiteral("kept-cef");
        const QString text = QStringLiteral("{\"oper\":\"web-type\",\"data\":\"kept\"}");
        m_school.queuePageMessages(name, {text});
        QNetworkAccessManager network;
        QNetworkReply *gone = network.get(
            QNetworkRequest(QUrl(m_school.url(QStringLiteral("/__page/next?page=%1&load=gone").arg(name)))));
        QTRY_VERIFY_WITH_TIMEOUT(gone->isFinished(), 30000);
        QCOMPARE(QJsonDocument::fromJson(gone->readAll()).object().value(QStringLiteral("messages")).toArray(),
                 QJsonArray{text});
        delete gone;
        QCOMPARE(m_school.keptPageMessages(name), QStringList{text});

        auto *cef = new QCefWebView(m_school.url(SchoolPageBridge::pagePath(name)));
        m_open.append(cef);
        QSignalSpy messages(cef, &QCefWebView::SigRecviceWebMsg);
        cef->resize(400, 300);
        cef->show();
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 30000);
        QCOMPARE(messages.at(0).at(0).toString(), text);
        // Gone at once, as a reloaded page is: what it sent is acknowledged all the same.
        closeView(cef);
        QTRY_VERIFY_WITH_TIMEOUT(m_school.keptPageMessages(name).isEmpty(), 30000);
    }

    void loadUrl()
    {
        m_school.clearRequests();
        // Right after construction the browser shows nothing yet: the load waits for it.
        const QString first = m_school.url(QStringLiteral("/pages/basic.html?first"));
        const QString target = m_school.url(QStringLiteral("/pages/basic.html?target"));
        auto *view = new QCefWebView(first);
        m_open.append(view);
        view->show();
        view->LoadUrl(target);
        QVERIFY(m_school.waitFor([&] {
            for (const auto &request : m_school.requests(QStringLiteral("/pages/basic.html"))) {
                if (request.query == QLatin1String("target"))
                    return true;
            }
            return false;
        }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(view->pageUrl(), QUrl(target), 30000);

        // A view destroyed while its load waits is left alone.
        const QString never = m_school.url(QStringLiteral("/pages/basic.html?never"));
        auto *blank = new QCefWebView(QString());
        blank->LoadUrl(never);
        // The load waits through many rounds of its poll ...
        QTest::qWait(1000);
        // ... and still waits: nothing was asked for yet.
        QVERIFY(!blank->hasLoadedPage());
        delete blank;
        // A load asked for after the deletion arrives, and the destroyed view's never did.
        QVERIFY(kavolo::test::flushPostedEvents());
        view->LoadUrl(m_school.url(QStringLiteral("/pages/basic.html?after")));
        QVERIFY(m_school.waitFor([&] {
            for (const auto &request : m_school.requests(QStringLiteral("/pages/basic.html"))) {
                if (request.query == QLatin1String("after"))
                    return true;
            }
            return false;
        }, 30000));
        for (const auto &request : m_school.requests(QStringLiteral("/pages/basic.html")))
            QVERIFY(request.query != QLatin1String("never"));

        // A watch ended while a load waits for the browser (a forced logout
        // right after the start) drops that load: the view's own page comes
        // and stays, a later load goes through, the dropped address never
        // comes.
        const auto asked = [this](const QString &query) {
            for (const auto &request : m_school.requests(QStringLiteral("/pages/basic.html"))) {
                if (request.query == query)
                    return true;
            }
            return false;
        };
        const QString own = m_school.url(QStringLiteral("/pages/basic.html?own"));
        auto *ending = new QCefWebView(own);
        m_open.append(ending);
        QSignalSpy endingLoads(ending, &QCefWebView::loadFinished);
        ending->show();
        ending->LoadUrl(m_school.url(QStringLiteral("/pages/basic.html?dropped")));
        ending->stopLoadWatch();
        QTRY_VERIFY_WITH_TIMEOUT(!endingLoads.isEmpty(), 30000);
        QCOMPARE(ending->pageUrl(), QUrl(own));
        const QString later = m_school.url(QStringLiteral("/pages/basic.html?later"));
        ending->LoadUrl(later);
        QTRY_VERIFY_WITH_TIMEOUT(endingLoads.size() >= 2 && ending->pageUrl() == QUrl(later), 30000);
        QVERIFY(asked(QStringLiteral("own")));
        QVERIFY(!asked(QStringLiteral("dropped")));
        closeView(ending);

        // An empty address: nothing at all.
        const int lines = countLines(QStringLiteral("IsCanLoadUrl"));
        view->LoadUrl(QString());
        QCOMPARE(countLines(QStringLiteral("IsCanLoadUrl")), lines);

        closeView(view);
    }

    void registration()
    {
        const auto cefCount = [this](QCefWebView *view) { return m_dispatcher->m_cefViews.count(view); };
        const int cefBefore = m_dispatcher->m_cefViews.size();
        const int webBefore = m_dispatcher->m_webViews.size();
        auto *a = new QCefWebView(QString());
        auto *b = new QCefWebView(QString(), nullptr);
        auto *w = new zorv::WebView;
        QCOMPARE(cefCount(a), 1);
        QCOMPARE(cefCount(b), 1);
        QCOMPARE(m_dispatcher->m_webViews.count(w), 1);
        QCOMPARE(m_dispatcher->m_cefViews.size(), cefBefore + 2);
        delete a;
        delete w;
        QCOMPARE(m_dispatcher->m_cefViews.size(), cefBefore + 1);
        QCOMPARE(m_dispatcher->m_cefViews.count(b), 1);
        QCOMPARE(m_dispatcher->m_webViews.size(), webBefore);
        delete b;
        QCOMPARE(m_dispatcher->m_cefViews.size(), cefBefore);
    }

    void loadWatch()
    {
        // An empty page is asked for again after the watch interval ...
        m_school.clearRequests();
        auto *empty = new QCefWebView(m_school.url(QStringLiteral("/pages/empty.html")));
        m_open.append(empty);
        empty->show();
        const QDateTime watchStarted = QDateTime::currentDateTime();
        empty->startLoadWatch(m_school.url(QStringLiteral("/pages/empty.html")));
        QVERIFY(m_school.waitFor([&] { return m_school.requests(QStringLiteral("/pages/empty.html")).size() >= 2; },
                                 30000));
        const auto requests = m_school.requests(QStringLiteral("/pages/empty.html"));
        // The first source is asked for one interval after the watch started.
        const qint64 gap = watchStarted.msecsTo(requests.at(1).time);
        QVERIFY2(gap >= QCefWebView::kLoadWatchIntervalMs - 200 && gap < 12000, qPrintable(QString::number(gap)));
        closeView(empty);

        // ... a page with content is not. (The empty page's requests still on their way do not
        // count: each step counts its own page's.)
        m_school.clearRequests();
        const QString full = m_school.url(SchoolPageBridge::pagePath(QStringLiteral("watched")));
        auto *page = new QCefWebView(full);
        m_open.append(page);
        // The source comes from the browser's thread; it is looked at here, queued as the view does.
        bool sawContent = false;
        const QMetaObject::Connection sources = connect(
            m_context, &ServerContext::HtmlTextGot, this,
            [&sawContent](const QString &text) { sawContent = sawContent || text.size() > QCefWebView::kEmptyPageChars; },
            Qt::QueuedConnection);
        page->show();
        page->startLoadWatch(full);
        // Proof that the watch looked at the page's source and its answer was handled.
        QTRY_VERIFY_WITH_TIMEOUT(sawContent, QCefWebView::kLoadWatchIntervalMs + 30000);
        disconnect(sources);
        QVERIFY(kavolo::test::flushPostedEvents());
        // A watch that went on would look again within one more interval and load the page again.
        QTest::qWait(QCefWebView::kLoadWatchIntervalMs + 1000);
        QCOMPARE(m_school.requests(QStringLiteral("/pages/school.html")).size(), 1);
        closeView(page);

        // ... and an ended watch asks for nothing more, also while a source
        // it asked for is still on its way. Its page has an address of its own, so that no request
        // of the steps before is counted.
        m_school.clearRequests();
        const QString endedUrl = m_school.url(QStringLiteral("/pages/empty.html?ended"));
        const auto endedAsked = [this] {
            int count = 0;
            for (const auto &request : m_school.requests(QStringLiteral("/pages/empty.html")))
                count += request.query == QLatin1String("ended") ? 1 : 0;
            return count;
        };
        auto *ended = new QCefWebView(endedUrl);
        m_open.append(ended);
        ended->show();
        ended->startLoadWatch(endedUrl);
        QVERIFY(m_school.waitFor([&] { return endedAsked() >= 2; }, 30000));
        ended->stopLoadWatch();
        const int asked = endedAsked();
        // Two intervals of the watch from its end: a watch still running would ask again in them.
        QTest::qWait(QCefWebView::kLoadWatchIntervalMs * 2 + 1000);
        QCOMPARE(endedAsked(), asked);
        closeView(ended);
    }

    void loginCookies_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("logged in") << kToken;
        QTest::newRow("no token") << QString();
    }
    void loginCookies()
    {
        QFETCH(QString, token);
        CCefManager::deleteCookies(QString(), QString());
        m_context->m_loginStorage.user.user_access_token = token;
        m_context->m_loginStorage.storage_token = token;
        m_context->m_loginStorage.user.nickname = QStringLiteral("小明");
        auto *view = new QCefWebView(QStringLiteral("about:blank"));
        m_open.append(view);
        view->show();
        QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 10000);
        view->loadToken();
        m_school.clearRequests();
        view->LoadUrl(m_school.url(QStringLiteral("/pages/basic.html?cookies")));
        const auto request = m_school.waitForRequest(QStringLiteral("/pages/basic.html"), 15000);
        QVERIFY(request);
        const QByteArray cookies = request->header("Cookie");
        const QByteArray user = compact(m_context->m_loginStorage.ToJson()).toUtf8();
        QVERIFY2(cookies.contains("zorv_edu_user_storage_user=" + user), cookies.constData());
        if (token.isEmpty())
            QVERIFY2(!cookies.contains("zorv_edu_user_storage_token="), cookies.constData());
        else
            QVERIFY2(cookies.contains("zorv_edu_user_storage_token=" + token.toUtf8()), cookies.constData());
        closeView(view);
        QVERIFY(!readText(programFile(QStringLiteral("log.txt"))).contains(kToken));
    }

    void webView()
    {
        m_school.clearRequests();
        zorv::WebView *view = openWeb(m_school.url(QStringLiteral("/pages/opener.html")));
        // The page has made both attempts, and what the view did with them has been handled.
        const auto told = [this] { return SchoolPageBridge::received(m_school, QStringLiteral("opener")); };
        QVERIFY(m_school.waitFor([&] { return told().contains(QStringLiteral("opened")); }, 30000));
        QVERIFY(kavolo::test::flushPostedEvents());
        // Neither the script's window nor the link's new tab opened anything.
        QVERIFY(m_school.requests(QStringLiteral("/pages/basic.html")).isEmpty());
        QCOMPARE(view->url(), QUrl(m_school.url(QStringLiteral("/pages/opener.html"))));
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible())
                QVERIFY2(m_open.contains(top) || top == view, top->metaObject()->className());
        }

        // No menu on a right click.
        QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
        QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        // The page got the right click (it asks for a menu after its own handler has run) ...
        QVERIFY(m_school.waitFor([&] { return told().contains(QStringLiteral("contextmenu")); }, 30000));
        QVERIFY(kavolo::test::flushPostedEvents());
        // ... and the view's answer to that request, which follows the page's handler, has time to come.
        QTest::qWait(500);
        QVERIFY(!QApplication::activePopupWidget());
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<QMenu *>(top) && top->isVisible()));

        // Escape: two log lines and nothing else.
        const int keyLines = countLines(QStringLiteral("keyPressEvent------------------------------"));
        const int escapeLines = countLines(QStringLiteral("------------------------------Key_Escape-----"));
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(countLines(QStringLiteral("keyPressEvent------------------------------")), keyLines + 1);
        QCOMPARE(countLines(QStringLiteral("------------------------------Key_Escape-----")), escapeLines + 1);
        QVERIFY(view->isVisible());
        QCOMPARE(view->url(), QUrl(m_school.url(QStringLiteral("/pages/opener.html"))));
        kavolo::test::saveScreenshot(view, QStringLiteral("pagebridge-webview"));
        closeView(view);
    }

private:
    QCefWebView *openCef(const QString &url)
    {
        auto *view = new QCefWebView(url);
        m_open.append(view);
        QSignalSpy loaded(view, &QCefWebView::loadFinished);
        view->resize(400, 300);
        view->show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 20000); }();
        return view;
    }

    zorv::WebView *openWeb(const QString &url)
    {
        auto *view = new zorv::WebView;
        m_open.append(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->resize(400, 300);
        view->load(QUrl(url));
        view->show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 20000); }();
        return view;
    }

    void closeView(QWidget *view)
    {
        m_open.removeAll(view);
        delete view;
    }

    SchoolServer m_school;
    SchoolServer m_foreign;
    ServerContext *m_context = nullptr;
    JsMessageListenerImpl *m_dispatcher = nullptr;
    QList<QWidget *> m_open;
};

KAVOLO_BROWSER_TEST_MAIN(TestPageBridge)

#include "tst_pagebridge.moc"
