// The classroom link's server and sender on loopback, against a plain-socket
// client that controls every byte: handshake, delivery, refusals, cutting,
// sending, failures, stop, and what the log shows.
#include "core/logging.h"
#include "home/primaryclass/cppsocketserver.h"
#include "linktestclient.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using kavolo::test::LinkTestClient;
using kavolo::test::linkFrame;

namespace {

const QByteArray kKey = "KAVOLO_QUENBRIX_LINK_KEY";

struct Received
{
    QByteArray action;
    QByteArray msg;
    QThread *thread = nullptr;
};

QMutex g_mutex;
QList<Received> g_received;

void recordMessage(ZORVMSG *msg)
{
    QMutexLocker lock(&g_mutex);
    g_received.append({QByteArray(msg->action), QByteArray(msg->msg), QThread::currentThread()});
}

QList<Received> received()
{
    QMutexLocker lock(&g_mutex);
    return g_received;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QByteArray logText()
{
    return kavolo::test::readFile(QStringLiteral("log.txt"));
}

// The address and port a listening descriptor is bound to.
QPair<QString, int> boundAddress(int fd)
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {QString::fromLatin1(text), int(ntohs(address.sin_port))};
}

std::unique_ptr<zorv::CppSocketServer> startServer(int port)
{
    auto server = std::make_unique<zorv::CppSocketServer>();
    server->SetCallback(recordMessage);
    emit server->SigStartServer(port);
    if (!waitFor([&] { return server->IsServering(); }))
        return nullptr;
    return server;
}

} // namespace

class TestClassLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<zorv::CppSocketServer> m_server;
    quint16 m_port = 0;
    int m_logStart = 0;

    QByteArray newLog() const { return logText().mid(m_logStart); }

    // A client that opened its connection with the right identity text and
    // was taken in by the server.
    bool connectChecked(LinkTestClient &client)
    {
        const int before = received().size();
        return client.connectTo(m_port) && client.write(linkFrame("check_key", kKey))
               && waitFor([&] { return received().size() > before; })
               && waitFor([&] { return m_server->streamContext()->connectionActive == 1; });
    }

    void verifyAcceptsNext()
    {
        LinkTestClient next;
        QVERIFY(connectChecked(next));
        QCOMPARE(received().last().action, QByteArray("check_key"));
    }

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        QFile::remove(QStringLiteral("kavolo.ini"));
        zorv::initLogging();
    }

    void init()
    {
        {
            QMutexLocker lock(&g_mutex);
            g_received.clear();
        }
        m_logStart = logText().size();
        m_port = kavolo::test::freeLoopbackPort();
        m_server = startServer(m_port);
        QVERIFY(m_server);
    }

    void cleanup() { m_server.reset(); }

    void listensOnLoopbackOnly_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        QTest::newRow("1000 means 8989") << 1000 << 8989;
        QTest::newRow("9100") << 9100 << 9100;
        QTest::newRow("1001") << 1001 << 1001;
    }

    void listensOnLoopbackOnly()
    {
        QFETCH(int, requested);
        QFETCH(int, expected);
        // Port 1001 needs root; skip it where the test cannot bind it.
        if (requested == 1001 && ::geteuid() != 0)
            QSKIP("binding a port below 1024 needs root");

        // Another run of the suite on this machine may take the same port.
        const kavolo::test::MachineLock portLock(kavolo::test::MachineLock::portName(quint16(expected)));
        QVERIFY(portLock.isHeld());
        auto server = startServer(requested);
        QVERIFY(server);
        const auto bound = boundAddress(server->streamContext()->listenSocket);
        QCOMPARE(bound.first, QStringLiteral("127.0.0.1"));
        QCOMPARE(bound.second, expected);
        QVERIFY(newLog().contains(QStringLiteral("Sever listen on {%1}").arg(expected).toUtf8()));

        LinkTestClient loopback;
        QVERIFY(loopback.connectTo(quint16(expected)));
        // Another loopback address reaches a socket bound to all interfaces,
        // never one bound to 127.0.0.1 alone.
        LinkTestClient other;
        QVERIFY(!other.connectTo(quint16(expected), "127.0.0.2"));
    }

    void deliversFramesInOrderOnServerThread()
    {
        LinkTestClient client;
        QVERIFY(client.connectTo(m_port));
        QVERIFY(client.write(linkFrame("check_key", kKey)));
        // The header arrives as 3 + 5 bytes, the rest later.
        const QByteArray gamma = linkFrame("gamma", "1");
        QVERIFY(client.write(gamma.left(3)));
        QThread::msleep(50);
        QVERIFY(client.write(gamma.mid(3, 5)));
        QThread::msleep(50);
        QVERIFY(client.write(gamma.mid(8)));
        const QByteArray chinese = QStringLiteral("你好，同学！护眼模式").toUtf8();
        QVERIFY(client.write(linkFrame("gamma", chinese)));

        QVERIFY(waitFor([] { return received().size() >= 3; }));
        const QList<Received> got = received();
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).action, QByteArray("check_key"));
        QCOMPARE(got.at(0).msg, kKey);
        QCOMPARE(got.at(1).action, QByteArray("gamma"));
        QCOMPARE(got.at(1).msg, QByteArray("1"));
        QCOMPARE(QString::fromUtf8(got.at(2).msg), QStringLiteral("你好，同学！护眼模式"));
        for (const Received &one : got)
            QCOMPARE(one.thread, m_server->thread());
        QVERIFY(m_server->thread() != QThread::currentThread());
    }

    void refusesBadConnections_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("closeFirst");

        const QByteArray be0 = kavolo::test::bigEndian32(0);
        QTest::newRow("first frame hello") << linkFrame("hello", "x") << "check key error" << false;
        QTest::newRow("wrong identity") << linkFrame("check_key", "KAVOLO_QUENBRIX_LINK_KEX") << "" << false;
        QTest::newRow("identity with more") << linkFrame("check_key", kKey + "_") << "" << false;
        QTest::newRow("bad magic") << QByteArray("ZORX" + linkFrame("check_key", kKey).mid(4)) << "header error" << false;
        QTest::newRow("N = 0") << QByteArray("ZORV" + be0) << "get msg len error" << false;
        QTest::newRow("N = 0x80000000") << QByteArray("ZORV" + kavolo::test::bigEndian32(0x80000000u))
                                        << "get msg len error" << false;
        QTest::newRow("N = 1 MiB + 1") << QByteArray("ZORV" + kavolo::test::bigEndian32(1024 * 1024 + 1))
                                       << "get msg len error" << false;
        QTest::newRow("A + M + 8 != N")
            << QByteArray("ZORV" + kavolo::test::bigEndian32(8 + 9 + 24 + 1) + kavolo::test::bigEndian32(9) + "check_key"
                          + kavolo::test::bigEndian32(24) + kKey + "!")
            << "get msg len error" << false;
        QTest::newRow("A = -1") << QByteArray("ZORV" + kavolo::test::bigEndian32(8 + 4)
                                              + kavolo::test::bigEndian32(0xffffffffu) + be0 + "abcd")
                                << "get msg len error" << false;
        QTest::newRow("5 bytes then close") << QByteArray("ZORV\0", 5) << " recv data error" << true;
    }

    void refusesBadConnections()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(bool, closeFirst);

        {
            LinkTestClient client;
            QVERIFY(client.connectTo(m_port));
            QVERIFY(client.write(bytes));
            if (closeFirst)
                client.close();
            else
                QVERIFY(client.waitClosed());
        }
        QVERIFY(waitFor([&] { return newLog().contains("CLOSE SOCKET"); }));
        if (logged.isEmpty())
            QVERIFY(!newLog().contains("check key error"));
        else
            QVERIFY2(newLog().contains(logged.toUtf8()), qPrintable(logged));
        QVERIFY(received().isEmpty());
        // The server goes back to accepting.
        verifyAcceptsNext();
        QVERIFY(m_server->IsServering());
    }

    void laterWrongKeyEndsTheConnection()
    {
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        QVERIFY(client.write(linkFrame("check_key", "WRONG") + linkFrame("gamma", "1")));
        QVERIFY(client.waitClosed());
        QCOMPARE(received().size(), 1);
        verifyAcceptsNext();
    }

    void cutsLongActionAndMessage()
    {
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        QVERIFY(client.write(linkFrame(QByteArray(60, 'a'), QByteArray(1000, 'm'))));
        QVERIFY(waitFor([] { return received().size() == 2; }));
        QCOMPARE(received().at(1).action, QByteArray(49, 'a'));
        QCOMPARE(received().at(1).msg, QByteArray(499, 'm'));
        // The connection goes on.
        QVERIFY(client.write(linkFrame("to_home", "")));
        QVERIFY(waitFor([] { return received().size() == 3; }));
    }

    void sendsEachMessageAsOneFrame()
    {
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        QByteArray message(1200, '\0');
        for (int i = 0; i < message.size(); ++i)
            message[i] = char('a' + i % 26);
        emit m_server->SigSendMsg(QStringLiteral("primaryclassCmd"), QString::fromLatin1(message));

        const QByteArray wire = client.read(1231);
        QCOMPARE(wire.size(), 1231);
        QCOMPARE(wire.left(4), QByteArray("ZORV"));
        QCOMPARE(wire.mid(4, 4), kavolo::test::bigEndian32(1223));
        QCOMPARE(wire.mid(8, 4), kavolo::test::bigEndian32(15));
        QCOMPARE(wire.mid(12, 15), QByteArray("primaryclassCmd"));
        QCOMPARE(wire.mid(27, 4), kavolo::test::bigEndian32(1200));
        QCOMPARE(wire.mid(31), message);
        // Nothing more came: a marker sent now is what follows.
        emit m_server->SigSendMsg(QStringLiteral("marker"), QString());
        QCOMPARE(client.read(linkFrame("marker", "").size()), linkFrame("marker", ""));

        // Chinese goes out as UTF-8, its length in bytes.
        const QString chinese = QStringLiteral("进入房间");
        m_server->sender().SendMsg(QStringLiteral("gamma"), chinese);
        QCOMPARE(client.read(16 + 5 + 12), linkFrame("gamma", chinese.toUtf8()));
    }

    void sendsOnlyValidActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("49 characters") << QString(49, QLatin1Char('x')) << true;
        QTest::newRow("50 characters") << QString(50, QLatin1Char('x')) << false;
        QTest::newRow("17 characters, 51 bytes") << QString(17, QChar(0x623f)) << false;
    }

    void sendsOnlyValidActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, sent);
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        emit m_server->SigSendMsg(action, QStringLiteral("m"));
        emit m_server->SigSendMsg(QStringLiteral("marker"), QString());
        const QByteArray expected = (sent ? linkFrame(action.toUtf8(), "m") : QByteArray()) + linkFrame("marker", "");
        QCOMPARE(client.read(expected.size()), expected);
        // The marker came right after; guards against anything sent behind it.
        QVERIFY(client.readAvailable(200).isEmpty());
    }

    void sendWithoutConnectionIsLost()
    {
        emit m_server->SigSendMsg(QStringLiteral("primaryclassCmd"), QStringLiteral("lost"));
        QVERIFY(waitFor([&] { return newLog().contains("send data error"); }));
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        emit m_server->SigSendMsg(QStringLiteral("gamma"), QStringLiteral("1"));
        QCOMPARE(client.read(22), linkFrame("gamma", "1"));
        // The lost message does not come late: a marker sent now is what follows.
        emit m_server->SigSendMsg(QStringLiteral("marker"), QString());
        QCOMPARE(client.read(linkFrame("marker", "").size()), linkFrame("marker", ""));
    }

    void peerGoneThenNextConnectionGetsWholeMessages()
    {
        {
            LinkTestClient client;
            QVERIFY(connectChecked(client));
        }
        QVERIFY(waitFor([&] { return m_server->streamContext()->clientSocket == -1; }));
        emit m_server->SigSendMsg(QStringLiteral("gamma"), QString(1200, QLatin1Char('g')));
        QVERIFY(waitFor([&] { return newLog().contains("send data error"); }));

        LinkTestClient next;
        QVERIFY(connectChecked(next));
        const QByteArray message(1200, 'n');
        emit m_server->SigSendMsg(QStringLiteral("gamma"), QString::fromLatin1(message));
        QCOMPARE(next.read(16 + 5 + 1200), linkFrame("gamma", message));
    }

    void failedSendEndsTheMessageAndTheConnection()
    {
        // The sender alone on a socket pair whose reader has stopped reading:
        // once the buffer is full a send times out. The rest of the message
        // is not tried, and the connection is ended, so the reader finds the
        // end of the stream after the part it got instead of waiting for more.
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const timeval timeout {0, 100 * 1000};
        QCOMPARE(::setsockopt(pair[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);
        const int smallBuffer = 4096;
        QCOMPARE(::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof smallBuffer), 0);
        ZORVStreamContext ctx;
        ctx.running = 1;
        ctx.clientSocket = pair[0];
        zorv::CppSocketSend sender;
        sender.SetStreamContextObj(&ctx);
        const int errorsBefore = newLog().count("send data error");
        const int size = 64 * 1024;
        sender.SendMsg(QStringLiteral("gamma"), QString(size, QLatin1Char('x')));
        QVERIFY(waitFor([&] { return newLog().count("send data error") > errorsBefore; }));

        // The reader gets what was sent and then the end of the stream, which the sender gives
        // once it is done with the message: every error of it has been logged by then.
        QByteArray part;
        bool ended = false;
        QVERIFY(waitFor([&] {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0) {
                    ended = got == 0;
                    return ended;
                }
                part.append(buffer, int(got));
            }
        }));
        QVERIFY(ended);
        QCOMPARE(newLog().count("send data error"), errorsBefore + 1);
        QVERIFY(part.startsWith("ZORV"));
        QVERIFY(part.size() < 16 + 5 + size);
        sender.StopThread();
        ::close(pair[0]);
        ::close(pair[1]);

        // Nothing of this killed the process through SIGPIPE: a peer that is
        // gone altogether gives the same single error.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ::close(pair[1]);
        ZORVStreamContext gone;
        gone.running = 1;
        gone.clientSocket = pair[0];
        zorv::CppSocketSend second;
        second.SetStreamContextObj(&gone);
        second.SendMsg(QStringLiteral("gamma"), QString(1200, QLatin1Char('y')));
        QVERIFY(waitFor([&] { return newLog().count("send data error") == errorsBefore + 2; }));
        second.StopThread();
        ::close(pair[0]);
    }

    void stopReturnsPromptly_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("blocked in accept") << false;
        QTest::newRow("blocked in receive") << true;
    }

    void stopReturnsPromptly()
    {
        QFETCH(bool, connected);
        LinkTestClient client;
        if (connected)
            QVERIFY(connectChecked(client));
        // A second start request waits behind the run; it must not begin a
        // run after the stop.
        emit m_server->SigStartServer(m_port);
        QThread *serverThread = m_server->thread();
        QThread *sendThread = m_server->sender().thread();

        QElapsedTimer clock;
        clock.start();
        m_server->StopThread();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(serverThread->isFinished());
        QVERIFY(sendThread->isFinished());
        QVERIFY(!m_server->IsServering());
        QCOMPARE(m_server->streamContext()->listenSocket.load(), -1);
        QCOMPARE(m_server->streamContext()->clientSocket.load(), -1);
        if (connected)
            QVERIFY(client.waitClosed());

        // The port is free at once for the next server.
        auto next = startServer(m_port);
        QVERIFY(next);
        LinkTestClient again;
        QVERIFY(again.connectTo(m_port));
        m_server.reset();
    }

    void tokenNeverReachesTheLog()
    {
        LinkTestClient client;
        QVERIFY(connectChecked(client));
        const QString command = QStringLiteral("TOK-SECRET***&***1001***&***2002***&***1***&***d41d8cd98f00b204e9800998ecf8427e");
        emit m_server->SigSendMsg(QStringLiteral("primaryclassCmd"), command);
        QCOMPARE(client.read(16 + 15 + command.size()), linkFrame("primaryclassCmd", command.toUtf8()));
        // The same text arriving at the server is logged as received.
        QVERIFY(client.write(linkFrame("primaryclassCmd", command.toUtf8())));
        QVERIFY(waitFor([] { return received().size() == 2; }));
        QVERIFY(waitFor([&] { return newLog().contains("GET MSG ACTION:{primaryclassCmd}"); }));
        QVERIFY(newLog().contains("***&***1001***&***2002"));
        QVERIFY(!logText().contains("TOK-SECRET"));
    }
};

QTEST_GUILESS_MAIN(TestClassLink)
#include "tst_classlink.moc"
