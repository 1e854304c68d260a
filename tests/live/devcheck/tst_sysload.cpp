// The load figures of the device check's system-state row, from scripted /proc trees.
#include <QTemporaryDir>
#include <QtTest>

#include "platform/sysload/sysload.h"
#include "testsupport.h"

using zorv::CpuTimes;
using zorv::SysLoad;

class TestSysLoad : public QObject
{
    Q_OBJECT
private slots:
    void statLine_data();
    void statLine();
    void cpuPercent_data();
    void cpuPercent();
    void memory_data();
    void memory();
    void readsInjectedRoot();
};

// Each row's expected kernel time includes idle and iowait, and user time adds nice while leaving
// the guest fields out. For the full line: idle 400 + 5 = 405, kernel 30 + 6 + 7 + 8 + 405, user
// 10 + 2.
void TestSysLoad::statLine_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("idle");
    QTest::addColumn<quint64>("kernel");
    QTest::addColumn<quint64>("user");
    // user nice system idle iowait irq softirq steal guest guest_nice
    QTest::newRow("full line") << QByteArray("cpu  10 2 30 400 5 6 7 8 9 9\ncpu0 1 1 1 1 1 1 1 1\n") << true
                               << quint64(405) << quint64(30 + 6 + 7 + 8 + 405) << quint64(12);
    // Counters above the 32-bit range must come through whole, so the parse has to keep 64-bit
    // values.
    QTest::newRow("beyond 32 bits") << QByteArray("cpu 5000000000 0 0 6000000000 0 0 0 0\n") << true
                                    << quint64(6000000000) << quint64(6000000000) << quint64(5000000000);
    // Only four fields are given, and the rest count as zero: idle 4, kernel 3 + 4 = 7, user 1 + 2
    // = 3.
    QTest::newRow("short old kernel") << QByteArray("cpu 1 2 3 4\n") << true << quint64(4) << quint64(7)
                                      << quint64(3);
    // Only the aggregate "cpu" line is accepted; a per-core line alone, non-numeric fields and
    // empty input all give an invalid result.
    QTest::newRow("not the total line") << QByteArray("cpu0 1 2 3 4 5\n") << false << quint64(0) << quint64(0)
                                        << quint64(0);
    QTest::newRow("garbage") << QByteArray("cpu a b c d\n") << false << quint64(0) << quint64(0) << quint64(0);
    QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << quint64(0);
}

void TestSysLoad::statLine()
{
    QFETCH(QByteArray, stat);
    const CpuTimes times = SysLoad::cpuTimesFromStat(stat);
    QTEST(times.valid, "valid");
    // An invalid result's figures are not checked.
    if (times.valid) {
        QTEST(times.idle, "idle");
        QTEST(times.kernel, "kernel");
        QTEST(times.user, "user");
    }
}

void TestSysLoad::cpuPercent_data()
{
    QTest::addColumn<quint64>("dI");
    QTest::addColumn<quint64>("dK");
    QTest::addColumn<quint64>("dU");
    QTest::addColumn<int>("percent");
    // Because kernel time already holds idle, the total is dK + dU = 800 and the busy part is 800
    // - 300 = 500. That gives 62.5 %, which is reported as 63.
    QTest::newRow("rounded up") << quint64(300) << quint64(500) << quint64(300) << 63;
    QTest::newRow("idle machine") << quint64(100) << quint64(100) << quint64(0) << 0;
    QTest::newRow("busy machine") << quint64(0) << quint64(50) << quint64(50) << 100;
    // A zero total must give 0 rather than divide by zero.
    QTest::newRow("no time passed") << quint64(0) << quint64(0) << quint64(0) << 0;
}

void TestSysLoad::cpuPercent()
{
    QFETCH(quint64, dI);
    QFETCH(quint64, dK);
    QFETCH(quint64, dU);
    CpuTimes before;
    // The starting counters are above 32 bits, so the difference must be taken in 64 bits.
    before.idle = 5000000000ULL;
    before.kernel = 7000000000ULL;
    before.user = 1000;
    before.valid = true;
    CpuTimes after = before;
    after.idle += dI;
    after.kernel += dK;
    after.user += dU;
    QTEST(SysLoad::cpuPercent(before, after), "percent");

    CpuTimes invalid;
    // A default CpuTimes is invalid, and any pair with an invalid side yields 0.
    QCOMPARE(SysLoad::cpuPercent(invalid, after), 0);
}

void TestSysLoad::memory_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<int>("percent");
    // Used memory is MemTotal minus MemAvailable: (8192000 - 1228800) / 8192000 = 85 %. MemFree
    // plays no part.
    QTest::newRow("85 percent") << QByteArray("MemTotal:        8192000 kB\nMemFree:          100 kB\n"
                                              "MemAvailable:     1228800 kB\n")
                                << 85;
    QTest::newRow("all free") << QByteArray("MemTotal: 4096 kB\nMemAvailable: 4096 kB\n") << 0;
    // Without MemAvailable, or with nothing to read, memory is reported as full.
    QTest::newRow("no MemAvailable") << QByteArray("MemTotal: 4096 kB\nMemFree: 1024 kB\n") << 100;
    QTest::newRow("empty") << QByteArray() << 100;
}

void TestSysLoad::memory()
{
    QFETCH(QByteArray, meminfo);
    QTEST(SysLoad::memoryPercentFromMeminfo(meminfo), "percent");
}

void TestSysLoad::readsInjectedRoot()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The given path stands in for the filesystem root, so the reads go to proc/stat and
    // proc/meminfo under the temporary directory.
    const SysLoad load(root.path());
    // Nothing to read: CPU unknown, memory counted as full.
    QVERIFY(!load.readCpuTimes().valid);
    QCOMPARE(load.memoryPercent(), 100);

    QVERIFY(kavolo::test::writeFile(root.filePath(QStringLiteral("proc/stat")), "cpu 100 0 500 300 0 0 0 0\n"));
    const CpuTimes first = load.readCpuTimes();
    QVERIFY(kavolo::test::writeFile(root.filePath(QStringLiteral("proc/stat")), "cpu 400 0 700 600 0 0 0 0\n"));
    const CpuTimes second = load.readCpuTimes();
    // dI 300, dK 200 + 300 = 500, dU 300.
    QCOMPARE(SysLoad::cpuPercent(first, second), 63);
    QVERIFY(kavolo::test::writeFile(root.filePath(QStringLiteral("proc/meminfo")),
                                    "MemTotal: 8192000 kB\nMemAvailable: 1228800 kB\n"));
    QCOMPARE(load.memoryPercent(), 85);

    // The machine's own figures are in range.
    const SysLoad machine;
    QVERIFY(machine.readCpuTimes().valid);
    QVERIFY(machine.memoryPercent() >= 0 && machine.memoryPercent() <= 100);
}

QTEST_GUILESS_MAIN(TestSysLoad)
#include "tst_sysload.moc"
