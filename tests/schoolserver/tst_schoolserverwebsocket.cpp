/*
 * Drives a SchoolServer's WebSocket support with real QWebSocket clients. It checks which request
 * paths get upgraded, how a handler set with setWebSocketHandler answers text and binary frames,
 * and how the server sends to one client or to all and closes one. A single server listens for the
 * whole run and is shared by every test function, so init clears its state before each one.
 * connectClient blocks only until the client side reports connected. Tests that need the server's
 * view of a client then wait on webSocketClients through waitFor.
 */
#include "schoolserver/schoolserver.h"

#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace kavolo::test;

// Each private slot is one test function, and upgradePaths is run once per row of
// upgradePaths_data.
class TestSchoolServerWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void upgradePaths_data();
    void upgradePaths();
    void handlerEchoesAndEverythingIsRecorded();
    void serverSendsToOneOrAllAndCloses();

private:
    // Gives back null instead of failing the test itself, so each caller must QVERIFY the pointer.
    std::unique_ptr<QWebSocket> connectClient(const QString &path);

    // Started once in initTestCase; the handler, events and requests it keeps between functions
    // are what init resets.
    SchoolServer m_server;
};

void TestSchoolServerWebSocket::initTestCase()
{
    // In QtTest, a failure in initTestCase skips every remaining function, since none of them can
    // work without a listening server.
    QVERIFY(m_server.listen());
}

void TestSchoolServerWebSocket::init()
{
    // Clients of the previous case close asynchronously; their events must not leak into this one.
    QVERIFY(m_server.waitFor([this] { return m_server.webSocketClients().isEmpty(); }));
    // An empty handler drops any handler left behind by a function that failed before reaching its
    // own reset.
    m_server.setWebSocketHandler({});
    m_server.clearWebSocketEvents();
    // Requests are cleared too, because upgradePaths finds its upgrade request by path and must
    // not see one from an earlier row.
    m_server.clearRequests();
}

std::unique_ptr<QWebSocket> TestSchoolServerWebSocket::connectClient(const QString &path)
{
    auto client = std::make_unique<QWebSocket>();
    // The spy exists before open() so the connected signal cannot be missed; the wait then gives
    // up after 30 seconds.
    QSignalSpy connected(client.get(), &QWebSocket::connected);
    client->open(QUrl(m_server.webSocketUrl(path)));
    if (!connected.wait(30000))
        return nullptr;
    return client;
}

void TestSchoolServerWebSocket::upgradePaths_data()
{
    // Each row gives a path and whether the server should accept the upgrade there.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("the websocket path") << "/ws" << true;
    QTest::newRow("below it, with a token") << "/ws/room/7?token=t" << true;
    // "/wsx" must be refused, so the match for /ws is made on whole path segments, not on the
    // string's start.
    QTest::newRow("a longer name") << "/wsx" << false;
    QTest::newRow("elsewhere") << "/api/video/lessonInfo" << false;
}

void TestSchoolServerWebSocket::upgradePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);

    QWebSocket client;
    QSignalSpy connected(&client, &QWebSocket::connected);
    // QOverload selects the error(SocketError) signal; a refused upgrade ends in this signal
    // instead of connected.
    QSignalSpy failed(&client, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
    client.open(QUrl(m_server.webSocketUrl(path)));
    // Waits for either outcome, for up to 3 seconds, so refused rows end as soon as the error
    // comes instead of running out a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(connected.size() + failed.size() > 0, 3000);
    QCOMPARE(connected.size(), accepted ? 1 : 0);
    // The upgrade request is recorded like any other, so a test can check its query.
    const QString plainPath = path.section('?', 0, 0);
    const auto request = m_server.waitForRequest(plainPath, 1000);
    QVERIFY(request);
    QCOMPARE(request->header("Upgrade").toLower(), QByteArray("websocket"));
    QCOMPARE(request->query, path.section('?', 1));
    if (accepted) {
        // Only an accepted upgrade creates events, and the first of them carries the upgrade URL's
        // path without its query.
        QVERIFY(m_server.waitForWebSocketClient() > 0);
        QCOMPARE(m_server.webSocketEvents().first().requestUrl.path(), plainPath);
    } else {
        // A refused upgrade is still recorded as a request, as checked above, but it leaves no
        // WebSocket event.
        QVERIFY(m_server.webSocketEvents().isEmpty());
    }
}

void TestSchoolServerWebSocket::handlerEchoesAndEverythingIsRecorded()
{
    // The handler may run on another thread. So it captures the server by pointer and keeps its
    // count and thread flag in atomics instead of touching other test state.
    SchoolServer *server = &m_server;
    QThread *testThread = QThread::currentThread();
    std::atomic<int> calls{0};
    std::atomic<bool> calledOnTestThread{false};
    m_server.setWebSocketHandler([server, testThread, &calls, &calledOnTestThread](const SchoolWebSocketEvent &event) {
        ++calls;
        if (QThread::currentThread() == testThread)
            calledOnTestThread = true;
        // Text is echoed back with an "echo:" prefix and binary data with a '!' appended. Other
        // kinds, such as Opened and Closed, reach the handler but send nothing.
        if (event.kind == SchoolWebSocketEvent::Kind::Text)
            server->sendWebSocketText(event.clientId, QStringLiteral("echo:") + event.text());
        else if (event.kind == SchoolWebSocketEvent::Kind::Binary)
            server->sendWebSocketBinary(event.clientId, event.data + '!');
    });

    const auto client = connectClient("/ws?token=abc");
    QVERIFY(client);
    // Both spies are attached after the handshake and before anything is sent, so each echo is
    // counted once.
    QSignalSpy texts(client.get(), &QWebSocket::textMessageReceived);
    QSignalSpy binaries(client.get(), &QWebSocket::binaryMessageReceived);
    // Non-ASCII text checks that UTF-8 survives the trip in both directions.
    client->sendTextMessage(QString::fromUtf8("你好"));
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the literal at
    // once.
    client->sendBinaryMessage(QByteArray("\x00\x01", 2));
    QTRY_COMPARE(texts.size(), 1);
    QTRY_COMPARE(binaries.size(), 1);
    QCOMPARE(texts.first().first().toString(), QString::fromUtf8("echo:你好"));
    QCOMPARE(binaries.first().first().toByteArray(), QByteArray("\x00\x01!", 3));

    // The first message event is the text one, so Opened is not counted as a message. Its
    // requestUrl still holds the upgrade query "token=abc".
    const auto first = m_server.waitForWebSocketMessage();
    QVERIFY(first);
    QCOMPARE(first->kind, SchoolWebSocketEvent::Kind::Text);
    QCOMPARE(first->text(), QString::fromUtf8("你好"));
    QCOMPARE(first->requestUrl.query(), QString("token=abc"));
    // webSocketMessages holds only the two data frames, text then binary, and both come from the
    // same client id.
    const QVector<SchoolWebSocketEvent> messages = m_server.webSocketMessages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).kind, SchoolWebSocketEvent::Kind::Binary);
    QCOMPARE(messages.at(1).clientId, first->clientId);

    client->close();
    // The full event list is read only after the server has dropped the client, so it already ends
    // with Closed.
    QVERIFY(m_server.waitFor([this] { return m_server.webSocketClients().isEmpty(); }));
    const QVector<SchoolWebSocketEvent> events = m_server.webSocketEvents();
    QCOMPARE(events.first().kind, SchoolWebSocketEvent::Kind::Opened);
    QCOMPARE(events.last().kind, SchoolWebSocketEvent::Kind::Closed);
    // Handlers run on the server's thread, never on the test's.
    QVERIFY(m_server.waitFor([&calls] { return calls == 4; }));
    QVERIFY(!calledOnTestThread);
    // The handler captures locals of this function by reference, so it is removed before they go
    // out of scope.
    m_server.setWebSocketHandler({});
}

void TestSchoolServerWebSocket::serverSendsToOneOrAllAndCloses()
{
    const auto first = connectClient("/ws");
    QVERIFY(first);
    QVERIFY(m_server.waitFor([this] { return m_server.webSocketClients().size() == 1; }));
    // With exactly one client listed, first() is that client's id. It is read before the second
    // client connects so the two ids cannot be mixed up.
    const int firstId = m_server.webSocketClients().first();
    const auto second = connectClient("/ws");
    QVERIFY(second);
    QVERIFY(m_server.waitFor([this] { return m_server.webSocketClients().size() == 2; }));

    QSignalSpy firstTexts(first.get(), &QWebSocket::textMessageReceived);
    QSignalSpy secondTexts(second.get(), &QWebSocket::textMessageReceived);
    // The return value is the number of clients the text went to: 1 for a single id, and 2 for
    // kAllClients while both are connected.
    QCOMPARE(m_server.sendWebSocketText(firstId, "only"), 1);
    QCOMPARE(m_server.sendWebSocketText(SchoolServer::kAllClients, "all"), 2);
    // The first client gets "only" and then "all"; the second gets just "all".
    QTRY_COMPARE(firstTexts.size(), 2);
    QTRY_COMPARE(secondTexts.size(), 1);
    QCOMPARE(firstTexts.at(0).first().toString(), QString("only"));
    QCOMPARE(secondTexts.at(0).first().toString(), QString("all"));

    QSignalSpy firstClosed(first.get(), &QWebSocket::disconnected);
    // Closing from the server side makes the client see disconnected, and after that the server
    // lists one client.
    QVERIFY(m_server.closeWebSocket(firstId));
    QVERIFY(firstClosed.wait(30000));
    QVERIFY(m_server.waitFor([this] { return m_server.webSocketClients().size() == 1; }));
    QVERIFY(!m_server.webSocketClients().contains(firstId));
    // For an id that is gone, closeWebSocket gives false and a send reaches 0 clients.
    QVERIFY(!m_server.closeWebSocket(firstId));
    QCOMPARE(m_server.sendWebSocketText(firstId, "gone"), 0);
}

// QTEST_GUILESS_MAIN runs the functions with a QCoreApplication, whose event loop the spies' waits
// and the QTRY macros spin.
QTEST_GUILESS_MAIN(TestSchoolServerWebSocket)
#include "tst_schoolserverwebsocket.moc"
