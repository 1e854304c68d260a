/*
 * Tests QDownloadFile, a worker that downloads queued URLs one at a time into a save folder and
 * ends each task with SigDownloadOver, together with the ServerContext::downloadFile path that
 * feeds it. Two SchoolServer instances stand in for the school's API host and for a foreign host,
 * so tests can tell which requests get the lesson token and the authorization header. initTestCase
 * points the school hosts at the first server and fills the shared ServerContext with fixed login
 * and lesson values. init resets both servers, makes a fresh temporary save folder and empties the
 * Effects folder beside the executable, where an empty save folder and the context put files.
 * Receivers record path and content when the signal is handled, so each check reflects the disk at
 * that moment.
 */
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/qhttp.h"
#include "schoolserver/schoolserver.h"
#include "services/qdownloadfile.h"
#include "testsupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::QDownloadFile;
using zorv::ServerContext;

namespace {

// Fixed values put into ServerContext once; the tests compare what reaches the servers against
// them.
const QString kToken = QStringLiteral("user-token-5c1e");
const QString kLessonId = QStringLiteral("9041");
const QString kStudentCourseId = QStringLiteral("77");
const QString kLessonToken = QStringLiteral("lesson-token-a8d2");

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here;
// Over.exists tells them apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole array was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lists hidden and system entries as well and sorts them by name. A leftover dot file is therefore
// seen, and listings compare in a fixed order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The folder used when no save folder is set, next to the test executable.
QString effectsDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects"));
}

// What a receiver of SigDownloadOver saw at the moment of the signal.
struct Over
{
    QString path;
    QByteArray content;
    // Recorded separately because readAll gives empty content for a missing file.
    bool exists = false;
};

// `context` ends the recording; it must not outlive `overs`.
void recordOvers(QDownloadFile *worker, QVector<Over> *overs, QObject *context)
{
    // The file is read inside the slot, so content and exists describe the disk when the slot
    // runs.
    QObject::connect(worker, &QDownloadFile::SigDownloadOver, context, [overs](const QString &path) {
        overs->append({path, readAll(path), QFile::exists(path)});
    });
}

} // namespace

// Each private slot is one test function, and functions with a _data companion run once per row.
class TestDownloadFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_school.listen());
        QVERIFY(m_cdn.listen());
        // Only the first server is the school's; the second stands for a CDN.
        zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("Api"), m_school.baseUrl() + QStringLiteral("/")}});
        // Hang replies end only through this 1500 ms limit, which is well inside the 30-second
        // waits below and shorter than the 2-second pause in resetSessionStopsWorker.
        zorv::QHttp::setTransferTimeoutMs(1500);

        // The context is one instance shared by every function, so these values hold for the whole
        // run.
        ServerContext *ctx = ServerContext::instance();
        ctx->m_loginStorage.user.user_access_token = kToken;
        ctx->m_lessonInfo->lesson_id = kLessonId;
        ctx->m_lessonInfo->student_course_id = kStudentCourseId;
        ctx->m_lessonInfo->student_lesson_token = kLessonToken;
    }

    void init()
    {
        m_school.reset();
        m_cdn.reset();
        // Replacing the pointer destroys the previous QTemporaryDir, which removes that folder
        // with everything in it.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_saveDir = m_folder->filePath(QStringLiteral("save"));
        QVERIFY(QDir().mkpath(m_saveDir));
        // Emptied because contextDownloadFile compares the folder's full listing.
        QDir(effectsDir()).removeRecursively();
    }

    // Tasks are served one at a time: a request leaves only once the reply
    // before it was written, also when the thread had already ended.
    void oneAfterTheOther_data()
    {
        QTest::addColumn<bool>("lateThird");
        QTest::newRow("added at once") << false;
        QTest::newRow("third added while the second is in flight") << true;
    }
    // Each request records the save folder's listing when it arrives, and each reply waits 300 ms.
    // Request i seeing exactly the first i names shows every earlier file was written before it
    // left: the c.bin request sees a.bin and b.bin.
    void oneAfterTheOther()
    {
        QFETCH(bool, lateThird);
        const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")};
        // Per request: the files of the save folder at its arrival.
        auto seen = std::make_shared<QVector<QStringList>>();
        auto seenMutex = std::make_shared<QMutex>();
        // A local copy, so the [=] capture below takes the folder path by value and does not
        // depend on the test object.
        const QString saveDir = m_saveDir;
        SchoolRoute route = SchoolRoute::custom(QStringLiteral("/f"), [=](const SchoolRequest &request) {
            {
                QMutexLocker lock(seenMutex.get());
                seen->append(entries(saveDir));
            }
            SchoolReply reply = SchoolReply::text("body of " + request.path.toUtf8(), "application/octet-stream");
            reply.delayMs = 300;
            return reply;
        });
        route.prefix = true;
        m_school.setRoute(route);

        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QVector<Over> overs;
        // The worker is its own context, so the recording lasts exactly as long as the worker.
        recordOvers(&worker, &overs, &worker);

        worker.addTask(m_school.url(QStringLiteral("/f/a.bin")), names[0]);
        worker.addTask(m_school.url(QStringLiteral("/f/b.bin")), names[1]);
        // The third task is added only once isRunning reports false while b.bin is still being
        // answered. That is the case the comment above names: such a task must still wait for the
        // earlier reply.
        if (lateThird) {
            QVERIFY(m_school.waitFor([this] { return m_school.requests(QStringLiteral("/f/b.bin")).size() == 1; }));
            QTRY_VERIFY(!worker.isRunning());
        }
        worker.addTask(m_school.url(QStringLiteral("/f/c.bin")), names[2]);

        // Up to 30 seconds for three tasks of 300 ms each.
        QTRY_COMPARE_WITH_TIMEOUT(overs.size(), 3, 30000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(overs[i].path, m_saveDir + QLatin1Char('/') + names[i]);
            QVERIFY(overs[i].exists);
            QCOMPARE(overs[i].content, "body of /f/" + names[i].toUtf8());
        }
        const QVector<SchoolRequest> requests = m_school.requests();
        QCOMPARE(requests.size(), 3);
        QMutexLocker lock(seenMutex.get());
        QCOMPARE(seen->size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests[i].path, QStringLiteral("/f/") + names[i]);
            // mid(0, i) gives an empty list for a.bin and [a.bin, b.bin] for c.bin.
            QCOMPARE(seen->at(i), names.mid(0, i));
        }
        // The worker ended and what it sent arrived: a fourth end would be here now.
        QTRY_VERIFY_WITH_TIMEOUT(!worker.isRunning(), 30000);
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(overs.size(), 3);
    }

    // The lesson's query goes with every download, in its fixed order; the
    // lesson token and the login token only to the school's own hosts.
    void lessonQuery_data()
    {
        QTest::addColumn<bool>("school");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("authorization");
        // The lesson part, in the fixed order lesson_id then student_course_id.
        const QString lesson = QStringLiteral("lesson_id=%1&student_course_id=%2").arg(kLessonId, kStudentCourseId);
        QTest::newRow("school host") << true << "/f/x.bin" << lesson + "&student_lesson_token=" + kLessonToken
                                     << true;
        QTest::newRow("other host") << false << "/f/x.bin" << lesson << false;
        // A URL's own query stays first, and the lesson's query follows after '&', for example
        // "sign=k1&e=5&lesson_id=...".
        QTest::newRow("own query kept") << false << "/f/x.bin?sign=k1&e=5" << "sign=k1&e=5&" + lesson << false;
    }
    void lessonQuery()
    {
        QFETCH(bool, school);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(bool, authorization);
        // The school server counts as the school's host and the CDN server does not, because
        // initTestCase configured only the first.
        SchoolServer &server = school ? m_school : m_cdn;
        SchoolRoute route = SchoolRoute::custom(QStringLiteral("/f/x.bin"), [](const SchoolRequest &) {
            return SchoolReply::text("X", "application/octet-stream");
        });
        server.setRoute(route);

        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QVector<Over> overs;
        recordOvers(&worker, &overs, &worker);
        worker.addTask(server.url(path), QStringLiteral("x.bin"));
        QTRY_COMPARE(overs.size(), 1);

        const auto request = server.waitForRequest(QStringLiteral("/f/x.bin"));
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("GET"));
        QCOMPARE(request->query, query);
        // The header carries the bare login token with nothing in front of it.
        QCOMPARE(request->hasHeader("Authorization"), authorization);
        if (authorization)
            QCOMPARE(request->header("Authorization"), kToken.toUtf8());
        QCOMPARE(overs[0].content, QByteArray("X"));
    }

    void emptySaveDirMeansEffects()
    {
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/e.mp3"), [](const SchoolRequest &) {
            return SchoolReply::text("effect", "audio/mpeg");
        }));
        QDownloadFile worker;
        // An empty save folder sends the file into effectsDir, as the path check below expects.
        worker.setSaveDir(QString());
        QVector<Over> overs;
        recordOvers(&worker, &overs, &worker);
        worker.addTask(m_school.url(QStringLiteral("/f/e.mp3")), QStringLiteral("e.mp3"));
        QTRY_COMPARE(overs.size(), 1);
        QCOMPARE(overs[0].path, effectsDir() + QStringLiteral("/e.mp3"));
        QCOMPARE(overs[0].content, QByteArray("effect"));
    }

    void emptyTextQueuesNothing_data()
    {
        QTest::addColumn<bool>("withUrl");
        QTest::addColumn<QString>("name");
        // Every row lacks something usable: a URL, a name, or a name with a file part. None of
        // them may queue a task.
        QTest::newRow("empty url") << false << "x.bin";
        QTest::newRow("empty name") << true << "";
        QTest::newRow("name of a parent step") << true << "..";
        QTest::newRow("name of a folder") << true << "a/";
    }
    void emptyTextQueuesNothing()
    {
        QFETCH(bool, withUrl);
        QFETCH(QString, name);
        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QSignalSpy overs(&worker, &QDownloadFile::SigDownloadOver);
        worker.addTask(withUrl ? m_school.url(QStringLiteral("/f/x.bin")) : QString(), name);
        // Checked right after the call and again once posted events are handled, so a start posted
        // for later would also be caught.
        QVERIFY(!worker.isRunning());
        // Nothing was started later either: what the call posted is handled.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(!worker.isRunning());
        QCOMPARE(overs.count(), 0);
        QVERIFY(m_school.requests().isEmpty());
        // The temporary folder still holds only the empty save folder.
        QVERIFY(entries(m_folder->path()) == QStringList{QStringLiteral("save")});
        QVERIFY(entries(m_saveDir).isEmpty());
    }

    // A failed download never takes the place of the file it would replace,
    // ends its task with one signal and lets the next task run.
    void replaceOrKeep_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QByteArray>("expected");
        // The failure column is an int, cast back to SchoolReply::Failure in the test.
        QTest::newRow("200 replaces") << 200 << int(SchoolReply::Failure::None) << QByteArray("new content");
        QTest::newRow("500 keeps") << 500 << int(SchoolReply::Failure::None) << QByteArray("old content");
        QTest::newRow("404 keeps") << 404 << int(SchoolReply::Failure::None) << QByteArray("old content");
        QTest::newRow("closed connection keeps") << 200 << int(SchoolReply::Failure::Close)
                                                 << QByteArray("old content");
        QTest::newRow("no reply keeps") << 200 << int(SchoolReply::Failure::Hang) << QByteArray("old content");
    }
    void replaceOrKeep()
    {
        QFETCH(int, status);
        QFETCH(int, failure);
        QFETCH(QByteArray, expected);
        SchoolReply reply = SchoolReply::text("new content", "application/octet-stream", status);
        reply.failure = static_cast<SchoolReply::Failure>(failure);
        // Every request to keep.bin gets a copy of the same reply.
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/keep.bin"), [reply](const SchoolRequest &) {
            return reply;
        }));
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/next.bin"), [](const SchoolRequest &) {
            return SchoolReply::text("next", "application/octet-stream");
        }));
        const QString keepPath = m_saveDir + QStringLiteral("/keep.bin");
        // The old file that a failed download must leave untouched.
        QVERIFY(writeAll(keepPath, "old content"));

        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QVector<Over> overs;
        recordOvers(&worker, &overs, &worker);
        worker.addTask(m_school.url(QStringLiteral("/f/keep.bin")), QStringLiteral("keep.bin"));
        worker.addTask(m_school.url(QStringLiteral("/f/next.bin")), QStringLiteral("next.bin"));

        // Two signals come even when the first task failed, and the second task still runs.
        QTRY_COMPARE_WITH_TIMEOUT(overs.size(), 2, 30000);
        QCOMPARE(overs[0].path, keepPath);
        QCOMPARE(overs[0].content, expected);
        QCOMPARE(overs[1].path, m_saveDir + QStringLiteral("/next.bin"));
        QCOMPARE(overs[1].content, QByteArray("next"));
        QTRY_VERIFY_WITH_TIMEOUT(!worker.isRunning(), 30000);
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(overs.size(), 2);
        QCOMPARE(readAll(keepPath), expected);
        // No temporary file is left behind either way.
        QCOMPARE(entries(m_saveDir), (QStringList{QStringLiteral("keep.bin"), QStringLiteral("next.bin")}));
    }

    // Names from a page never leave the save folder; they keep their last part.
    void hostileNames_data()
    {
        // Only the part after the last '/' or '\\' is kept, so parent steps and folders are
        // dropped. "<outside>" is replaced at run time by another temporary folder's absolute
        // path.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("parent step") << "../x" << "x";
        QTest::newRow("inner parent steps") << "a/../../x" << "x";
        QTest::newRow("backslash parent steps") << "a\\..\\..\\x" << "x";
        QTest::newRow("absolute") << "<outside>/x" << "x";
        QTest::newRow("folder part") << "sub/dir/x.png" << "x.png";
        // The kept part ".x" is a hidden name but still lands inside the save folder.
        QTest::newRow("dot file stays inside") << "../.x" << ".x";
    }
    void hostileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QTemporaryDir outside;
        // Data rows cannot know a runtime temporary path, so the placeholder is replaced here.
        name.replace(QStringLiteral("<outside>"), outside.path());
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/h.bin"), [](const SchoolRequest &) {
            return SchoolReply::text("H", "application/octet-stream");
        }));

        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QVector<Over> overs;
        recordOvers(&worker, &overs, &worker);
        worker.addTask(m_school.url(QStringLiteral("/f/h.bin")), name);
        QTRY_COMPARE(overs.size(), 1);
        QCOMPARE(overs[0].path, m_saveDir + QLatin1Char('/') + saved);
        QCOMPARE(entries(m_saveDir), QStringList{saved});
        QCOMPARE(entries(m_folder->path()), QStringList{QStringLiteral("save")});
        // Nothing was written next to the save folder or in the other temporary folder.
        QVERIFY(entries(outside.path()).isEmpty());
    }

    // The context names the file after the URL's own file name, without its query.
    void contextDownloadFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        // A name without an extension takes the URL file's suffix; a name with its own extension
        // keeps it.
        QTest::newRow("extension appended") << "/m/b.mp3" << "x" << "x.mp3";
        // The query is ignored, so "b.mp3?v=1.2&t=a.b" still gives ".mp3" rather than ".b".
        QTest::newRow("query left out") << "/m/b.mp3?v=1.2&t=a.b" << "x" << "x.mp3";
        QTest::newRow("no suffix") << "/m/noext" << "x" << "x";
        QTest::newRow("name with extension") << "/m/b.mp3" << "x.wav" << "x.wav";
        QTest::newRow("hostile name") << "/m/b.mp3" << "../../y" << "y";
    }
    void contextDownloadFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, saved);
        // The route echoes the request path, so the saved content shows which address was fetched.
        SchoolRoute route = SchoolRoute::custom(QStringLiteral("/m"), [](const SchoolRequest &request) {
            return SchoolReply::text(request.path.toUtf8(), "application/octet-stream");
        });
        route.prefix = true;
        m_school.setRoute(route);

        ServerContext *ctx = ServerContext::instance();
        // downloadFile creates the context's worker, and the recorder is attached only after the
        // call returns. The local receiver ends the recording when this function returns.
        ctx->downloadFile(m_school.url(path), name);
        QVERIFY(ctx->m_downloadFile);
        QVector<Over> overs;
        QObject receiver;
        recordOvers(ctx->m_downloadFile, &overs, &receiver);
        QTRY_COMPARE(overs.size(), 1);
        QCOMPARE(overs[0].path, effectsDir() + QLatin1Char('/') + saved);
        // The content is the URL's path without its query, since the route echoes request.path.
        QCOMPARE(overs[0].content, QUrl(m_school.url(path)).path().toUtf8());
        QCOMPARE(entries(effectsDir()), QStringList{saved});
    }

    // Log-out ends the worker at once, with a request outstanding and more
    // queued; nothing of it arrives later.
    void resetSessionStopsWorker()
    {
        // A reply that never comes. second.mp3 has no route at all, and the test checks it is
        // never requested.
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/m/hang.mp3"), [](const SchoolRequest &) {
            SchoolReply reply;
            reply.failure = SchoolReply::Failure::Hang;
            return reply;
        }));
        ServerContext *ctx = ServerContext::instance();
        ctx->downloadFile(m_school.url(QStringLiteral("/m/hang.mp3")), QStringLiteral("first"));
        ctx->downloadFile(m_school.url(QStringLiteral("/m/second.mp3")), QStringLiteral("second"));
        // Waits until the first request is outstanding, so the reset meets a request in flight.
        QVERIFY(m_school.waitForRequest(QStringLiteral("/m/hang.mp3")));
        QSignalSpy overs(ctx->m_downloadFile, &QDownloadFile::SigDownloadOver);

        QElapsedTimer timer;
        timer.start();
        ctx->resetSession();
        // The reset must return within 1 second even with the request hanging. On failure the
        // message prints the elapsed milliseconds.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!ctx->m_downloadFile);

        // The worker is gone and what it posted is handled; the wait guards
        // against a request or a file from a thread left running.
        QVERIFY(kavolo::test::flushPostedEvents());
        // Two seconds is longer than the 1500 ms transfer timeout, so a request left running would
        // have ended and shown up by now.
        QTest::qWait(2000);
        QCOMPARE(overs.count(), 0);
        QVERIFY(m_school.requests(QStringLiteral("/m/second.mp3")).isEmpty());
        QVERIFY(entries(effectsDir()).isEmpty());
    }

    // A reply to a request from before stop() must not be taken for the reply
    // of a task added afterwards.
    void stopDropsLateReply()
    {
        // The late reply comes 300 ms after its request and the fresh one 1200 ms after its own.
        // The late answer therefore arrives while the fresh task's request is still outstanding.
        SchoolReply late = SchoolReply::text("late", "application/octet-stream");
        late.delayMs = 300;
        SchoolReply fresh = SchoolReply::text("fresh", "application/octet-stream");
        fresh.delayMs = 1200;
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/late.bin"), [late](const SchoolRequest &) {
            return late;
        }));
        m_school.setRoute(SchoolRoute::custom(QStringLiteral("/f/fresh.bin"), [fresh](const SchoolRequest &) {
            return fresh;
        }));

        QDownloadFile worker;
        worker.setSaveDir(m_saveDir);
        QVector<Over> overs;
        recordOvers(&worker, &overs, &worker);
        worker.addTask(m_school.url(QStringLiteral("/f/late.bin")), QStringLiteral("a.bin"));
        QVERIFY(m_school.waitForRequest(QStringLiteral("/f/late.bin")));
        // stop() ends the worker at once, before the late reply has arrived.
        worker.stop();
        QVERIFY(!worker.isRunning());
        worker.addTask(m_school.url(QStringLiteral("/f/fresh.bin")), QStringLiteral("b.bin"));

        QTRY_COMPARE_WITH_TIMEOUT(overs.size(), 1, 30000);
        QCOMPARE(overs[0].path, m_saveDir + QStringLiteral("/b.bin"));
        QCOMPARE(overs[0].content, QByteArray("fresh"));
        // The late reply was answered before the fresh one; the worker ended
        // and what it sent arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!worker.isRunning(), 30000);
        QVERIFY(kavolo::test::flushPostedEvents());
        QCOMPARE(overs.size(), 1);
        // a.bin was never written, so the late content went nowhere.
        QCOMPARE(entries(m_saveDir), QStringList{QStringLiteral("b.bin")});
    }

private:
    // The host configured as the school's in initTestCase.
    SchoolServer m_school;
    // A second host outside the school's configuration.
    SchoolServer m_cdn;
    // Recreated by init for each function.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The "save" subfolder of m_folder that each worker is given.
    QString m_saveDir;
};

// QTEST_MAIN gives the tests an application object whose event loop the spies' waits and the QTRY
// macros spin.
QTEST_MAIN(TestDownloadFile)
#include "tst_downloadfile.moc"
