// Reading one frame of the classroom link through a read callback (no
// sockets), the message record's copies and the log form of a message.
#include "core/logging.h"
#include "home/primaryclass/zorvmsg.h"
#include "linktestclient.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>
#include <QThread>

#include <cstring>

using kavolo::test::bigEndian32;
using kavolo::test::linkFrame;

namespace {

// A peer that hands out its bytes in the given pieces (one piece per read at
// most), then closes. It counts what was taken.
struct ScriptedPeer
{
    // The whole stream this peer serves; `taken` is the read position inside it, and once it
    // reaches the end every read returns 0, as a closed connection would.
    QByteArray bytes;
    // Per-read caps, used front first: with bytes of 22 and pieces {3, 5}, reads asking for 8 get
    // 3, then 5, then whatever the caller asks for up to the 14 left. Once the list is empty, only
    // the caller's size and the bytes left limit a read.
    QList<int> pieces;
    int taken = 0;

    // The returned reader captures this peer by pointer, so the peer must outlive every call made
    // through it.
    zorv::ZorvReadFunc reader()
    {
        return [this](char *data, long size) -> long {
            if (taken >= bytes.size())
                return 0;
            long n = qMin<long>(size, bytes.size() - taken);
            if (!pieces.isEmpty())
                n = qMin<long>(n, pieces.takeFirst());
            std::memcpy(data, bytes.constData() + taken, size_t(n));
            taken += int(n);
            return n;
        };
    }
};

QByteArray logText()
{
    return kavolo::test::readFile(QStringLiteral("log.txt"));
}

} // namespace

class TestZorvFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
    }

    void readsFrameInAnyPieces_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QList<int>>("pieces");

        QTest::newRow("whole") << QByteArray("gamma") << QByteArray("1") << QList<int>{};
        QTest::newRow("header 3 + 5") << QByteArray("gamma") << QByteArray("1") << QList<int>{3, 5};
        QTest::newRow("one byte at a time")
            << QByteArray("to_home") << QByteArray("x") << QVector<int>(64, 1).toList();
        QTest::newRow("empty message") << QByteArray("closeWnd") << QByteArray() << QList<int>{};
        QTest::newRow("chinese") << QByteArray("gamma") << QStringLiteral("你好，同学").toUtf8() << QList<int>{2, 7, 1};
        // A 60-byte action and a 1000-byte message: the lengths must report the full sizes, while
        // the action and msg texts hold only their first 49 and 499 bytes.
        QTest::newRow("cut to 49 and 499")
            << QByteArray(60, 'a') << QByteArray(1000, 'm') << QList<int>{100, 100, 100};
    }

    void readsFrameInAnyPieces()
    {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, message);
        QFETCH(QList<int>, pieces);

        // "ZORV-next" after the frame lets the check on `taken` show that the reader stopped at
        // the frame's end.
        ScriptedPeer peer{linkFrame(action, message) + QByteArray("ZORV-next"), pieces};
        ZORVMSG msg;
        QVERIFY(zorv::readZorvFrame(peer.reader(), msg));
        // The payload is two 4-byte lengths plus both texts; for "gamma" and "1" that is 8 + 5 + 1
        // = 14. The 8-byte header of magic and length comes before it, so the whole frame is 22
        // bytes.
        QCOMPARE(msg.payloadLen, 8 + action.size() + message.size());
        QCOMPARE(msg.actionLen, action.size());
        QCOMPARE(msg.msgLen, message.size());
        QCOMPARE(QByteArray(msg.action), action.left(49));
        QCOMPARE(QByteArray(msg.msg), message.left(499));
        QVERIFY(msg.raw);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(msg.raw), 16 + action.size() + message.size()),
                 linkFrame(action, message));
        // Nothing of the next frame was taken.
        QCOMPARE(peer.taken, 16 + action.size() + message.size());
    }

    // Each row gives the bytes offered, a text the log must show, and the most bytes the reader
    // may take before refusing. A limit of 8 means the frame was refused on its header alone,
    // before any payload was read.
    void refusesMalformedFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("mostTaken");

        const QByteArray good = linkFrame("gamma", "1");
        QTest::newRow("bad magic") << QByteArray("ZORX" + good.mid(4)) << "header error" << 8;
        QTest::newRow("N = 0") << QByteArray("ZORV" + bigEndian32(0)) << "get msg len error" << 8;
        QTest::newRow("N = 7") << QByteArray("ZORV" + bigEndian32(7) + QByteArray(7, 'x')) << "get msg len error" << 8;
        QTest::newRow("N top bit") << QByteArray("ZORV" + bigEndian32(0x80000000u)) << "get msg len error" << 8;
        QTest::newRow("N largest") << QByteArray("ZORV" + bigEndian32(0x7fffffffu)) << "get msg len error" << 8;
        QTest::newRow("N = 1 MiB + 1") << QByteArray("ZORV" + bigEndian32(1024 * 1024 + 1)) << "get msg len error" << 8;
        // N one larger than A + M + 8, with that many bytes.
        QTest::newRow("A + M + 8 < N")
            << QByteArray("ZORV" + bigEndian32(8 + 5 + 1 + 1) + bigEndian32(5) + "gamma" + bigEndian32(1) + "1" + "?")
            << "get msg len error" << 8 + 15;
        QTest::newRow("A + M + 8 > N")
            << QByteArray("ZORV" + bigEndian32(8 + 5) + bigEndian32(5) + "gamma" + bigEndian32(1)) << "get msg len error" << 8 + 13;
        QTest::newRow("A = -1") << QByteArray("ZORV" + bigEndian32(8 + 4) + bigEndian32(0xffffffffu) + bigEndian32(0) + "abcd")
                                << "get msg len error" << 8 + 12;
        QTest::newRow("A past the payload") << QByteArray("ZORV" + bigEndian32(8 + 4) + bigEndian32(9) + "abcd" + bigEndian32(0))
                                            << "get msg len error" << 8 + 12;
        QTest::newRow("M = -1") << QByteArray("ZORV" + bigEndian32(8 + 5) + bigEndian32(5) + "gamma" + bigEndian32(0xffffffffu))
                                << "get msg len error" << 8 + 13;
        QTest::newRow("5 bytes then close") << QByteArray("ZORV\0", 5) << " recv data error" << 5;
        QTest::newRow("nothing") << QByteArray() << " recv data error" << 0;
        // The good frame is 22 bytes with a 14-byte payload; dropping its last byte leaves 13,
        // which the log reports as payload_len{14} -- ret{13}.
        QTest::newRow("payload cut short") << good.left(good.size() - 1) << "recv len error! -- payload_len{14} -- ret{13}"
                                           << good.size() - 1;
    }

    void refusesMalformedFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(int, mostTaken);

        const int logBefore = logText().size();
        // Sixty-four extra bytes let `mostTaken` catch a reader that takes more than it should;
        // the "recv" rows instead end the stream right after their bytes.
        ScriptedPeer peer{bytes + QByteArray(64, 'z'), {}};
        // A peer that closes after the frame's bytes, for the short cases.
        if (logged.contains(QLatin1String("recv")))
            peer.bytes = bytes;
        ZORVMSG msg;
        QVERIFY(!zorv::readZorvFrame(peer.reader(), msg));
        // A refused frame leaves no raw buffer behind.
        QVERIFY(!msg.raw);
        QVERIFY2(peer.taken <= mostTaken, qPrintable(QString::number(peer.taken)));
        QVERIFY2(logText().mid(logBefore).contains(logged.toUtf8()), qPrintable(logged));
    }

    // Copying or assigning carries the texts and lengths but not `raw`: only the record that read
    // the frame holds its buffer, and `assigned` drops the buffer it had before the assignment.
    void copiesNeverShareTheBuffer()
    {
        ScriptedPeer peer{linkFrame("gamma", "1"), {}};
        ZORVMSG original;
        QVERIFY(zorv::readZorvFrame(peer.reader(), original));
        QVERIFY(original.raw);

        ZORVMSG copy(original);
        QVERIFY(!copy.raw);
        QCOMPARE(QByteArray(copy.action), QByteArray("gamma"));
        QCOMPARE(QByteArray(copy.msg), QByteArray("1"));
        QCOMPARE(copy.payloadLen, original.payloadLen);

        ZORVMSG assigned;
        assigned.raw = new unsigned char[4];
        assigned = original;
        QVERIFY(!assigned.raw);
        QCOMPARE(QByteArray(assigned.action), QByteArray("gamma"));

        // The meta type copies the same way (queued signals use it).
        const int type = qRegisterMetaType<ZORVMSG>("ZORVMSG");
        QCOMPARE(QMetaType::type("ZORVMSG"), type);
        // QMetaType::create copies `original` the same way the copy constructor does. Destroying
        // that copy afterwards leaves the original's buffer in place.
        auto *queued = static_cast<ZORVMSG *>(QMetaType::create(type, &original));
        QVERIFY(!queued->raw);
        QCOMPARE(QByteArray(queued->action), QByteArray("gamma"));
        QMetaType::destroy(type, queued);
        QVERIFY(original.raw);
    }

    // For "primaryclassCmd" the first "***&***" field is replaced by "***". So
    // "TOK-SECRET***&***12…" logs as "***" + "***&***12…", which reads "******&***12…". An empty
    // token logs the same way, and a message without the separator becomes just "***". Other
    // actions are logged unchanged.
    void loggableMessageHidesTheToken_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");

        QTest::newRow("command") << "primaryclassCmd" << "TOK-SECRET***&***12***&***34***&***1***&***abc"
                                 << "******&***12***&***34***&***1***&***abc";
        QTest::newRow("token alone") << "primaryclassCmd" << "TOK-SECRET" << "***";
        QTest::newRow("empty token") << "primaryclassCmd" << "***&***12" << "******&***12";
        QTest::newRow("other action") << "gamma" << "TOK-SECRET***&***1" << "TOK-SECRET***&***1";
    }

    void loggableMessageHidesTheToken()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        QCOMPARE(zorv::loggableLinkMessage(action, message), logged);
    }
};

QTEST_GUILESS_MAIN(TestZorvFrame)
#include "tst_zorvframe.moc"
