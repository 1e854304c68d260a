/*
 * Tests the system facts SysWinInfo gathers: the fixed order of its system list, CPU naming from a
 * cpuinfo-style file, and graphics adapter naming from a fake sysfs tree built in temporary
 * folders. cpuInfo takes a file path, and gpuInfo takes a root folder plus a list of id files, so
 * each test feeds them made-up input. Only systemListPositions uses the real machine. It checks
 * that the list holds the QSysInfo values, the CPU name and then the adapters.
 */
#include "services/syswininfo.h"

#include "core/logging.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A device folder below a fake /sys, with its driver link when one is given.
void addDevice(const QString &dir, const QByteArray &cls, const QByteArray &vendor, const QByteArray &device,
               const QString &driver = {})
{
    // Each attribute file ends in a newline, as kernel sysfs files do, so the reader has to trim
    // it.
    QVERIFY(kavolo::test::writeFile(dir + QStringLiteral("/class"), cls + '\n'));
    QVERIFY(kavolo::test::writeFile(dir + QStringLiteral("/vendor"), vendor + '\n'));
    QVERIFY(kavolo::test::writeFile(dir + QStringLiteral("/device"), device + '\n'));
    if (!driver.isEmpty()) {
        // The driver target is a folder named after the driver, placed beside the device folders.
        // The expected names below show only the last part of its path, in brackets.
        QDir().mkpath(QFileInfo(dir).dir().filePath(QStringLiteral("drivers/") + driver));
        QVERIFY(QFile::link(QFileInfo(dir).dir().filePath(QStringLiteral("drivers/") + driver),
                            dir + QStringLiteral("/driver")));
    }
}

// Vendor lines start at the first column, device lines after one tab and sub-device lines after
// two, so names must come from single-tab lines under the matching vendor.
const QByteArray kPciIds = "# test list\n"
                           "10de  NVIDIA Corporation\n"
                           "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
                           "\t\t1043 85ac  sub-device line\n"
                           "8086  Intel Corporation\n"
                           "\t0d57  Host bridge\n"
                           "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                           "8087  Intel Corporation (other)\n";

} // namespace

class TestSysWinInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
    }

    void systemListPositions()
    {
        // Built from the running machine, so the test checks positions and agreement with the
        // static helpers, not actual values.
        const SysWinInfo info;
        const QVector<QString> &list = info.systemList();
        QVERIFY(list.size() >= 11);
        const QVector<QString> expected = {QSysInfo::buildAbi(),       QSysInfo::buildCpuArchitecture(),
                                           QSysInfo::currentCpuArchitecture(), QSysInfo::kernelType(),
                                           QSysInfo::kernelVersion(),  QSysInfo::machineHostName(),
                                           QSysInfo::prettyProductName(), QSysInfo::productType(),
                                           QSysInfo::productVersion(), QStringLiteral("0"),
                                           SysWinInfo::cpuInfo()};
        // Entries 0 to 8 are the QSysInfo values in this order, entry 9 is a literal "0", and
        // entry 10 is cpuInfo() called with no argument.
        QCOMPARE(list.mid(0, 11), expected);
        // Everything from index 11 on is gpuInfo() in its own order, which may be no entries at
        // all.
        QCOMPARE(list.mid(11), SysWinInfo::gpuInfo());
        // This machine's /proc names its CPU.
        QVERIFY(!list.at(10).isEmpty());
        // log.txt must hold the CPU name line for this value.
        QVERIFY(kavolo::test::readFile(QStringLiteral("log.txt")).contains("CPU名称：" + list.at(10).toUtf8()));
    }

    void cpuName_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("name");
        // On x86 the model name line gives the name, and every processor block repeats it.
        QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 5 5600U\n"
                                           "processor\t: 1\nmodel name\t: AMD Ryzen 5 5600U\n")
                             << "AMD Ryzen 5 5600U";
        // Without a model name line the Hardware value is used. The capitalised Model line is not
        // read.
        QTest::newRow("arm board") << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\nModel\t: Pi\n")
                                   << "BCM2835";
        // When both lines are present, model name is chosen even though Hardware comes first.
        QTest::newRow("model name wins") << QByteArray("Hardware\t: SoC\nmodel name\t: ARMv7 Processor rev 4 (v7l)\n")
                                         << "ARMv7 Processor rev 4 (v7l)";
        // Input with no usable line and an empty file both give an empty name.
        QTest::newRow("nothing") << QByteArray("processor\t: 0\n") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void cpuName()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cpuinfo"));
        QVERIFY(kavolo::test::writeFile(path, cpuinfo));
        QCOMPARE(SysWinInfo::cpuInfo(path), name);
        // A file that does not exist also gives an empty string rather than an error.
        QCOMPARE(SysWinInfo::cpuInfo(dir.filePath(QStringLiteral("missing"))), QString());
    }

    void adapters()
    {
        QTemporaryDir sys;
        // The tree follows the layout of /sys/bus/pci/devices, and gpuInfo gets the temporary
        // folder as its root.
        const QString pci = sys.filePath(QStringLiteral("bus/pci/devices/"));
        // Only devices whose class begins with 0x03 are expected back. The 0x06 and 0x02 folders
        // are left out, even though the 0x02 one has a driver.
        addDevice(pci + QStringLiteral("0000:00:00.0"), "0x060000", "0x8086", "0x0d57");
        addDevice(pci + QStringLiteral("0000:00:02.0"), "0x030000", "0x8086", "0x3e92", QStringLiteral("i915"));
        addDevice(pci + QStringLiteral("0000:00:03.0"), "0x020000", "0x1af4", "0x1041", QStringLiteral("virtio-pci"));
        addDevice(pci + QStringLiteral("0000:01:00.0"), "0x030200", "0x10de", "0x1c03");
        addDevice(pci + QStringLiteral("0000:02:00.0"), "0x038000", "0x1234", "0x1111");
        const QString ids = sys.filePath(QStringLiteral("pci.ids"));
        QVERIFY(kavolo::test::writeFile(ids, kPciIds));

        // Each name joins the vendor and device names from the id list and adds the driver in
        // brackets when the device has a driver link. The vendor 1234, which is absent from the
        // list, falls back to a generic label with the raw ids. The order follows the device
        // folder names.
        const QVector<QString> expected = {QStringLiteral("Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630] (i915)"),
                                           QStringLiteral("NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]"),
                                           QStringLiteral("Display controller 1234:1111")};
        // The first id file does not exist and is skipped, so the names come from the second.
        QCOMPARE(SysWinInfo::gpuInfo(sys.path(), {sys.filePath(QStringLiteral("missing.ids")), ids}), expected);
        // Without an id list the ids name the adapters.
        QCOMPARE(SysWinInfo::gpuInfo(sys.path(), {}).first(), QStringLiteral("Display controller 8086:3e92 (i915)"));
    }

    void adaptersOffPci()
    {
        QTemporaryDir sys;
        const QString drm = sys.filePath(QStringLiteral("class/drm/"));
        // There is no bus/pci folder here, so gpuInfo must fall back to the DRM cards under
        // class/drm.
        QDir().mkpath(drm + QStringLiteral("card0/device"));
        // A connector folder sits next to card0, and only card0 yields an entry.
        QDir().mkpath(drm + QStringLiteral("card0-HDMI-A-1"));
        QDir().mkpath(sys.filePath(QStringLiteral("drivers/vc4-drm")));
        QVERIFY(QFile::link(sys.filePath(QStringLiteral("drivers/vc4-drm")), drm + QStringLiteral("card0/device/driver")));
        // The card is named by the last part of its driver link alone.
        QCOMPARE(SysWinInfo::gpuInfo(sys.path(), {}), QVector<QString>{QStringLiteral("vc4-drm")});

        QTemporaryDir empty;
        // A root with neither tree gives an empty list.
        QVERIFY(SysWinInfo::gpuInfo(empty.path(), {}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSysWinInfo)
#include "tst_syswininfo.moc"
