// The log packer: what it collects from the program folder, the archive it
// writes (name, entries, sys.txt), what it deletes afterwards, and the version
// it reports.
#include "testsupport.h"
#include "toolfixture.h"
#include "tools/logsend/qzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtTest>

using namespace kavolo::test;

namespace {

// A cpuinfo and a small PCI tree with two display adapters (one named in the
// fixture's pci.ids, one not) and a sound card.
QZip::SystemSources writeSystemFixture(const QString &root, bool withCpu = true, bool withGpus = true)
{
    // All sources point into the scratch root, so the packer reads this fixture and never the
    // machine's real /proc or /sys.
    QZip::SystemSources sources;
    sources.cpuInfo = root + "/proc/cpuinfo";
    sources.pciDevices = root + "/sys/bus/pci/devices";
    const QString pciIds = root + "/pci.ids";
    sources.pciIds = QStringList{pciIds};
    // Two processors are written, but the expected CPUINFO line in systemText names only the first
    // one's model.
    if (withCpu)
        writeFile(sources.cpuInfo, "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 3.00GHz\n\n"
                                   "processor\t: 1\nmodel name\t: Second CPU\n");
    QDir().mkpath(sources.pciDevices);
    // Writes one device folder the way sysfs shows it, with class, vendor and device files holding
    // hex values and a newline.
    const auto device = [&](const QString &address, const char *cls, const char *vendor, const char *id) {
        const QString dir = sources.pciDevices + "/" + address;
        writeFile(dir + "/class", cls);
        writeFile(dir + "/vendor", vendor);
        writeFile(dir + "/device", id);
    };
    // The sound device is always present. It never shows up in GPUINFO, so only adapter classes
    // are reported.
    device("0000:00:1f.3", "0x040300\n", "0x8086\n", "0xa171\n");
    if (withGpus) {
        device("0000:00:02.0", "0x030000\n", "0x8086\n", "0x5916\n");
        device("0000:01:00.0", "0x030200\n", "0x10de\n", "0x1c82\n");
    }
    // 8086 lists 5916, so the first adapter gets the name "Intel Corporation HD Graphics 620".
    // 10de lists only 1c81, so 1c82 falls back to "PCI 10de:1c82".
    writeFile(pciIds, "# fixture\n8086  Intel Corporation\n\t5916  HD Graphics 620\n\t\t1028 0000  sub\n"
                              "\ta171  Sound\n10de  NVIDIA Corporation\n\t1c81  Other GPU\n");
    return sources;
}

// Returns the wanted files in the order QDirIterator visits them. NoSymLinks drops l.log, and the
// archive entries are expected in exactly this order.
QStringList walkOrder(const QString &root, const QStringList &wanted)
{
    QStringList order;
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (wanted.contains(file))
            order << file;
    }
    return order;
}

// Archive entry names are the files' absolute paths without the leading slash.
QString withoutLeadingSlash(const QString &path)
{
    return path.mid(1);
}

} // namespace

// Runs the packer on scratch program folders and then checks the archive entries, what was left on
// disk and the reported versions.
class TestLogPacker : public QObject
{
    Q_OBJECT

private slots:
    void packsDiagnosticsAndDeletesLogs();
    void systemText_data();
    void systemText();
    void logFolderIsAPlainFile();
    void nothingToCollect();
    void version_data();
    void version();
};

void TestLogPacker::packsDiagnosticsAndDeletesLogs()
{
    ProgramFolder folder;
    const QString root = folder.path();
    // Packed and deleted: the client's own logs and dumps (JSON in the log
    // folder only when its complete suffix is not exactly "json").
    const QStringList deleted{"log/a.log", "dmp/x.dmp", "websocktlog.txt", "log.txt", "LOG_backup_20261214.TXT",
                              "core.dmp", "log/A.JSON", "log/a.b.json", "log/notes.txt"};
    // Packed and kept: other texts and JSON files, which someone reads.
    const QStringList packedKept{"conf.json", "A.JSON", "a.b.json", "c.json", "log/c.json", "notes.txt",
                                 "Effects/cache.log", "Effects/log1.txt"};
    // Every packed file holds "content of <name>", so archive contents can be traced back to their
    // source.
    const QStringList packed = deleted + packedKept;
    for (const QString &name : packed)
        QVERIFY(folder.write(name, "content of " + name.toUtf8()));
    // Kept out of the archive: the uninstall list, the token file, a hidden log and an unrelated
    // text.
    const QStringList neverPacked{"uninstall.txt", "kvtoken.txt", ".h.log", "readme.md"};
    for (const QString &name : neverPacked)
        QVERIFY(folder.write(name, "keep " + name.toUtf8()));
    // A symlink to a packed log. It must not be packed a second time, and it must still be a link
    // afterwards.
    QVERIFY(QFile::link(root + "/log/a.log", root + "/l.log"));
    // With the client present, its version is known, and that version starts the archive name.
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));

    QStringList absolute;
    for (const QString &name : packed)
        absolute << root + "/" + name;
    const QStringList collected = walkOrder(root, absolute);
    // Equal sizes show that the walk found every packed file. A missing one would shorten the
    // expected order.
    QCOMPARE(collected.size(), packed.size());

    QTemporaryDir system;
    QZip zip(nullptr, root);
    zip.setSystemSources(writeSystemFixture(system.path()));
    // zipLogs returns the archive path, and an empty string when nothing was written.
    const QString archive = zip.zipLogs();
    QVERIFY(!archive.isEmpty());
    QCOMPARE(QFileInfo(archive).path(), root + "/log");
    // The name is the escaped version followed by a stamp of a four-digit group and five two-digit
    // groups, joined by underscores.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.zip$")
                                    .arg(QRegularExpression::escape(QStringLiteral(KAVOLO_VERSION))))
                 .match(QFileInfo(archive).fileName())
                 .hasMatch(),
             qPrintable(archive));

    // sys.txt comes first, inside the log folder, followed by the collected files in walk order.
    QStringList expectedNames{withoutLeadingSlash(root + "/log/sys.txt")};
    for (const QString &file : collected)
        expectedNames << withoutLeadingSlash(file);
    const auto entries = zipEntries(archive);
    QStringList names;
    for (const auto &entry : entries)
        names << entry.first;
    QCOMPARE(names, expectedNames);
    // One entry is compared byte for byte, which shows that contents are stored unchanged.
    for (const auto &entry : entries) {
        if (entry.first.endsWith(QLatin1String("dmp/x.dmp")))
            QCOMPARE(entry.second, QByteArray("content of dmp/x.dmp"));
    }

    for (const QString &gone : deleted)
        QVERIFY2(!folder.exists(gone), qPrintable(gone));
    for (const QString &kept : packedKept)
        QCOMPARE(folder.read(kept), "content of " + kept.toUtf8());
    for (const QString &kept : neverPacked)
        QCOMPARE(folder.read(kept), "keep " + kept.toUtf8());
    QVERIFY(QFileInfo(root + "/l.log").isSymLink());
    // Only the archive and log/c.json remain in the log folder. sys.txt and the deleted logs are
    // gone, and Hidden makes leftover hidden files count too.
    QCOMPARE(QDir(root + "/log").entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QFileInfo(archive).fileName(), "c.json"}));
}

void TestLogPacker::systemText_data()
{
    QTest::addColumn<bool>("withCpu");
    QTest::addColumn<bool>("withGpus");
    QTest::addColumn<QString>("cpuLine");
    QTest::addColumn<QString>("gpuLine");
    // The CPU line names the first processor only. The GPU line gives the named Intel adapter,
    // then the unnamed NVIDIA one as its IDs, each followed by " -- ".
    QTest::newRow("cpu and two adapters") << true << true << " CPUINFO:Test CPU @ 3.00GHz"
                                          << " GPUINFO:Intel Corporation HD Graphics 620 -- PCI 10de:1c82 -- ";
    // With no cpuinfo and no adapters, both labels stay in place with nothing after the colon.
    QTest::newRow("nothing known") << false << false << " CPUINFO:" << " GPUINFO:";
}

void TestLogPacker::systemText()
{
    QFETCH(bool, withCpu);
    QFETCH(bool, withGpus);
    QFETCH(QString, cpuLine);
    QFETCH(QString, gpuLine);

    ProgramFolder folder;
    QTemporaryDir system;
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "line"));
    QZip zip(nullptr, folder.path());
    zip.setSystemSources(writeSystemFixture(system.path(), withCpu, withGpus));
    const QString archive = zip.zipLogs();
    const auto entries = zipEntries(archive);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first().first, withoutLeadingSlash(folder.path() + "/log/sys.txt"));
    const QByteArray text = entries.first().second;
    // The lines are joined by CRLF with no trailing one, so the split yields exactly twelve items.
    QVERIFY(!text.endsWith("\r\n"));
    const QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    QCOMPARE(lines, (QStringList{QSysInfo::buildAbi(), QSysInfo::buildCpuArchitecture(),
                                 QSysInfo::currentCpuArchitecture(), QSysInfo::kernelType(),
                                 QSysInfo::kernelVersion(), QSysInfo::machineHostName(),
                                 QSysInfo::prettyProductName(), QSysInfo::productType(),
                                 QSysInfo::productVersion(), QStringLiteral("0"), cpuLine, gpuLine}));
}

void TestLogPacker::logFolderIsAPlainFile()
{
    ProgramFolder folder;
    // A plain file named "log" takes the place of the log folder.
    QVERIFY(folder.write(QStringLiteral("log"), "not a folder"));
    QVERIFY(folder.write(QStringLiteral("dmp/x.dmp"), "dump"));
    QVERIFY(folder.write(QStringLiteral("websocktlog.txt"), "messages"));
    QZip zip(nullptr, folder.path());
    // The packer gives up with an empty path and deletes nothing. The dump, the message log and
    // the "log" file keep their contents.
    QCOMPARE(zip.zipLogs(), QString());
    QCOMPARE(folder.read(QStringLiteral("dmp/x.dmp")), QByteArray("dump"));
    QCOMPARE(folder.read(QStringLiteral("websocktlog.txt")), QByteArray("messages"));
    QCOMPARE(folder.read(QStringLiteral("log")), QByteArray("not a folder"));
    // No .zip is written anywhere in the folder, hidden files included.
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY2(!it.next().contains(QLatin1String(".zip")), qPrintable(it.filePath()));
}

void TestLogPacker::nothingToCollect()
{
    ProgramFolder folder;
    // Neither file is collected, so no archive is made and no log folder is created.
    QVERIFY(folder.write(QStringLiteral("readme.md"), "text"));
    QVERIFY(folder.write(QStringLiteral("kvtoken.txt"), "token"));
    QZip zip(nullptr, folder.path());
    QCOMPARE(zip.zipLogs(), QString());
    QVERIFY(!folder.exists(QStringLiteral("log")));
    QCOMPARE(folder.read(QStringLiteral("kvtoken.txt")), QByteArray("token"));
}

void TestLogPacker::version_data()
{
    QTest::addColumn<bool>("withClient");
    QTest::newRow("client present") << true;
    QTest::newRow("no client") << false;
}

void TestLogPacker::version()
{
    QFETCH(bool, withClient);
    ProgramFolder folder;
    if (withClient)
        QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "line"));
    QZip zip(nullptr, folder.path());
    const QString version = QStringLiteral(KAVOLO_VERSION);
    // getFileVersion reports KAVOLO_VERSION only when the client file is present, and an empty
    // string otherwise.
    QCOMPARE(zip.getFileVersion(), withClient ? version : QString());
    const QStringList parts = version.split('.');
    // The header version keeps the first two parts and adds ".0". With no client it is empty.
    QCOMPARE(zip.getHeaderVersion(), withClient ? parts.at(0) + "." + parts.at(1) + ".0" : QString());
    if (version == QLatin1String("2.7.4.0") && withClient)
        QCOMPARE(zip.getHeaderVersion(), QStringLiteral("2.7.0"));
    const QString name = QFileInfo(zip.zipLogs()).fileName();
    const QString stamp = QStringLiteral("\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.zip$");
    // Without a client the archive name starts directly with the stamp.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + (withClient ? QRegularExpression::escape(version) : QString())
                                + stamp)
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
}

QTEST_MAIN(TestLogPacker)
#include "tst_logpacker.moc"
