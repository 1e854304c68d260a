// The Chromium view and its client handler against the local school server:
// page operations from construction on, the invoke-method road, new windows
// in the same view, the error page, a dying renderer, the context menu and the
// developer tools, schemes the engine does not serve, bad certificates, and
// what closing a view leaves behind.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/ccefwindow.h"
#include "cefview/cefviewbrowserapp/qcefqueryhandler.h"
#include "cefview/cefviewbrowserapp/qcefviewbrowserhandler.h"
#include "cefview/qcefview.h"
#include "context/servercontext.h"
#include "platform/cef/cefbridge.h"
#include "platform/cef/cefbrowser.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace cef = zorv::platform::cef;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

// Bound for every wait on page events, server requests and windows in these tests: thirty seconds,
// used by waitFor and by most qWaitFor calls.
constexpr int kWaitMs = 30000;

// One call that reached a view slot. It keeps the slot's arguments in their order and whether the
// call ran on the application's thread.
struct ViewEvent
{
    QString kind; // "state", "start", "end", "error", "invoke", "query"
    QVariantList values;
    // Set by record when the event is appended, by comparing the current thread with qApp's
    // thread; pageOperations and invokeMethodRoad require it to be true.
    bool onGuiThread = false;
};

// A view that records what reaches its slots.
class RecordingView : public QCefView
{
public:
    using QCefView::QCefView;

    // Scans every recorded event and counts those whose kind matches exactly. For example, after a
    // load and a reload, count("end") is 2. waitFor polls this until it reaches the wanted number.
    int count(const QString &kind) const
    {
        int n = 0;
        for (const ViewEvent &event : events)
            n += event.kind == kind ? 1 : 0;
        return n;
    }
    // Kinds are listed in arrival order, so tests can compare exact sequences such as state,
    // start, end, state.
    QStringList kinds() const
    {
        QStringList list;
        for (const ViewEvent &event : events)
            list << event.kind;
        return list;
    }
    // qobject_cast yields null if the browser widget is not a QWebEngineView. Tests use the result
    // for the title, the URL, the page and its renderer process.
    QWebEngineView *engine() const { return qobject_cast<QWebEngineView *>(implementation()->browserWidget()); }
    // A shared pointer, so a test can keep the handler after the view is destroyed and then
    // inspect what closing left behind.
    std::shared_ptr<QCefViewBrowserHandler> handler() const { return implementation()->browserHandler(); }

    // Appended only by record. loadError clears it so that later counts cover only the navigations
    // made after the clear.
    QVector<ViewEvent> events;
    // Called from the load-error slot, like a window that loads its fallback page.
    std::function<void(const QString &failedUrl)> afterError;

protected:
    // The three flags are stored in order as values 0, 1 and 2 of a "state" event.
    void onLoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) override
    {
        record(QStringLiteral("state"), {isLoading, canGoBack, canGoForward});
    }
    void onLoadStart() override { record(QStringLiteral("start"), {}); }
    // The status code goes in values[0]; pageOperations expects 200 for a served page.
    void onLoadEnd(int httpStatusCode) override { record(QStringLiteral("end"), {httpStatusCode}); }
    // The error is recorded before afterError runs, so the "error" event always comes before any
    // event caused by a navigation the callback starts.
    void onLoadError(int errorCode, QString errorMsg, QString failedUrl) override
    {
        record(QStringLiteral("error"), {errorCode, errorMsg, failedUrl});
        // The callback runs inside the error slot, so its navigation starts while the failure is
        // still being delivered; fallbackAfterError checks that this navigation wins over the
        // error page.
        if (afterError)
            afterError(failedUrl);
    }
    // Only the request text of the query is kept.
    void onQCefQueryRequest(QCefQuery query) override { record(QStringLiteral("query"), {query.request()}); }
    // The arguments are wrapped as one QVariant at index 3, after browser id, frame id and method;
    // invokeMethodRoad unpacks them with toList.
    void onInvokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments) override
    {
        record(QStringLiteral("invoke"), {browserId, frameId, method, QVariant(arguments)});
    }

private:
    // Stamps each event with whether it arrived on the GUI thread, because thread placement is
    // part of what the tests check.
    void record(const QString &kind, const QVariantList &values)
    {
        events.append({kind, values, QThread::currentThread() == qApp->thread()});
    }
};

// Where a desktop handler would have been asked to open an address.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled by capture; foreignSchemes expects it to stay empty.
    QList<QUrl> urls;
public slots:
    // Invoked by name: QDesktopServices::setUrlHandler is given the string "capture", so this must
    // remain a slot.
    void capture(const QUrl &url) { urls << url; }
};

// A loopback https server with a certificate made for the test and signed by
// nobody: counts the requests it could read.
class SelfSignedServer : public QTcpServer
{
public:
    // Returns false at the first step that fails (temporary folder, openssl run, files, parsing,
    // listening) and puts a message in *error, which must not be null. On true, serverPort holds
    // the port the server picked.
    bool start(QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        // Key and certificate live in the temporary folder and go away with it when the server is
        // destroyed.
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        // An elliptic-curve key: made in an instant even on a busy machine.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1")});
        // Waits up to two minutes. A timeout, a crash or a nonzero exit code all count as failure,
        // and openssl's error output is appended to the message.
        if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl: ") + openssl.errorString() + QLatin1Char(' ')
                     + QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("key or certificate not written");
            return false;
        }
        // QSsl::Ec must match the elliptic-curve key requested above; with any other algorithm the
        // key would load as null and start fails.
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
        m_cert = QSslCertificate(certFile.readAll());
        if (m_key.isNull() || m_cert.isNull()) {
            *error = QStringLiteral("key or certificate unreadable");
            return false;
        }
        // Listens on loopback with no port given, so the system picks a free one; the test builds
        // its https address from serverPort.
        if (!listen(QHostAddress::LocalHost)) {
            *error = errorString();
            return false;
        }
        return true;
    }
    // Counts only connections whose encrypted channel delivered data. selfSignedCertificate
    // expects 0, because the browser refuses the handshake.
    int servedRequests() const { return m_served; }
    // Counts accepted sockets before any handshake, so a client that drops the connection
    // mid-handshake still counts; the test needs this above zero.
    int connections() const { return m_connections; }

protected:
    // Overridden so each accepted descriptor becomes a server-side QSslSocket owned by this
    // server, instead of a plain pending connection.
    void incomingConnection(qintptr descriptor) override
    {
        auto socket = new QSslSocket(this);
        // A descriptor that cannot be adopted is dropped and not counted as a connection.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        ++m_connections;
        // Key and certificate must be set before startServerEncryption, or the handshake has no
        // identity to present.
        socket->setPrivateKey(m_key);
        socket->setLocalCertificate(m_cert);
        // readyRead here delivers decrypted bytes, so it fires only after a completed handshake.
        // Using the socket as context ends the connection when the socket is deleted.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            // No HTTP parsing: any non-empty read counts as one served request and gets the fixed
            // reply.
            if (!socket->readAll().isEmpty()) {
                ++m_served;
                // Content-Length 13 matches the body "<h1>tls</h1>\n": 4 + 3 + 5 + 1 bytes. The
                // test checks that this "tls" text never shows in the view.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                              "Connection: close\r\n\r\n<h1>tls</h1>\n");
                socket->disconnectFromHost();
            }
        });
        // Without this, finished sockets would stay alive as children until the server itself is
        // destroyed.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Starts the TLS handshake. A client that rejects the unsigned certificate aborts it, and
        // readyRead never fires.
        socket->startServerEncryption();
    }

private:
    // Removes its folder, with the generated key and certificate, when the server is destroyed.
    QTemporaryDir m_dir;
    QSslKey m_key;
    QSslCertificate m_cert;
    int m_served = 0;
    int m_connections = 0;
};

// A page's text or HTML. The engine answers a call still pending when the
// page goes (with nothing), so the answer lands in state of its own.
QString pageText(QWebEngineView *view, bool html)
{
    // Shared between pageText and the engine's callback, which may fire after pageText has
    // returned.
    struct Answer
    {
        QString text;
        bool done = false;
    };
    // Heap-held and captured by value, so a callback arriving after the five-second timeout writes
    // to live state, not to a finished stack frame.
    auto answer = std::make_shared<Answer>();
    const auto receive = [answer](const QString &result) {
        answer->text = result;
        answer->done = true;
    };
    if (html)
        view->page()->toHtml(receive);
    else
        view->page()->toPlainText(receive);
    // qWaitFor processes events, which lets the callback arrive. On timeout the result is an empty
    // string, which callers treat as not containing the text they look for.
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000))
        return QString();
    return answer->text;
}

// The page's HTML, or an empty string if none arrives within five seconds.
QString pageHtml(QWebEngineView *view)
{
    return pageText(view, true);
}

// The page's visible text, with the same five-second limit as pageHtml.
QString plainText(QWebEngineView *view)
{
    return pageText(view, false);
}

// The visible top-level windows, pop-up menus and tool tips aside.
QList<QWidget *> visibleWindows()
{
    // Taken fresh on each call, so comparisons before and after a view shows reflect newly shown
    // windows.
    QList<QWidget *> windows;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        // Menus and tool tips are left out, so an open context menu or a hovering tip does not
        // change the window counts in popupsLoadInTheView.
        if (widget->isVisible() && !qobject_cast<QMenu *>(widget) && widget->windowType() != Qt::ToolTip)
            windows << widget;
    }
    return windows;
}

// Returns the first visible window whose title matches exactly, or null; qWaitFor tests the
// returned pointer as a boolean.
QWidget *windowTitled(const QString &title)
{
    for (QWidget *widget : visibleWindows()) {
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

// Builds a message carrying the invoke-method name and the given entries; dispatchInvokeMethod
// then overwrites the name for its "other name" row.
cef::ProcessMessage invokeMessage(const QVector<cef::ListEntry> &entries)
{
    cef::ProcessMessage message;
    message.name = QString::fromLatin1(cef::kInvokeMethodMessage);
    message.arguments = entries;
    return message;
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry the entry vector as a data column.
Q_DECLARE_METATYPE(QVector<cef::ListEntry>)

class TestCefView : public QObject
{
    Q_OBJECT
private:
    // One server for the whole run: it listens from initTestCase on, and init clears its request
    // log before each test.
    SchoolServer m_server;

    // Views are shown at 800 by 600, so the right click at 400,400 in contextMenuAndDevTools lands
    // inside the page. Resetting the returned pointer destroys the view.
    std::unique_ptr<RecordingView> makeView(const QString &url)
    {
        auto view = std::make_unique<RecordingView>(url);
        view->resize(800, 600);
        view->show();
        return view;
    }

    // True once at least count events of the kind have arrived, false after kWaitMs. For example,
    // count 2 waits for the reload's "end" after the first load's.
    static bool waitFor(const std::unique_ptr<RecordingView> &view, const QString &kind, int count = 1)
    {
        return QTest::qWaitFor([&] { return view->count(kind) >= count; }, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        // Without a listening server every page test would fail, so the run stops here.
        QVERIFY(m_server.listen());
    }

    void init()
    {
        // Each test's waitForRequest then sees only requests made during that test.
        m_server.clearRequests();
    }

    // Loading, reloading and scripts from construction on; cookies without a
    // page; the source at a queued receiver; which pages count as loaded.
    void pageOperations()
    {
        // Each live view adds one user to the manager. The count is checked at creation and
        // restored after all three views are reset.
        const qint64 users = CCefManager::instance().users();
        auto empty = makeView(QString());
        QCOMPARE(CCefManager::instance().users(), users + 1);
        // A view built with no address has no loaded page.
        QVERIFY(!empty->implementation()->hasLoadedPage());
        // A view that shows nothing still sets cookies in the shared store.
        empty->implementation()->setCookie(m_server.baseUrl(), QStringLiteral("zorv_view"), QStringLiteral("c1"));

        auto view = makeView(QString());
        const QString basic = m_server.url(QStringLiteral("/pages/basic.html"));
        view->implementation()->navigateToUrl(basic);
        QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/basic.html"), kWaitMs));
        QVERIFY(waitFor(view, QStringLiteral("end")));
        // A served load gives state (loading), start, end, state (idle); only the first four are
        // compared, so later events cannot fail this check.
        QCOMPARE(view->kinds().mid(0, 4),
                 (QStringList{"state", "start", "end", "state"}));
        // Event 2 is the "end", whose first value is the HTTP status.
        QCOMPARE(view->events.at(2).values.value(0).toInt(), 200);
        QVERIFY(view->implementation()->hasLoadedPage());
        for (const ViewEvent &event : qAsConst(view->events))
            QVERIFY(event.onGuiThread);

        // Cleared so the reload's request is not mistaken for the first load's.
        m_server.clearRequests();
        view->implementation()->reloadPage();
        QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/basic.html"), kWaitMs));
        QVERIFY(waitFor(view, QStringLiteral("end"), 2));

        view->implementation()->runJavaScript(QStringLiteral("document.title='X'"));
        QVERIFY(QTest::qWaitFor([&] { return view->engine()->title() == QLatin1String("X"); }, kWaitMs));

        // A receiver living on the GUI thread with a queued connection: the source is delivered
        // through the event loop that qWaitFor runs. Destroying the receiver at scope end
        // disconnects the lambda.
        QObject receiver;
        QStringList sources;
        connect(zorv::ServerContext::instance(), &zorv::ServerContext::HtmlTextGot, &receiver,
                [&](const QString &text) { sources << text; }, Qt::QueuedConnection);
        // The source does not come back from this call; it arrives through ServerContext's
        // HtmlTextGot signal.
        view->implementation()->requestSource();
        QVERIFY(QTest::qWaitFor([&] { return !sources.isEmpty(); }, kWaitMs));
        QVERIFY2(sources.first().contains(QLatin1String("<h1>basic</h1>")), qPrintable(sources.first()));

        m_server.clearRequests();
        view->implementation()->navigateToUrl(m_server.url(QStringLiteral("/echo/cookie")));
        // The server echoes the request back, so the headers the browser sent can be inspected.
        const auto echo = m_server.waitForRequest(QStringLiteral("/echo/cookie"), kWaitMs);
        QVERIFY(echo);
        // The cookie set through the empty view at the start reaches this view's request, which
        // shows the store is shared.
        QVERIFY(echo->header("Cookie").contains("zorv_view=c1"));

        auto blank = makeView(QStringLiteral("about:blank"));
        // about:blank counts as a loaded page.
        QVERIFY(QTest::qWaitFor([&] { return blank->implementation()->hasLoadedPage(); }, kWaitMs));

        // A local path is a file address.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("local.html"));
        QVERIFY(kavolo::test::writeFile(file, "<title>local</title>"));
        // A bare file path, with no scheme, is passed as the address.
        blank->implementation()->navigateToUrl(file);
        QVERIFY(QTest::qWaitFor([&] { return blank->engine()->title() == QLatin1String("local"); }, kWaitMs));
        // The engine's URL is the file URL built from that path.
        QCOMPARE(blank->engine()->url(), QUrl::fromLocalFile(file));

        // Operations from another thread reach the page all the same.
        bool loadedSeenByWorker = false;
        // The lambda captures by reference; view and flag outlive the thread because the test
        // waits until it finishes.
        QThread *worker = QThread::create([&] {
            loadedSeenByWorker = view->implementation()->hasLoadedPage();
            view->implementation()->runJavaScript(QStringLiteral("document.title='from worker'"));
        });
        worker->start();
        // Polling isFinished through qWaitFor keeps the GUI thread processing events while the
        // worker runs, which worker->wait would not.
        QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, kWaitMs));
        // Deleted only after it has finished.
        delete worker;
        QVERIFY(loadedSeenByWorker);
        QVERIFY(QTest::qWaitFor([&] { return view->engine()->title() == QLatin1String("from worker"); }, kWaitMs));

        empty.reset();
        view.reset();
        blank.reset();
        // All three views destroyed, so the user count is back to its value at test start.
        QCOMPARE(CCefManager::instance().users(), users);
    }

    // A page call reaches the view's slot on the GUI thread with its values.
    void invokeMethodRoad()
    {
        // The #invoke fragment selects the page behaviour that makes the page call checked below.
        auto view = makeView(m_server.url(QStringLiteral("/pages/bridge.html#invoke")));
        QVERIFY(waitFor(view, QStringLiteral("invoke")));
        ViewEvent call;
        // Keeps the last invoke event, if several arrived.
        for (const ViewEvent &event : qAsConst(view->events)) {
            if (event.kind == QLatin1String("invoke"))
                call = event;
        }
        QVERIFY(call.onGuiThread);
        // The browser id is positive and equals the handler's main browser id.
        QVERIFY(call.values.at(0).toInt() >= 1);
        QCOMPARE(call.values.at(0).toInt(), view->handler()->GetMainBrowserId());
        // Frame id 1 is expected for the page's call.
        QCOMPARE(call.values.at(1).toInt(), 1);
        QCOMPARE(call.values.at(2).toString(), QStringLiteral("m"));
        const QVariantList arguments = call.values.at(3).toList();
        // Five arguments are expected, with type checks for string, bool, int and double, and an
        // invalid QVariant for the fifth.
        QCOMPARE(arguments.size(), 5);
        QCOMPARE(arguments.at(0).userType(), int(QMetaType::QString));
        QCOMPARE(arguments.at(0).toString(), QStringLiteral("s"));
        QCOMPARE(arguments.at(1).userType(), int(QMetaType::Bool));
        QCOMPARE(arguments.at(1).toBool(), true);
        QCOMPARE(arguments.at(2).userType(), int(QMetaType::Int));
        QCOMPARE(arguments.at(2).toInt(), 3);
        QCOMPARE(arguments.at(3).userType(), int(QMetaType::Double));
        QCOMPARE(arguments.at(3).toDouble(), 2.5);
        QVERIFY(!arguments.at(4).isValid());
    }

    // Each row feeds one message to the handler. handled is what both entry points must return;
    // method and argumentCount are checked only for handled rows.
    void dispatchInvokeMethod_data()
    {
        using E = cef::ListEntry;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVector<cef::ListEntry>>("entries");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("argumentCount");

        const QString name = QString::fromLatin1(cef::kInvokeMethodMessage);
        const E invoke = E::fromString(QStringLiteral("invokeMethod"));
        // The frame id and the lowercase word alone are enough: handled, with an empty method and
        // no arguments.
        QTest::newRow("frame and word only") << name << QVector<E>{E::fromInt(7), invoke} << true << QString() << 0;
        // A non-string third entry gives no method name; per the row, both remaining entries (the
        // 5 and the null) count as arguments.
        QTest::newRow("no method name") << name << QVector<E>{E::fromInt(7), invoke, E::fromInt(5), E::null()}
                                        << true << QString() << 2;
        // Nine entries give method "m" and five arguments: the string, bool, int, double and null,
        // without the dictionary.
        QTest::newRow("full") << name
                              << QVector<E>{E::fromInt(7), invoke, E::fromString(QStringLiteral("m")),
                                            E::fromString(QStringLiteral("s")), E::fromBool(true), E::fromInt(3),
                                            E::fromDouble(2.5), E::null(), {cef::ValueType::Dictionary, {}}}
                              << true << QStringLiteral("m") << 5;
        QTest::newRow("capital I") << name
                                   << QVector<E>{E::fromInt(7), E::fromString(QStringLiteral("InvokeMethod"))}
                                   << false << QString() << 0;
        // The frame must be an integer entry; a double 7 is refused.
        QTest::newRow("double frame") << name << QVector<E>{E::fromDouble(7), invoke} << false << QString() << 0;
        // Without the word the message is not handled.
        QTest::newRow("one entry") << name << QVector<E>{E::fromInt(7)} << false << QString() << 0;
        // A message with another name is not handled, even with valid entries.
        QTest::newRow("other name") << QStringLiteral("QCefClient#Other") << QVector<E>{E::fromInt(7), invoke}
                                    << false << QString() << 0;
    }

    void dispatchInvokeMethod()
    {
        QFETCH(QString, name);
        QFETCH(QVector<cef::ListEntry>, entries);
        QFETCH(bool, handled);
        QFETCH(QString, method);
        QFETCH(int, argumentCount);

        // A fresh view per row, so the spy on its host window starts at zero.
        auto view = makeView(QStringLiteral("about:blank"));
        const auto handler = view->handler();
        const auto browser = handler->GetMainBrowser();
        QVERIFY(browser);
        // The notification is emitted by the view's host window, so the spy watches that window.
        CCefWindow *host = view->implementation()->hostWindow();
        QSignalSpy spy(host, &CCefWindow::invokeMethodNotify);
        cef::ProcessMessage message = invokeMessage(entries);
        // Overwritten after building, so the "other name" row can test the name check.
        message.name = name;
        QCOMPARE(handler->DispatchInvokeMethodNotify(browser, message), handled);
        QCOMPARE(handler->OnProcessMessageReceived(browser, message), handled);
        // Both calls go through dispatch, so a handled row emits twice and an unhandled one never.
        QCOMPARE(spy.count(), handled ? 2 : 0);
        if (handled) {
            // From the first emission: the browser's identifier, frame 7, the method and the
            // argument count.
            const QList<QVariant> signal = spy.first();
            QCOMPARE(signal.at(0).toInt(), browser->identifier());
            QCOMPARE(signal.at(1).toInt(), 7);
            QCOMPARE(signal.at(2).toString(), method);
            QCOMPARE(signal.at(3).toList().size(), argumentCount);
        }
    }

    // A handler whose host window is gone takes no page call.
    void dispatchWithoutHostWindow()
    {
        // The view only provides a real browser object; the handler under test is separate and
        // built on a bare window.
        auto view = makeView(QStringLiteral("about:blank"));
        const auto browser = view->handler()->GetMainBrowser();
        auto *window = new CCefWindow;
        // The handler is given a raw window pointer that the test deletes later.
        auto handler = std::make_shared<QCefViewBrowserHandler>(window);
        QSignalSpy spy(window, &CCefWindow::invokeMethodNotify);
        const cef::ProcessMessage message =
            invokeMessage({cef::ListEntry::fromInt(7), cef::ListEntry::fromString(QStringLiteral("invokeMethod"))});
        QVERIFY(handler->DispatchInvokeMethodNotify(browser, message));
        // After the window is deleted, dispatch returns false and emits nothing more; the spy
        // keeps its single earlier record.
        delete window;
        QVERIFY(!handler->DispatchInvokeMethodNotify(browser, message));
        QCOMPARE(spy.count(), 1);
    }

    // New windows, by script or by link target, load in the same view.
    void popupsLoadInTheView()
    {
        // Counted before the view is shown, so the view itself adds exactly one window.
        const QList<QWidget *> before = visibleWindows();
        auto view = makeView(m_server.url(QStringLiteral("/pages/popup.html#open")));
        const QList<QWidget *> withView = visibleWindows();
        // The #open fragment leads the page to request p2, which must show in this view.
        QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/p2.html"), kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return view->engine()->title() == QLatin1String("p2"); }, kWaitMs));

        // The #blank fragment takes the link-target path to p3.
        view->implementation()->navigateToUrl(m_server.url(QStringLiteral("/pages/popup.html#blank")));
        QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/p3.html"), kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return view->engine()->title() == QLatin1String("p3"); }, kWaitMs));
        // p3 came through the new-window path, which has run to its end; what
        // it queued (a window shown) has been handled.
        QVERIFY(kavolo::test::flushPostedEvents());
        // No window was added for either new-window request.
        QCOMPARE(visibleWindows().size(), withView.size());
        QCOMPARE(withView.size(), before.size() + 1);
        // No pop-up is tracked and only one browser exists, because both loads went into the main
        // view.
        QCOMPARE(view->handler()->popupCount(), 0);
        QCOMPARE(view->handler()->browserCount(), 1);
    }

    // A failed load shows the error page under the failed address and is
    // reported once; its own load is not; stopped and replaced loads are not.
    void loadError()
    {
        // A loopback port nothing listens on, so the connection is refused.
        const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(kavolo::test::freeLoopbackPort());
        auto view = makeView(refused);
        QVERIFY(waitFor(view, QStringLiteral("error")));
        // The error page is polled until its text shows the error code.
        QVERIFY(QTest::qWaitFor([&] { return plainText(view->engine()).contains(QLatin1String("Error: (-2)")); },
                                kWaitMs));
        const QString text = plainText(view->engine());
        QVERIFY2(pageHtml(view->engine()).contains(QStringLiteral("Failed to load URL: %1/ </h2>").arg(refused)),
                 qPrintable(text));
        QCOMPARE(view->engine()->url(), QUrl(refused + QLatin1Char('/')));
        // The error page counts as a loaded page.
        QVERIFY(view->implementation()->hasLoadedPage());
        // The failed load has ended (its last state change) and what it
        // queued has been handled.
        QVERIFY(QTest::qWaitFor([&] { return view->kinds().size() >= 4; }, kWaitMs));
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(view->count(QStringLiteral("error")), 1);
        QCOMPARE(view->count(QStringLiteral("end")), 0);
        // Exact sequence: the error page's own load reports neither start nor end.
        QCOMPARE(view->kinds(), (QStringList{"state", "start", "error", "state"}));
        const ViewEvent error = view->events.at(2);
        QCOMPARE(error.values.at(0).toInt(), -2);
        // The error message is expected to be empty; only the code and the address carry
        // information.
        QCOMPARE(error.values.at(1).toString(), QString());
        QCOMPARE(error.values.at(2).toString(), refused + QLatin1Char('/'));
        kavolo::test::saveScreenshot(view.get(), QStringLiteral("cefview-error-page"));

        // A stopped load and one replaced by a newer navigation are no failures.
        SchoolRoute slow = SchoolRoute::json(QStringLiteral("/slow"), QJsonObject());
        slow.reply.delayMs = 4000;
        m_server.setRoute(slow);
        // Cleared so the error count below covers only these navigations.
        view->events.clear();
        view->implementation()->navigateToUrl(m_server.url(QStringLiteral("/slow")));
        QVERIFY(m_server.waitForRequest(QStringLiteral("/slow"), kWaitMs));
        // Stopped only after the server has the request, so a load is really in flight.
        view->implementation()->stopLoading();
        m_server.clearRequests();
        // The query keeps the same path; clearRequests before it keeps the two requests apart.
        view->implementation()->navigateToUrl(m_server.url(QStringLiteral("/slow?again")));
        QVERIFY(m_server.waitForRequest(QStringLiteral("/slow"), kWaitMs));
        // Replaces the second slow load before its answer comes.
        view->implementation()->navigateToUrl(m_server.url(QStringLiteral("/pages/basic.html")));
        QVERIFY(waitFor(view, QStringLiteral("end")));
        // The slow answers to the stopped and the replaced load have gone
        // out: a request of the test's own, sent now to the same slow route,
        // is answered after them.
        QNetworkAccessManager manager;
        // Owned by unique_ptr, so the reply is freed at scope end.
        std::unique_ptr<QNetworkReply> marker(manager.get(QNetworkRequest(QUrl(m_server.url(QStringLiteral("/slow?marker"))))));
        QSignalSpy answered(marker.get(), &QNetworkReply::finished);
        QVERIFY(answered.wait(kWaitMs));
        // Anything the late slow answers queued has been handled before counting errors.
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(view->count(QStringLiteral("error")), 0);
        // The basic page, not an error page, is what remains shown.
        QCOMPARE(view->engine()->title(), QStringLiteral("basic"));
    }

    // A window that loads its fallback page on the error gets that page, not
    // the error page.
    void fallbackAfterError()
    {
        // afterError is set after construction but before the failing navigation, so it sees the
        // error.
        auto view = makeView(QString());
        const QString fallback = m_server.url(QStringLiteral("/pages/p2.html"));
        // Captures view and fallback by reference; both outlive every callback. A failing QVERIFY
        // returns from the lambda and marks the test failed.
        view->afterError = [&](const QString &) {
            QVERIFY(view->implementation()->hasLoadedPage());
            view->implementation()->navigateToUrl(fallback);
        };
        view->implementation()->navigateToUrl(
            QStringLiteral("http://127.0.0.1:%1/").arg(kavolo::test::freeLoopbackPort()));
        QVERIFY(waitFor(view, QStringLiteral("error")));
        // The "end" comes from the fallback; the failed load itself reports none.
        QVERIFY(waitFor(view, QStringLiteral("end")));
        QVERIFY(QTest::qWaitFor([&] { return view->engine()->title() == QLatin1String("p2"); }, kWaitMs));
        // The fallback's load has ended; what it queued has been handled.
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(view->engine()->title(), QStringLiteral("p2"));
        // The fallback's load adds no second error.
        QCOMPARE(view->count(QStringLiteral("error")), 1);
    }

    // A dead renderer: the page loads again, three times within the minute;
    // the fourth death shows the error page.
    void rendererDies()
    {
        // No trailing slash in the error page check here, since this address already has a path.
        const QString page = m_server.url(QStringLiteral("/pages/p3.html"));
        auto view = makeView(page);
        QVERIFY(waitFor(view, QStringLiteral("end")));
        // Four kills: the first three must each bring a fresh request and a new "end"; the fourth
        // must not.
        for (int death = 1; death <= 4; ++death) {
            // Read fresh each round, because each reload runs in a new renderer.
            const qint64 pid = view->engine()->page()->renderProcessPid();
            QVERIFY(pid > 0);
            // Request log and end count are reset per round, so each wait needs a new request and
            // a new "end".
            m_server.clearRequests();
            const int ends = view->count(QStringLiteral("end"));
            // SIGKILL ends the renderer at once, with no chance to clean up.
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            if (death < 4) {
                QVERIFY2(m_server.waitForRequest(QStringLiteral("/pages/p3.html"), kWaitMs), qPrintable(QString::number(death)));
                QVERIFY2(QTest::qWaitFor([&] { return view->count(QStringLiteral("end")) > ends; }, kWaitMs),
                         qPrintable(view->kinds().join(QLatin1Char(' '))));
                // Waits for a new renderer before the next round reads its pid, so the next kill
                // never targets pid 0.
                QVERIFY(QTest::qWaitFor([&] { return view->engine()->page()->renderProcessPid() > 0; }, kWaitMs));
            }
        }
        QVERIFY(waitFor(view, QStringLiteral("error")));
        QCOMPARE(view->count(QStringLiteral("error")), 1);
        QVERIFY(QTest::qWaitFor([&] { return plainText(view->engine()).contains(QLatin1String("Error: (-2)")); },
                                kWaitMs));
        QVERIFY(pageHtml(view->engine()).contains(QStringLiteral("Failed to load URL: %1 </h2>").arg(page)));
        // The log was cleared before the fourth kill, so an empty list means that death caused no
        // reload.
        QVERIFY(m_server.requests(QStringLiteral("/pages/p3.html")).isEmpty());
    }

    // Right click on a page: the trimmed menu, "DevTools" last; it opens one
    // window titled "DevTools", listed with the pop-ups, gone with the view.
    void contextMenuAndDevTools()
    {
        auto view = makeView(m_server.url(QStringLiteral("/pages/zh.html")));
        QVERIFY(waitFor(view, QStringLiteral("end")));
        // Events queued by the load are handled before clicking.
        QVERIFY(kavolo::test::flushPostedEvents());
        // Input goes to the focus proxy when the engine has one, since that child widget receives
        // the mouse.
        QWidget *target = view->engine()->focusProxy() ? view->engine()->focusProxy() : view->engine();
        QPointer<QMenu> menu;
        // Each attempt right-clicks, then checks for a visible QMenu up to ten times 100 ms apart
        // (about one second); attempts repeat until a menu appears or kWaitMs passes.
        const bool opened = QTest::qWaitFor(
            [&] {
                QTest::mouseClick(target, Qt::RightButton, {}, QPoint(400, 400));
                for (int i = 0; i < 10 && !menu; ++i) {
                    QTest::qWait(100);
                    for (QWidget *widget : QApplication::topLevelWidgets()) {
                        if (auto *popup = qobject_cast<QMenu *>(widget); popup && popup->isVisible())
                            menu = popup;
                    }
                }
                return !menu.isNull();
            },
            kWaitMs);
        QVERIFY(opened && menu);
        const QList<QAction *> actions = menu->actions();
        QVERIFY(!actions.isEmpty());
        // The trimmed menu is expected to end with "DevTools".
        QCOMPARE(actions.last()->text(), QStringLiteral("DevTools"));
        QWebEnginePage *page = view->engine()->page();
        // First checked by action identity against the page's own navigation, source and save
        // actions.
        for (QWebEnginePage::WebAction removed :
             {QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload, QWebEnginePage::ViewSource,
              QWebEnginePage::SavePage})
            QVERIFY(!actions.contains(page->action(removed)));
        // Then checked by text, with '&' mnemonic markers removed and prefixes compared, which
        // also catches any print entry.
        for (QAction *action : actions) {
            const QString text = action->text().remove(QLatin1Char('&'));
            for (const QString &word : {QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"),
                                        QStringLiteral("View page source"), QStringLiteral("Save page"),
                                        QStringLiteral("Print")})
                QVERIFY2(!text.startsWith(word), qPrintable(text));
        }
        kavolo::test::saveScreenshot(view.get(), QStringLiteral("cefview-chinese-page"));

        // Triggered, then the menu is closed so it does not stay open over later checks.
        actions.last()->trigger();
        menu->close();
        QVERIFY(QTest::qWaitFor([&] { return windowTitled(QStringLiteral("DevTools")); }, kWaitMs));
        // The QPointer becomes null when the window is deleted, which the end of the test waits
        // for.
        QPointer<QWidget> devTools = windowTitled(QStringLiteral("DevTools"));
        QVERIFY(devTools->isWindow());
        QCOMPARE(view->handler()->popupCount(), 1);
        QVERIFY(view->handler()->popupWindows().contains(devTools.data()));
        // Asked again, the same window comes forward.
        view->handler()->OnContextMenuCommand(view->handler()->GetMainBrowser(),
                                              QCefViewBrowserHandler::kDevToolsCommandId);
        // A repeated command reuses the window; still one pop-up.
        QCOMPARE(view->handler()->popupCount(), 1);
        // An unknown command id is not handled.
        QVERIFY(!view->handler()->OnContextMenuCommand(view->handler()->GetMainBrowser(), 1));

        view.reset();
        // Destroying the view takes the developer tools window with it; that deletion is waited
        // for.
        QVERIFY(QTest::qWaitFor([&] { return devTools.isNull(); }, kWaitMs));
        QVERIFY(!windowTitled(QStringLiteral("DevTools")));
    }

    // Links and navigations to schemes the engine does not serve go nowhere.
    void foreignSchemes_data()
    {
        // Each row is a script run in the links page; two click links and two set location.
        QTest::addColumn<QString>("script");
        QTest::newRow("mailto link") << "document.getElementById('mail').click()";
        QTest::newRow("foo link") << "document.getElementById('foo').click()";
        QTest::newRow("mailto navigation") << "location.href = 'mailto:pupil@example.com'";
        QTest::newRow("foo navigation") << "location.href = 'foo://x'";
    }

    void foreignSchemes()
    {
        QFETCH(QString, script);
        UrlCatcher catcher;
        // If the view handed these schemes to the desktop, capture would record the address.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "capture");
        QDesktopServices::setUrlHandler(QStringLiteral("foo"), &catcher, "capture");
        auto view = makeView(m_server.url(QStringLiteral("/pages/links.html")));
        QVERIFY(waitFor(view, QStringLiteral("end")));
        view->implementation()->runJavaScript(script);
        // The script has run: a second one, run after it in the same page,
        // has answered.
        bool ran = false;
        // Run directly on the page; its callback firing shows the earlier script has run.
        view->engine()->page()->runJavaScript(QStringLiteral("1"), [&ran](const QVariant &) { ran = true; });
        QVERIFY(QTest::qWaitFor([&] { return ran; }, kWaitMs));
        // Guards against a navigation the script started that is handed on late.
        QTest::qWait(1500);
        // Unset while the catcher still exists, since it is a local object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("foo"));
        // On failure, shows the first caught address; value(0) gives an empty URL when none was
        // caught.
        QVERIFY2(catcher.urls.isEmpty(), qPrintable(catcher.urls.value(0).toString()));
        // The title is unchanged, so the page did not navigate away.
        QCOMPARE(view->engine()->title(), QStringLiteral("links"));
        QVERIFY2(view->count(QStringLiteral("error")) == 0, qPrintable(view->kinds().join(QLatin1Char(' '))));
    }

    // A certificate signed by nobody is refused: the error page, no content.
    void selfSignedCertificate()
    {
        SelfSignedServer tls;
        QString error;
        // Generating the certificate can fail without openssl; the message explains why.
        QVERIFY2(tls.start(&error), qPrintable(error));
        // The trailing slash matches the address shown on the error page.
        const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(tls.serverPort());
        auto view = makeView(url);
        QVERIFY(waitFor(view, QStringLiteral("error")));
        QVERIFY(QTest::qWaitFor([&] { return plainText(view->engine()).contains(QLatin1String("Error: (-2)")); },
                                kWaitMs));
        QVERIFY(pageHtml(view->engine()).contains(QStringLiteral("Failed to load URL: %1 </h2>").arg(url)));
        // The server's "tls" body never reached the page.
        QVERIFY(!plainText(view->engine()).contains(QLatin1String("tls")));
        // The browser connected but refused the certificate before sending any request.
        QVERIFY(tls.connections() > 0);
        QCOMPARE(tls.servedRequests(), 0);
        QCOMPARE(view->count(QStringLiteral("error")), 1);
    }

    // Closing a view with a pending query and the developer tools open.
    void destroyWithEverythingOpen()
    {
        // Users before the view, to check that destruction restores the count.
        const qint64 users = CCefManager::instance().users();
        // The #query fragment makes the page send a query left unanswered, as the pending count
        // shows.
        auto view = makeView(m_server.url(QStringLiteral("/pages/bridge.html#query")));
        QVERIFY(waitFor(view, QStringLiteral("query")));
        const auto handler = view->handler();
        QCOMPARE(handler->queryHandler()->pendingCount(), 1);
        const auto browser = handler->GetMainBrowser();
        // Opens the developer tools through the command handler itself, not the menu.
        QVERIFY(handler->OnContextMenuCommand(browser, QCefViewBrowserHandler::kDevToolsCommandId));
        QPointer<QWidget> devTools = handler->popupWindows().value(0);
        QVERIFY(devTools);
        // Guards the engine widget to detect its deletion, which may happen after reset returns.
        QPointer<QWidget> engine = view->engine();

        // The handler survives through the copy taken above, so its state after closing can be
        // inspected.
        view.reset();
        // Closing drops the pending query, every browser, the main browser and the message router,
        // and marks the browser object closed.
        QCOMPARE(handler->queryHandler()->pendingCount(), 0);
        QCOMPARE(handler->browserCount(), 0);
        QVERIFY(handler->isClosing());
        QVERIFY(!handler->GetMainBrowser());
        QVERIFY(!handler->messageRouter());
        QVERIFY(browser->isClosed());
        // The manager's count is restored on destruction.
        QCOMPARE(CCefManager::instance().users(), users);
        // The developer tools window and the engine widget are deleted later, so both are waited
        // for.
        QVERIFY(QTest::qWaitFor([&] { return devTools.isNull() && engine.isNull(); }, kWaitMs));
        QCOMPARE(handler->popupCount(), 0);
    }
};

// Runs the view tests from the executable's folder.
int main(int argc, char *argv[])
{
    // Without logging.
    kavolo::test::useExecutableFolder();
    // The browser-test runner builds and runs TestCefView and returns its result.
    return kavolo::test::runBrowserTest<TestCefView>(argc, argv);
}

#include "tst_cefview.moc"
