// The installer's download pool against an update server made at test time:
// every listed file is stored whole at its place, progress is counted per
// message, and every way the manifest or a file can fail ends in a failure
// report that leaves earlier files untouched and nothing outside the folder.
#include "tools/setup/cdownlaodpool.h"
#include "tools/setup/cdownlaodtask.h"
#include "tools/shared/cjosnanalyze.h"

#include "testsupport.h"
#include "toolfixture.h"
#include "updatesite.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kavolo::test;
using zorv::CDownlaodPool;

namespace {

// The text that SigDownloadProgress carries in its second argument when the whole list is done;
// ended() and markers() look for it.
const QString kOver = QStringLiteral("TASK_DOWNLOAD_OVER");

// A pool set up the way the installer window sets it up.
struct PoolRun
{
    // installDir's initialiser uses folder, which works only because folder is declared first. The
    // spies are declared after pool, so they are connected before Start() can emit anything.
    explicit PoolRun(UpdateSite &site, int stallLimitMs = CDownlaodPool::kStallLimitMs)
        : installDir(folder.filePath(QStringLiteral("install/zorv")))
    {
        // conf.json is written into the folder before CJosnAnalyze reads it from there.
        site.writeConf(folder.path());
        conf = std::make_unique<CJosnAnalyze>(folder.path());
        // Must be set before Start(); the failure tests pass a short limit so that a stalled
        // transfer ends quickly.
        pool.setStallLimitMs(stallLimitMs);
        pool.SetJsonAnalyze(conf.get());
        pool.SetInstallPath(installDir);
    }

    // Starts the pool and waits for its end (the marker or a failure).
    bool run(int timeoutMs = 60000)
    {
        pool.Start();
        // qWaitFor keeps the event loop running; the result is false when neither a failure nor
        // the marker came within timeoutMs.
        return QTest::qWaitFor([this] { return ended(); }, timeoutMs);
    }

    bool ended() const
    {
        // Any failure ends the run, whether or not a marker also came.
        if (!failed.isEmpty())
            return true;
        for (const QList<QVariant> &signal : progress) {
            if (signal.at(1).toString() == kOver)
                return true;
        }
        return false;
    }

    int markers() const
    {
        int count = 0;
        // A count rather than a yes or no, so that a test can require exactly one marker or none
        // at all.
        for (const QList<QVariant> &signal : progress)
            count += signal.at(1).toString() == kOver;
        return count;
    }

    QString file(const QString &relative) const { return QDir(installDir).filePath(relative); }

    // Every file below the folder (hidden ones too): leftovers of temporary names show up here.
    QStringList allFiles() const
    {
        QStringList files;
        // Only files are listed, so the empty folders that the pool may leave do not count.
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QTemporaryDir folder;
    QString installDir;
    std::unique_ptr<CJosnAnalyze> conf;
    CDownlaodPool pool;
    QSignalSpy progress{&pool, &CDownlaodPool::SigDownloadProgress};
    QSignalSpy failed{&pool, &CDownlaodPool::SigDownloadFailed};
};

} // namespace

class TestDownlaodPool : public QObject
{
    Q_OBJECT

private slots:
    void storesEveryFile();
    void countsEveryMessage();
    void failedFile_data();
    void failedFile();
    void failedManifest_data();
    void failedManifest();
    void stoppedIsNoSuccess();
    void unsafeNames_data();
    void unsafeNames();
};

void TestDownlaodPool::storesEveryFile()
{
    UpdateSite site;
    QVERIFY(site.isValid());
    QStringList names;
    // 25 files in all, sized 1000 + 997·i bytes, from 1000 up to 24928.
    for (int i = 0; i < 23; ++i)
        names << QStringLiteral("file%1.dat").arg(i);
    names << QStringLiteral("sub/x.so") << QStringLiteral("kavolo.exe");
    for (int i = 0; i < names.size(); ++i)
        site.addFile(names.at(i), randomBytes(1000 + 997 * i));
    const QByteArray manifest = site.publish();

    PoolRun run(site);
    QVERIFY(run.run());
    QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed.value(0).value(0).toString()));
    // With these 25 files the pool is expected to split the work into two tasks.
    QCOMPARE(run.pool.findChildren<zorv::CDownlaodTask *>().size(), 2);
    QCOMPARE(run.markers(), 1);
    QCOMPARE(run.progress.last().at(1).toString(), kOver);
    // Both tasks ended and what they sent arrived: a stray second marker
    // would be here now.
    for (zorv::CDownlaodTask *task : run.pool.findChildren<zorv::CDownlaodTask *>())
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), 30000);
    // Any marker that a finished task queued has been delivered by now, so a second one would show
    // in the count.
    QVERIFY(flushPostedEvents());
    QCOMPARE(run.markers(), 1);

    for (const QString &name : qAsConst(names)) {
        // kavolo.exe is stored without its suffix; only that file and .so files must come out
        // executable (0755), the rest 0644.
        const QString stored = name == QLatin1String("kavolo.exe") ? QStringLiteral("kavolo") : name;
        QCOMPARE(readFile(run.file(stored)), site.served(name));
        QCOMPARE(modeOf(run.file(stored)),
                 stored == QLatin1String("kavolo") || stored.endsWith(QLatin1String(".so")) ? 0755 : 0644);
    }
    // The suffixed name must not be stored as well.
    QVERIFY(!QFile::exists(run.file(QStringLiteral("kavolo.exe"))));
    QCOMPARE(readFile(run.file(QStringLiteral("UpdateLive/updateLive.xml"))), manifest);
    // 25 files plus conf.json and UpdateLive/updateLive.xml give 27; any temporary file left
    // behind would raise the count.
    QCOMPARE(run.allFiles().size(), names.size() + 2); // + conf.json and the manifest copy

    const auto request = site.server().waitForRequest(site.manifestPath());
    QVERIFY(request);
    // The manifest request must be sent form-encoded.
    QCOMPARE(request->header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestDownlaodPool::countsEveryMessage()
{
    UpdateSite site;
    for (int i = 0; i < 4; ++i)
        site.addFile(QStringLiteral("f%1.dll").arg(i), randomBytes(100 + i));
    site.publish();

    PoolRun run(site);
    QVERIFY(run.run());
    // Four small files fit into a single task.
    QCOMPARE(run.pool.findChildren<zorv::CDownlaodTask *>().size(), 1);
    QList<int> percents;
    for (const QList<QVariant> &signal : qAsConst(run.progress))
        percents << signal.at(0).toInt();
    // Each of the four files adds 25 %, and the marker comes as a fifth message at 125, one step
    // past 100.
    QCOMPARE(percents, (QList<int>{25, 50, 75, 100, 125}));
    QCOMPARE(run.progress.last().at(1).toString(), kOver);
}

void TestDownlaodPool::failedFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("olderCopy");
    // Each row names the fault of bad.so and says whether an older bad.so is installed beforehand.
    QTest::newRow("404") << "404" << false;
    QTest::newRow("404 over an older copy") << "404" << true;
    QTest::newRow("wrong size") << "size" << true;
    QTest::newRow("wrong MD5") << "md5" << true;
    QTest::newRow("wrong MD5, no older copy") << "md5" << false;
    QTest::newRow("stalled") << "hang" << true;
}

void TestDownlaodPool::failedFile()
{
    QFETCH(QString, fault);
    QFETCH(bool, olderCopy);

    UpdateSite site;
    for (int i = 0; i < 5; ++i)
        site.addFile(QStringLiteral("good%1.dat").arg(i), randomBytes(5000 + i));
    const QByteArray bytes = randomBytes(3000);
    if (fault == QLatin1String("404")) {
        // Listed but never served, so the request for it fails.
        site.addLine(lineFor(QStringLiteral("bad.so"), bytes));
    } else if (fault == QLatin1String("hang")) {
        // Listed, and its route never answers, so only the stall limit ends the transfer.
        site.addLine(lineFor(QStringLiteral("bad.so"), bytes));
        SchoolRoute route;
        route.path = site.filePath(QStringLiteral("bad.so"));
        route.reply.failure = SchoolReply::Failure::Hang;
        site.server().setRoute(route);
    } else {
        QByteArray served = bytes;
        // The size row serves 2999 of 3000 bytes; the MD5 row flips bits of byte 10 (XOR 0x5a),
        // keeping the size but changing the hash.
        if (fault == QLatin1String("size"))
            served.chop(1);
        else
            served[10] = char(served.at(10) ^ 0x5a);
        site.serve(QStringLiteral("bad.so"), served);
        // The listed hash is in lower case and describes the unchanged bytes.
        site.addLine(lineFor(QStringLiteral("bad.so"), bytes, false));
    }
    site.publish();

    // A 1500 ms stall limit ends the hanging row well within run()'s timeout.
    PoolRun run(site, 1500);
    if (olderCopy)
        QVERIFY(writeFile(run.file(QStringLiteral("bad.so")), "older copy"));
    QVERIFY(run.run());
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.markers(), 0);
    if (olderCopy)
        QCOMPARE(readFile(run.file(QStringLiteral("bad.so"))), QByteArray("older copy"));
    else
        QVERIFY(!QFile::exists(run.file(QStringLiteral("bad.so"))));
    // Only the installed path may carry bad.so in its name; any temporary or set-aside copy fails
    // the case.
    for (const QString &file : run.allFiles())
        QVERIFY2(!file.contains(QLatin1String("bad.so")) || file == QLatin1String("install/zorv/bad.so"), qPrintable(file));
}

void TestDownlaodPool::failedManifest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("status 500") << "500";
    QTest::newRow("unreachable") << "unreachable";
    QTest::newRow("hanging") << "hang";
    QTest::newRow("empty") << "empty";
    QTest::newRow("not XML") << "garbage";
    QTest::newRow("no entry") << "no entry";
}

void TestDownlaodPool::failedManifest()
{
    QFETCH(QString, fault);
    constexpr int kStallMs = 1500;

    UpdateSite site;
    site.addFile(QStringLiteral("a.dat"), randomBytes(100));
    site.publish();
    SchoolReply reply;
    if (fault == QLatin1String("500")) {
        // A valid manifest body with status 500: the status alone must make the run fail.
        reply = SchoolReply::text(manifestXml({lineFor(QStringLiteral("a.dat"), "x")}), "text/xml", 500);
    } else if (fault == QLatin1String("hang")) {
        reply.failure = SchoolReply::Failure::Hang;
    } else if (fault == QLatin1String("empty")) {
        reply = SchoolReply::text(QByteArray(), "text/xml");
    } else if (fault == QLatin1String("garbage")) {
        // Cut off inside an element, so it cannot be parsed.
        reply = SchoolReply::text("<updateRoot><file", "text/xml");
    } else if (fault == QLatin1String("no entry")) {
        // A well-formed manifest that lists no files counts as a failure too.
        reply = SchoolReply::text(manifestXml({}), "text/xml");
    }
    // The unreachable row sets no route; instead the configuration points at a port where nothing
    // listens.
    if (fault != QLatin1String("unreachable")) {
        SchoolRoute route;
        route.method = "GET";
        route.path = site.manifestPath();
        route.reply = reply;
        site.server().setRoute(route);
    }

    PoolRun run(site, kStallMs);
    if (fault == QLatin1String("unreachable")) {
        const QString dead = QStringLiteral("http://127.0.0.1:%1/kavolo").arg(freeLoopbackPort());
        site.writeConf(run.folder.path(), {{QStringLiteral("UpdateLive"), dead}});
        // PoolRun has already loaded the first configuration, so the rewritten one is loaded again
        // and handed to the pool before Start().
        run.conf = std::make_unique<CJosnAnalyze>(run.folder.path());
        run.pool.SetJsonAnalyze(run.conf.get());
    }
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run.run(30000));
    // Every fault must end within the stall limit plus 10 s. The hang must also not end more than
    // 100 ms before the limit, which shows that the stall limit ended it.
    QVERIFY(timer.elapsed() < kStallMs + 10000);
    if (fault == QLatin1String("hang"))
        QVERIFY(timer.elapsed() >= kStallMs - 100);
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.markers(), 0);
    // A failed manifest must end the run before any task is made, so nothing is downloaded or
    // copied.
    QVERIFY(run.pool.findChildren<zorv::CDownlaodTask *>().isEmpty());
    QVERIFY(!QFile::exists(run.file(QStringLiteral("a.dat"))));
    QVERIFY(!QFile::exists(run.file(QStringLiteral("UpdateLive/updateLive.xml"))));
}

void TestDownlaodPool::stoppedIsNoSuccess()
{
    UpdateSite site;
    for (int i = 0; i < 6; ++i)
        site.addFile(QStringLiteral("f%1.dat").arg(i), randomBytes(100 + i));
    site.publish();
    // Each file comes slowly, so the stop arrives while the list still holds some.
    SchoolRoute slow;
    // A prefix route answering every file below /kavolo/updateLive, each after 300 ms.
    slow.path = QStringLiteral("/kavolo/updateLive");
    slow.prefix = true;
    slow.handler = [&site](const SchoolRequest &request) {
        // section(‘/’, 3) takes the fourth part of the path, e.g. /kavolo/updateLive/f0.dat gives
        // f0.dat.
        SchoolReply reply = SchoolReply::text(site.served(request.path.section(QLatin1Char('/'), 3)), "application/octet-stream");
        reply.delayMs = 300;
        return reply;
    };
    site.server().setRoute(slow);

    PoolRun run(site);
    run.pool.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!run.progress.isEmpty(), 20000);
    // The stop is emitted right after the first progress message, while later files are still in
    // transit; it must end in a failure report and never in the marker.
    emit run.pool.SigStopThread();
    QTRY_VERIFY_WITH_TIMEOUT(run.ended(), 20000);
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.markers(), 0);
}

void TestDownlaodPool::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../evil.so";
    QTest::newRow("parent inside") << "a/../../evil.so";
    QTest::newRow("absolute") << "ABSOLUTE";
}

void TestDownlaodPool::unsafeNames()
{
    QFETCH(QString, name);

    UpdateSite site;
    PoolRun run(site);
    // The folder is known only once PoolRun exists, so the absolute row gets its path here, a file
    // inside the test's own folder.
    if (name == QLatin1String("ABSOLUTE"))
        name = run.folder.filePath(QStringLiteral("evil.so"));
    site.addFile(QStringLiteral("good.dat"), randomBytes(100));
    site.addLine(lineFor(name, "evil"));
    site.publish();
    // Served too, should a client ask for it.
    writeFile(run.folder.filePath(QStringLiteral("served/evil.so")), "evil");

    QVERIFY(run.run());
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.markers(), 0);
    // Neither target outside the install folder may exist. good.dat must be missing too: one
    // unsafe name leaves no file of the list installed.
    QVERIFY(!QFile::exists(run.folder.filePath(QStringLiteral("evil.so"))));
    QVERIFY(!QFile::exists(run.folder.filePath(QStringLiteral("install/evil.so"))));
    QVERIFY(!QFile::exists(run.file(QStringLiteral("good.dat"))));
}

// Runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestDownlaodPool)
#include "tst_downlaodpool.moc"
