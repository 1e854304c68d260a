/*
 * Tests QSocketServer and QSocketClient over loopback TCP by watching what the server reports.
 * Debug messages are captured through a message handler installed once for the whole run, and
 * every other message type goes on to the handler that was active before. The log file log.txt is
 * read for listen, disconnect and error lines. Records are built with H5CourseTag, and each test
 * checks which whole records the server reports as "title -- text", whether they are sent in
 * pieces, together, short or without terminators, or by a client and server on their own threads.
 */
#include "core/logging.h"
#include "services/h5coursetag.h"
#include "services/qsocketclient.h"
#include "services/qsocketserver.h"
#include "testsupport.h"

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

namespace {

// Debug messages, from any thread: the server reports each record as one.
QMutex g_messagesMutex;
// Written from the server's thread and read from the test thread, so every access takes
// g_messagesMutex.
QStringList g_messages;
// Saved in initTestCase and restored in cleanupTestCase; it is whatever handler was active after
// initLogging.
QtMessageHandler g_previousHandler = nullptr;

void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg) {
        QMutexLocker lock(&g_messagesMutex);
        g_messages << message;
        return;
    }
    // Relies on initTestCase having stored the previous handler first.
    g_previousHandler(type, context, message);
}

QStringList messages()
{
    QMutexLocker lock(&g_messagesMutex);
    // Returns a copy, so callers can compare it without holding the lock.
    return g_messages;
}

void clearMessages()
{
    QMutexLocker lock(&g_messagesMutex);
    g_messages.clear();
}

QByteArray record(const QByteArray &title, const QByteArray &text)
{
    H5CourseTag tag;
    // qstrncpy always NUL-terminates and cuts off text that is longer than the field.
    qstrncpy(tag.title, title.constData(), sizeof tag.title);
    qstrncpy(tag.text, text.constData(), sizeof tag.text);
    return tag.toBytes();
}

// A record whose fields have no NUL byte at all.
QByteArray unterminatedRecord()
{
    // Each field is filled to its full size, so the server must bound each field by its size; the
    // expected message holds all kTitleSize 'A's and all kTextSize 'B's.
    return QByteArray(H5CourseTag::kTitleSize, 'A') + QByteArray(H5CourseTag::kTextSize, 'B');
}

QByteArray logText()
{
    return kavolo::test::readFile(QStringLiteral("log.txt"));
}

} // namespace

class TestLocalSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Removed so that log checks only see lines from this run.
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
        // Installed after initLogging, so the logging setup cannot replace it.
        g_previousHandler = qInstallMessageHandler(collectMessage);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init() { clearMessages(); }

    void listensOnLoopbackOnly()
    {
        QSocketServer server;
        server.handleInitSocket();
        // Port 0 lets the system pick a free port, which is read back from the server's child
        // QTcpServer.
        server.handleStartListen(0);
        auto *tcp = server.findChild<QTcpServer *>();
        QVERIFY(tcp);
        QVERIFY(tcp->isListening());
        QCOMPARE(tcp->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(logText().contains("listen ok -- " + QByteArray::number(tcp->serverPort())));

        QSocketServer refused;
        refused.handleInitSocket();
        // 70000 is above the 16-bit port range, so listening must fail and be logged.
        refused.handleStartListen(70000);
        QVERIFY(!refused.findChild<QTcpServer *>()->isListening());
        QVERIFY(logText().contains("listen err -- 70000"));
    }

    void readsWholeRecords_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expected");
        const QByteArray one = record("第一课", "{\"page\":1}");
        const QByteArray two = record("lesson-2", "{\"page\":2}");
        QTest::newRow("one record") << QList<QByteArray>{one} << QStringList{"第一课 -- {\"page\":1}"};
        QTest::newRow("two records at once") << QList<QByteArray>{one + two}
                                             << QStringList{"第一课 -- {\"page\":1}", "lesson-2 -- {\"page\":2}"};
        // Three writes cut at byte 7 and byte 207 must still give exactly one record.
        QTest::newRow("record in pieces") << QList<QByteArray>{one.left(7), one.mid(7, 200), one.mid(207)}
                                          << QStringList{"第一课 -- {\"page\":1}"};
        // The partial second record is never reported, because the connection closes before it is
        // complete.
        QTest::newRow("record and a half") << QList<QByteArray>{one + two.left(100)}
                                           << QStringList{"第一课 -- {\"page\":1}"};
        // One byte short of kRecordSize produces no message.
        QTest::newRow("short record") << QList<QByteArray>{one.left(H5CourseTag::kRecordSize - 1)} << QStringList{};
        QTest::newRow("unterminated fields")
            << QList<QByteArray>{unterminatedRecord()}
            << QStringList{QString(H5CourseTag::kTitleSize, 'A') + " -- " + QString(H5CourseTag::kTextSize, 'B')};
    }
    void readsWholeRecords()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expected);

        QSocketServer server;
        server.handleInitSocket();
        server.handleStartListen(0);
        const quint16 port = server.findChild<QTcpServer *>()->serverPort();

        QTcpSocket peer;
        peer.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(peer.waitForConnected(5000));
        for (const QByteArray &chunk : chunks) {
            peer.write(chunk);
            QVERIFY(peer.waitForBytesWritten(5000));
            // Lets each piece arrive on its own.
            QTest::qWait(50);
        }
        // Waits for the expected count first; when nothing is expected, the comparison after the
        // disconnect does the checking.
        if (!expected.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(messages().size(), expected.size(), 30000);

        // The server sees the end of the connection after every byte before
        // it: then nothing more of it can come.
        peer.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("client disconnect"), 30000);
        QVERIFY(kavolo::test::flushPostedEvents());
        // The exact list: no extra message, for example from a partial or short record, may
        // appear.
        QCOMPARE(messages(), expected);
    }

    // Both ends on worker threads, driven by their init signals, as an owner would.
    void clientSendsRecordsToServer()
    {
        QThread serverThread;
        serverThread.setObjectName(QStringLiteral("socket server"));
        auto *server = new QSocketServer;
        server->moveToThread(&serverThread);
        // Deletes the server on its own thread once the thread's loop has stopped.
        connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
        serverThread.start();

        // A free port, picked here because the server reports its own only in the log.
        const quint16 port = kavolo::test::freeLoopbackPort();
        QVERIFY(port != 0);

        // The server learns its port only through this signal; success shows up only as the log
        // line checked below.
        emit server->SigInitSocket();
        emit server->SigStartListen(port);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("listen ok -- " + QByteArray::number(port)), 5000);

        QThread clientThread;
        clientThread.setObjectName(QStringLiteral("socket client"));
        auto *client = new QSocketClient(port);
        client->moveToThread(&clientThread);
        connect(&clientThread, &QThread::finished, client, &QObject::deleteLater);
        clientThread.start();

        emit client->SigInitSocket();
        // Shorter than one record: this must produce the "shorter than one record" log line and no
        // message.
        emit client->SigSendMsg(QByteArray("too short"));
        // Bytes after the first record do not form a second record; this send yields only "one --
        // first".
        emit client->SigSendMsg(record("one", "first") + QByteArray("tail beyond the record"));
        emit client->SigSendMsg(record("two", "second"));
        QTRY_COMPARE_WITH_TIMEOUT(messages().size(), 2, 5000);
        QCOMPARE(messages(), QStringList({"one -- first", "two -- second"}));
        QVERIFY(logText().contains("shorter than one record"));
        QVERIFY(!logText().contains("socket error"));

        // The client is stopped first, so its disconnect reaches a server that is still running.
        clientThread.quit();
        QVERIFY(clientThread.wait(5000));
        serverThread.quit();
        QVERIFY(serverThread.wait(5000));
    }

    void sendBeforeInitDoesNothing()
    {
        // Port 1 is never contacted: without handleInitSocket there is no QTcpSocket child.
        QSocketClient client(1);
        client.hanldeSendMsg(record("x", "y"));
        QVERIFY(client.findChildren<QTcpSocket *>().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLocalSocket)
#include "tst_localsocket.moc"
