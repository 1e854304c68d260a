// The update worker against the local school server: the new-version rule,
// a run that stages files, and the runs that must fail without touching the
// local manifest or the copier.
#include "context/servercontext.h"
#include "home/cdownloadthread.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "schoolserver/schoolupdate.h"
#include "testsupport.h"
#include "updatetestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

using namespace kavolo::test;
using zorv::CDownloadThread;
using zorv::ServerContext;

namespace {

// This is the served version; initTestCase also sets it as the context's file version.
const QString kVersion = QStringLiteral("2.8.0.10");
// A stalled transfer fails after 4 s. The stall case must report within this plus 5 s.
constexpr int kTransferTimeoutMs = 4000;

// The entries are taken by value and returned reversed, giving a local manifest with the same
// files in another order.
QVector<SchoolUpdate::Entry> reordered(QVector<SchoolUpdate::Entry> entries)
{
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace

class TestUpdateWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stagedPaths_data();
    void stagedPaths();
    void newVersion_data();
    void newVersion();
    void runStagesCheckedFiles();
    void programEntryStagedExecutable();
    void failedRunLeavesManifestAndCopier_data();
    void failedRunLeavesManifestAndCopier();
    void redirectIsFollowedOnce();
    void deletingWorkerMidTransferReturnsAtOnce();
    void checkOnAnotherThreadReadsItsOwnAnswer();

private:
    // The source folder of the update: a.dll, sub/b.so, Swaplet.exe.
    void makeSource();
    // Serves the manifest of these entries (in this order) and the source files.
    void serve(const QVector<SchoolUpdate::Entry> &entries);
    // Version and log are fixed, so two manifests built here differ only in their entries and
    // their order.
    QByteArray manifestOf(const QVector<SchoolUpdate::Entry> &entries) const
    {
        return SchoolUpdate::manifest(kVersion, QStringLiteral("a\n\nb"), entries);
    }
    CDownloadThread *checkedWorker();
    QStringList fetchedFiles() const;

    SchoolServer m_server;
    std::unique_ptr<QTemporaryDir> m_source;
    // These are the three source entries in the order a.dll, sub/b.so, Swaplet.exe, refilled by
    // makeSource for each test.
    QVector<SchoolUpdate::Entry> m_entries;
};

void TestUpdateWorker::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    ServerContext *context = ServerContext::instance();
    context->m_fileVersion = kVersion;
    // The short time-out keeps the stall case quick; deletingWorkerMidTransferReturnsAtOnce raises
    // it for itself and sets it back.
    CDownloadThread::setTransferTimeoutMs(kTransferTimeoutMs);
}

void TestUpdateWorker::init()
{
    cleanProgramFolder();
    ServerContext::instance()->m_confJson = m_server.confJson();
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    makeSource();
}

void TestUpdateWorker::cleanup()
{
    CDownloadThread::destroyInstance();
    cleanProgramFolder();
}

void TestUpdateWorker::makeSource()
{
    // Replacing m_source removes the previous test's folder.
    m_source = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFile(QDir(m_source->path()).filePath("a.dll"), QByteArray("library a")));
    // Its 70000 bytes set b.so apart from the small files, so a 70001-byte reply is a size fault
    // only.
    QVERIFY(writeFile(QDir(m_source->path()).filePath("sub/b.so"), QByteArray(70000, 'b')));
    QVERIFY(writeFile(QDir(m_source->path()).filePath("Swaplet.exe"), QByteArray("new copier")));
    // In the order the manifest lists them.
    const QVector<SchoolUpdate::Entry> sorted = SchoolUpdate::entries(m_source->path());
    m_entries.clear();
    // Entries are picked by name from whatever order entries() returns, so m_entries always has
    // this fixed order. The count of 3 confirms every name was found.
    for (const char *name : {"a.dll", "sub/b.so", "Swaplet.exe"}) {
        for (const SchoolUpdate::Entry &entry : sorted) {
            if (entry.fileName == QLatin1String(name))
                m_entries << entry;
        }
    }
    QCOMPARE(m_entries.size(), 3);
}

void TestUpdateWorker::serve(const QVector<SchoolUpdate::Entry> &entries)
{
    // The source files and a manifest are served with an empty log. The manifest route set last
    // then replaces that manifest with one listing these entries, in this order, with the log
    // "a\n\nb".
    const QVector<SchoolRoute> routes = SchoolUpdate::routes(kVersion, QString(), m_source->path());
    for (const SchoolRoute &route : routes)
        m_server.setRoute(route);
    SchoolRoute manifest;
    manifest.method = "GET";
    manifest.path = SchoolUpdate::manifestPath();
    manifest.reply = SchoolReply::text(manifestOf(entries), "application/xml");
    m_server.setRoute(manifest);
}

CDownloadThread *TestUpdateWorker::checkedWorker()
{
    CDownloadThread *worker = CDownloadThread::instance();
    if (!QTest::qWaitFor([&] { return worker->checkDone(); }, 30000))
        qWarning("the check did not end");
    return worker;
}

QStringList TestUpdateWorker::fetchedFiles() const
{
    QStringList names;
    // filePath("") is the URL prefix of the update files. Requests under it are turned back into
    // entry names, in the order they were made.
    const QString prefix = SchoolUpdate::filePath(QString());
    for (const SchoolRequest &request : m_server.requests()) {
        if (request.path.startsWith(prefix))
            names << request.path.mid(prefix.size());
    }
    return names;
}

void TestUpdateWorker::stagedPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("staged");
    QTest::newRow("file") << "a.dll" << "UpdateLive/a.dll";
    QTest::newRow("sub-folder") << "sub/b.so" << "UpdateLive/sub/b.so";
    QTest::newRow("backslash") << "sub\\c.dll" << "UpdateLive/sub/c.dll";
    // A .exe other than the copier loses its suffix and stays under UpdateLive. Swaplet.exe goes
    // to the program folder itself as Swaplet, and backslashes become slashes. Parent steps, even
    // hidden as in sub/../../x, absolute paths, drive paths and an empty name all give an empty
    // path.
    QTest::newRow("client program") << "kavolo.exe" << "UpdateLive/kavolo";
    QTest::newRow("copier") << "Swaplet.exe" << "Swaplet";
    QTest::newRow("parent") << "../x" << "";
    QTest::newRow("hidden parent") << "sub/../../x" << "";
    QTest::newRow("absolute") << "/etc/x" << "";
    QTest::newRow("drive") << "C:\\x.dll" << "";
    QTest::newRow("empty") << "" << "";
}

void TestUpdateWorker::stagedPaths()
{
    QFETCH(QString, name);
    QFETCH(QString, staged);
    const QString path = CDownloadThread::instance()->stagedPath(name);
    // An empty expected value means stagedPath refuses the name and returns an empty QString.
    QCOMPARE(path, staged.isEmpty() ? QString() : programFile(staged));
}

void TestUpdateWorker::newVersion_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("served");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("fetched");
    const QStringList all{"a.dll", "sub/b.so", "Swaplet.exe"};
    // For local: reordered writes the served entries reversed, lower-case lowers b.so's MD5, and
    // none leaves no local manifest. For served: 404 removes the manifest route, garbage serves
    // HTML, and refused points the client at a port nothing listens on.
    QTest::newRow("same entries reordered") << "reordered" << "ok" << false << QStringList();
    // Reversed order is no change. A case change in one MD5 counts as a change, and only that file
    // is fetched.
    QTest::newRow("one MD5 in other case") << "lower-case" << "ok" << true << QStringList{"sub/b.so"};
    QTest::newRow("no local manifest") << "none" << "ok" << true << all;
    QTest::newRow("manifest 404") << "none" << "404" << false << QStringList();
    QTest::newRow("manifest unreadable") << "none" << "garbage" << false << QStringList();
    QTest::newRow("server refuses") << "none" << "refused" << false << QStringList();
}

void TestUpdateWorker::newVersion()
{
    QFETCH(QString, local);
    QFETCH(QString, served);
    QFETCH(bool, expected);
    QFETCH(QStringList, fetched);

    serve(m_entries);
    if (local == QLatin1String("reordered")) {
        QVERIFY(writeFile(programFile("UpdateLive/updateLive.xml"), manifestOf(reordered(m_entries))));
    } else if (local == QLatin1String("lower-case")) {
        QVector<SchoolUpdate::Entry> entries = m_entries;
        entries[1].md5 = entries[1].md5.toLower();
        QVERIFY(writeFile(programFile("UpdateLive/updateLive.xml"), manifestOf(entries)));
    }
    if (served == QLatin1String("404"))
        m_server.removeRoute("GET", SchoolUpdate::manifestPath());
    else if (served == QLatin1String("garbage"))
        m_server.setRoute(SchoolRoute::custom(SchoolUpdate::manifestPath(), [](const SchoolRequest &) {
            return SchoolReply::text("<html>not a manifest", "text/html");
        }));
    else if (served == QLatin1String("refused"))
        ServerContext::instance()->m_confJson.insert(
            QStringLiteral("UpdateLive"), QStringLiteral("http://127.0.0.1:%1/kavolo/").arg(freeLoopbackPort()));

    CDownloadThread *worker = checkedWorker();
    QCOMPARE(worker->isNewVersion(), expected);
    // With no new version, no run is started.
    if (!expected)
        return;
    // The recorder is attached before the signal, so no report is missed.
    UpdateRecorder recorder(worker);
    emit worker->SigStartDownload();
    QVERIFY(recorder.waitForReport(QStringLiteral("OP_DOWNLOAD_OVER")));
    // The fetched names are compared with the requests made, in order.
    QCOMPARE(fetchedFiles(), fetched);
}

void TestUpdateWorker::runStagesCheckedFiles()
{
    serve(m_entries);
    CDownloadThread *worker = checkedWorker();
    QVERIFY(worker->isNewVersion());
    QCOMPARE(worker->serverVersion(), kVersion);
    UpdateRecorder recorder(worker);
    emit worker->SigStartDownload();
    QVERIFY(recorder.waitForReport(QStringLiteral("OP_DOWNLOAD_OVER")));

    const QString over = QStringLiteral("OP_HAVE_FILE_OVER");
    // The run opens with (3, 0, empty). Each file is reported twice with its position 1 to 3 and
    // its name, followed by an OP_HAVE_FILE_OVER report, and the run ends with OP_DOWNLOAD_OVER at
    // position 3.
    const QVector<Report> expected{{3, 0, ""},
                                   {3, 1, "a.dll"}, {3, 1, "a.dll"}, {0, 0, over},
                                   {3, 2, "sub/b.so"}, {3, 2, "sub/b.so"}, {0, 0, over},
                                   {3, 3, "Swaplet.exe"}, {3, 3, "Swaplet.exe"}, {0, 0, over},
                                   {3, 3, "OP_DOWNLOAD_OVER"}};
    QCOMPARE(recorder.reports, expected);
    // There is one total: 9 + 70000 + 10 = 70019 bytes, for "library a", b.so and "new copier".
    QCOMPARE(recorder.allSizes, QVector<qlonglong>{qlonglong(9 + 70000 + 10)});

    QCOMPARE(readFile(programFile("UpdateLive/a.dll")), QByteArray("library a"));
    QCOMPARE(readFile(programFile("UpdateLive/sub/b.so")), QByteArray(70000, 'b'));
    QCOMPARE(readFile(programFile("Swaplet")), QByteArray("new copier"));
    // The copier is staged only under its new name in the program folder, not under UpdateLive.
    QVERIFY(!QFile::exists(programFile("UpdateLive/Swaplet.exe")));
    // 0755 (owner bits as Qt reports them for the file's owner).
    QCOMPARE(int(QFile::permissions(programFile("Swaplet")) & 0x0FFF), 0x755);
    // The local manifest, written after the full run, is byte for byte the served one.
    QCOMPARE(readFile(programFile("UpdateLive/updateLive.xml")), manifestOf(m_entries));

    // The header on the manifest request only.
    for (const SchoolRequest &request : m_server.requests()) {
        if (request.path == SchoolUpdate::manifestPath())
            QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        else if (request.path.startsWith(SchoolUpdate::filePath(QString())))
            QVERIFY2(!request.hasHeader("Content-Type"), qPrintable(request.path));
    }

    // The next check finds nothing new, and a run has nothing to fetch.
    CDownloadThread::destroyInstance();
    // A new worker's check reads the manifest just written and finds it equal. Its run then sends
    // nothing but OP_NOFILE_DOWNLOAD.
    CDownloadThread *next = checkedWorker();
    QVERIFY(!next->isNewVersion());
    UpdateRecorder nothing(next);
    emit next->SigStartDownload();
    QVERIFY(nothing.waitForReport(QStringLiteral("OP_NOFILE_DOWNLOAD")));
    QCOMPARE(nothing.reports, QVector<Report>{Report(0, 0, "OP_NOFILE_DOWNLOAD")});
}

void TestUpdateWorker::programEntryStagedExecutable()
{
    // An extra kavolo.exe is added, so here all of entries() is served, in its own order.
    QVERIFY(writeFile(QDir(m_source->path()).filePath("kavolo.exe"), QByteArray("new client")));
    const QVector<SchoolUpdate::Entry> entries = SchoolUpdate::entries(m_source->path());
    serve(entries);
    CDownloadThread *worker = checkedWorker();
    UpdateRecorder recorder(worker);
    emit worker->SigStartDownload();
    QVERIFY(recorder.waitForReport(QStringLiteral("OP_DOWNLOAD_OVER")));
    const QString staged = programFile("UpdateLive/kavolo");
    QCOMPARE(readFile(staged), QByteArray("new client"));
    // The client program is staged executable for others, while an ordinary library is not
    // executable even for its owner.
    QVERIFY(QFile::permissions(staged) & QFileDevice::ExeOther);
    QVERIFY(!(QFile::permissions(programFile("UpdateLive/a.dll")) & QFileDevice::ExeOwner));
}

void TestUpdateWorker::failedRunLeavesManifestAndCopier_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("wrong MD5") << "md5";
    QTest::newRow("wrong size") << "size";
    QTest::newRow("parent in name") << "dotdot";
    QTest::newRow("unwritable file") << "unwritable";
    QTest::newRow("two redirections") << "redirects";
    QTest::newRow("stalled transfer") << "stall";
}

void TestUpdateWorker::failedRunLeavesManifestAndCopier()
{
    QFETCH(QString, fault);
    QVector<SchoolUpdate::Entry> entries = m_entries;
    serve(entries);
    const QString bPath = SchoolUpdate::filePath(QStringLiteral("sub/b.so"));
    if (fault == QLatin1String("md5")) {
        // The size is right but the bytes are wrong, so only the MD5 check can fail.
        m_server.setRoute(SchoolRoute::custom(bPath, [](const SchoolRequest &) {
            return SchoolReply::text(QByteArray(70000, 'c'), "application/octet-stream");
        }));
    } else if (fault == QLatin1String("size")) {
        // The reply is one byte longer than the manifest lists.
        m_server.setRoute(SchoolRoute::custom(bPath, [](const SchoolRequest &) {
            return SchoolReply::text(QByteArray(70001, 'b'), "application/octet-stream");
        }));
    } else if (fault == QLatin1String("dotdot")) {
        // The manifest now lists ../x, which stagedPath refuses. serve() runs again so the served
        // manifest holds the new name, and a route for x gives valid bytes should the client ask
        // for it.
        entries[1].fileName = QStringLiteral("../x");
        serve(entries);
        m_server.setRoute(SchoolRoute::custom(SchoolUpdate::filePath(QStringLiteral("x")), [](const SchoolRequest &) {
            return SchoolReply::text(QByteArray(70000, 'b'), "application/octet-stream");
        }));
    } else if (fault == QLatin1String("unwritable")) {
        // A file where the sub-folder has to go.
        QVERIFY(writeFile(programFile("UpdateLive/sub"), "in the way"));
    } else if (fault == QLatin1String("redirects")) {
        // Two 302 hops, the second pointing back at the real file. The client follows only one
        // redirect (see redirectIsFollowedOnce), so the second hop fails the run.
        m_server.setRoute(SchoolRoute::custom(bPath, [](const SchoolRequest &) {
            SchoolReply reply = SchoolReply::text("", "text/plain", 302);
            reply.setHeader("Location", "/kavolo/hop1");
            return reply;
        }));
        m_server.setRoute(SchoolRoute::custom(QStringLiteral("/kavolo/hop1"), [](const SchoolRequest &) {
            SchoolReply reply = SchoolReply::text("", "text/plain", 302);
            reply.setHeader("Location", "/kavolo/updateLive/sub/b.so");
            return reply;
        }));
    } else if (fault == QLatin1String("stall")) {
        // b.so's request is never answered; only the 4 s transfer time-out ends it.
        SchoolRoute hang;
        hang.method = "GET";
        hang.path = bPath;
        hang.reply.failure = SchoolReply::Failure::Hang;
        m_server.setRoute(hang);
    }

    // Every fault lies in b.so or the run, not the manifest, so the check still finds a new
    // version.
    CDownloadThread *worker = checkedWorker();
    QVERIFY(worker->isNewVersion());
    UpdateRecorder recorder(worker);
    QElapsedTimer timer;
    timer.start();
    emit worker->SigStartDownload();
    QVERIFY(recorder.waitForReport(QStringLiteral("OP_ERROR_DOWNLOAD"), kTransferTimeoutMs + 10000));
    if (fault == QLatin1String("stall"))
        QVERIFY2(timer.elapsed() < kTransferTimeoutMs + 5000, qPrintable(QString::number(timer.elapsed())));
    // The last report is the error, with first number 3 and second number 0.
    QCOMPARE(recorder.reports.constLast(), Report(3, 0, "OP_ERROR_DOWNLOAD"));
    // No success report follows within 300 ms.
    QVERIFY(!recorder.waitForReport(QStringLiteral("OP_DOWNLOAD_OVER"), 300));
    // Nothing lands. There is no local manifest, so a later check still sees a new version; there
    // is no copier, and no x in the program folder or its parent.
    QVERIFY(!QFile::exists(programFile("UpdateLive/updateLive.xml")));
    QVERIFY(!QFile::exists(programFile("Swaplet")));
    QVERIFY(!QFile::exists(programFile("x")));
    QVERIFY(!QFile::exists(QDir(programDir()).filePath("../x")));
}

void TestUpdateWorker::redirectIsFollowedOnce()
{
    serve(m_entries);
    // a.dll answers with one 302 to a new path, which serves the right bytes.
    m_server.setRoute(SchoolRoute::custom(SchoolUpdate::filePath(QStringLiteral("a.dll")), [](const SchoolRequest &) {
        SchoolReply reply = SchoolReply::text("", "text/plain", 302);
        reply.setHeader("Location", "/kavolo/moved/a.dll");
        return reply;
    }));
    m_server.setRoute(SchoolRoute::custom(QStringLiteral("/kavolo/moved/a.dll"), [](const SchoolRequest &) {
        return SchoolReply::text("library a", "application/octet-stream");
    }));
    CDownloadThread *worker = checkedWorker();
    UpdateRecorder recorder(worker);
    emit worker->SigStartDownload();
    QVERIFY(recorder.waitForReport(QStringLiteral("OP_DOWNLOAD_OVER")));
    QCOMPARE(readFile(programFile("UpdateLive/a.dll")), QByteArray("library a"));
    // The moved path is requested exactly once.
    QCOMPARE(m_server.requests(QStringLiteral("/kavolo/moved/a.dll")).size(), 1);
}

void TestUpdateWorker::deletingWorkerMidTransferReturnsAtOnce()
{
    // With a 60 s time-out, a quick return can only come from destroyInstance cutting the
    // transfer.
    CDownloadThread::setTransferTimeoutMs(60000);
    serve(m_entries);
    SchoolRoute hang;
    hang.method = "GET";
    hang.path = SchoolUpdate::filePath(QStringLiteral("a.dll"));
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    CDownloadThread *worker = checkedWorker();
    emit worker->SigStartDownload();
    // The run is known to be waiting on a.dll before the worker is destroyed.
    QVERIFY(m_server.waitForRequest(hang.path, 10000).has_value());
    QElapsedTimer timer;
    timer.start();
    CDownloadThread::destroyInstance();
    const qint64 elapsed = timer.elapsed();
    // The time-out is restored before the checks, because a failing QVERIFY2 returns at once and
    // would leave 60 s for the tests after it.
    CDownloadThread::setTransferTimeoutMs(kTransferTimeoutMs);
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(!CDownloadThread::existingInstance());
    // A run that is cut off writes no manifest.
    QVERIFY(!QFile::exists(programFile("UpdateLive/updateLive.xml")));
}


void TestUpdateWorker::checkOnAnotherThreadReadsItsOwnAnswer()
{
    // The new-version prompt checks on a thread of its own while the worker's
    // thread checks too: each answer read is a whole one, never the blank of a
    // check that has just begun.
    serve(m_entries);
    CDownloadThread *worker = checkedWorker();
    QVERIFY(worker->isNewVersion());
    constexpr int kRounds = 40;
    QVector<CDownloadThread::CheckResult> results;
    // checkOnCallerThread runs a whole check on the calling thread and returns its result. results
    // is touched only by this thread until wait() below.
    QThread *checker = QThread::create([&results] {
        for (int round = 0; round < kRounds; ++round)
            results << CDownloadThread::checkOnCallerThread();
    });
    checker->start();
    // The worker's thread is kept asking; the school server answers from
    // this thread's event loop.
    while (!checker->isFinished()) {
        // Each SigInit has the worker's thread check again, so the two checks overlap. Events run
        // for at most 2 ms at a time, so the server on this thread answers both.
        emit worker->SigInit();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // The thread object may only be deleted once its function has fully returned, which wait()
    // ensures.
    checker->wait();
    delete checker;
    QCOMPARE(results.size(), kRounds);
    for (const CDownloadThread::CheckResult &result : qAsConst(results)) {
        QCOMPARE(result.serverVersion, kVersion);
        QCOMPARE(result.log, QStringLiteral("a\n\nb"));
        // Every result must carry the full answer; a blank or half-filled one from a check just
        // begun fails here.
        QVERIFY(result.newVersion);
    }
}

// QTEST_MAIN builds the application object and runs every private slot in order.
QTEST_MAIN(TestUpdateWorker)
#include "tst_updateworker.moc"
