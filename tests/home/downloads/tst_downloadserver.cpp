/*
 * Drives the download queue against a local HTTP test server and checks what it reports and
 * writes. Each test queues records with addFile, usually calls loop() to start at once, then
 * watches the status messages from signalUpdateStatus, the files under a fresh per-test folder and
 * the requests the server recorded. init makes the folder, points ServerContext at it and builds a
 * new DownloadServer with a short stall limit; cleanup destroys it, so no transfer of one test
 * emits into the next. Files land at course/lesson/type/id-name; the tests read "2", "1", "3" and
 * "0" as queued, done, failed and absent or aborted.
 */
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "home/downloadserver.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::DownloadServer;
using zorv::ServerContext;

namespace {

// Short enough for a test, long enough for a loaded machine.
constexpr int kTestStallLimitMs = 1500;
// Default wait for a status. It is well above kTestStallLimitMs, so a transfer that stalls has
// time to be failed and reported within it.
constexpr int kDoneTimeoutMs = 10000;

// The type folder text that download-type "3" maps to (see typeFolders). material uses it by
// default, so its files land in <course>/<lesson>/作业/.
const QString kHomework = QStringLiteral("作业");

// Builds a record as the queue takes it. With the defaults, material("77", url) is stored at
// 5/12/作业/77-lesson.pdf; material("78", url, "6") is stored at 6/12/作业/78-lesson.pdf.
DownloadInfo material(const QString &id, const QString &url, const QString &course = QStringLiteral("5"),
                      const QString &lesson = QStringLiteral("12"), const QString &name = QStringLiteral("lesson.pdf"),
                      const QString &type = kHomework)
{
    DownloadInfo info;
    info.id = id;
    info.url = url;
    info.name = name;
    info.lessonId = lesson;
    info.courseId = course;
    info.typeText = type;
    return info;
}

// The exact text of one status message. Tests compare it as a string, so key order and spacing
// must match what the queue emits; the arguments follow the key order.
QString statusText(const QString &id, const QString &lesson, const QString &status, const QString &course)
{
    return QStringLiteral("{\"oper\":\"download-status\",\"id\":\"%1\",\"lesson_id\":\"%2\",\"status\":\"%3\","
                          "\"course_id\":\"%4\"}")
        .arg(id, lesson, status, course);
}

// Bytes that depend only on the index and the seed, so a stored file can be compared byte for byte
// with what was served. Example: seed 7 gives byte 0 = 7 and byte 1 = 38.
QByteArray bodyOf(int size, char seed)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 31 + seed) & 0xff);
    return body;
}

// A route that serves body at exactly this path as generic binary data.
SchoolRoute fileRoute(const QString &path, const QByteArray &body)
{
    SchoolRoute route;
    route.path = path;
    route.reply = SchoolReply::text(body, "application/octet-stream");
    return route;
}

// Every file and folder below `root`, relative, sorted.
QStringList tree(const QString &root)
{
    // Sorted so that two listings of the same folder compare equal whatever order the iterator
    // visits entries in; tests compare listings from before and after a call to prove nothing was
    // created.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// Names ending in ".part". The tests require none to be left after any outcome and look for one
// during a slow transfer.
QStringList partFiles(const QString &root)
{
    return tree(root).filter(QRegularExpression(QStringLiteral("\\.part$")));
}

// Receives what the desktop would open.
class OpenCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the desktop while this object is registered as the handler for "file"
    // URLs; no program is started for them.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Fixture members are rebuilt in init for each test function and each data row, except the server,
// which listens once for the whole run.
class TestDownloadServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storesServedBytes();
    void typeFolders_data();
    void typeFolders();
    void failures_data();
    void failures();
    void oneAtATimeAndRepeats();
    void abort_data();
    void abort();
    void downloadList();
    void defaultFolder_data();
    void defaultFolder();
    void openDownloadFile_data();
    void openDownloadFile();
    void hostileNames_data();
    void hostileNames();
    void progressInSlices();
    void makeDirPath_data();
    void makeDirPath();
    void pageMessages();

private:
    // The statuses the page got for `id`, in order.
    QStringList statusesOf(const QString &id) const;
    // Polls with the event loop running, so network replies and queue timers keep making progress
    // during the wait.
    bool waitForStatus(const QString &id, const QString &status, int timeoutMs = kDoneTimeoutMs);
    // m_dl ends in '/', so a relative path is appended without a separator.
    QString target(const QString &relative) const { return m_dl + relative; }

    // Listens once in initTestCase; init calls reset before each test.
    SchoolServer m_server;
    // A new folder per test; replacing the pointer in init drops the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dl;
    std::unique_ptr<DownloadServer> m_queue;
    // Every status message in arrival order. init clears it, and so do tests that only want the
    // messages after some point.
    QStringList m_messages;
};

void TestDownloadServer::initTestCase()
{
    // log.txt starts empty for the run; tests that read the log still begin at the size they
    // recorded, so earlier tests' lines are ignored.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    // Every route and request check depends on this server listening.
    QVERIFY(m_server.listen());
    // A token the material requests must never carry.
    ServerContext::instance()->m_loginStorage.user.user_access_token = QStringLiteral("user-token-7f3a");
}

void TestDownloadServer::init()
{
    // Routes and recorded requests start empty, so request counts belong to this test alone.
    m_server.reset();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_dl = m_root->filePath(QStringLiteral("dl")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_dl));
    // Set before the queue is built, so the new queue finds the download folder already in place.
    ServerContext::instance()->setDownloadPath(m_dl);
    m_messages.clear();
    // The short stall limit lets the "stall" and "hang" failures end within kDoneTimeoutMs.
    m_queue = std::make_unique<DownloadServer>(kTestStallLimitMs);
    // Connected before any addFile, because the first "2" is emitted inside addFile itself and
    // would otherwise be lost.
    connect(m_queue.get(), &DownloadServer::signalUpdateStatus, this,
            [this](const QString &json) { m_messages.append(json); });
}

void TestDownloadServer::cleanup()
{
    // The queue is destroyed before the next init replaces the folder and the message list.
    m_queue.reset();
}

// Each message is parsed again; a message for another id is skipped, and text that does not parse
// gives an empty object whose id matches no record with an id.
QStringList TestDownloadServer::statusesOf(const QString &id) const
{
    QStringList statuses;
    for (const QString &message : m_messages) {
        const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
        if (object.value(QStringLiteral("id")).toString() == id)
            statuses.append(object.value(QStringLiteral("status")).toString());
    }
    return statuses;
}

bool TestDownloadServer::waitForStatus(const QString &id, const QString &status, int timeoutMs)
{
    // statusesOf is recomputed on each poll, so a status that arrives during the wait is seen.
    return QTest::qWaitFor([&] { return statusesOf(id).contains(status); }, timeoutMs);
}

// A request is answered "2" at once and "1" once the served bytes are on
// disk; the GET goes out without the login token.
void TestDownloadServer::storesServedBytes()
{
    const QByteArray body = bodyOf(70000, 7);
    m_server.setRoute(fileRoute(QStringLiteral("/files/lesson.pdf"), body));
    const QJsonObject page{{"oper", "download-file"}, {"id", "77"}, {"lesson_id", "12"}, {"course_id", "5"},
                           {"name", "lesson.pdf"}, {"download-type", "3"},
                           {"download_url", m_server.url(QStringLiteral("/files/lesson.pdf"))}};

    m_queue->addFile(DownloadServer::recordFromPage(page));
    // No loop() call in this test: the "2" is already present when addFile returns, and the fetch
    // still ends within the wait that follows.
    QCOMPARE(m_messages, QStringList{statusText("77", "12", "2", "5")});

    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, kDoneTimeoutMs);
    QCOMPARE(m_messages.last(), statusText("77", "12", "1", "5"));
    QCOMPARE(kavolo::test::readFile(target(QStringLiteral("5/12/作业/77-lesson.pdf"))), body);
    // Only the finished file is left in the type folder, with no part file beside it.
    QCOMPARE(tree(m_dl + "5/12/作业"), QStringList{"77-lesson.pdf"});

    const QVector<SchoolRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, QStringLiteral("/files/lesson.pdf"));
    // The login token set in initTestCase must not reach the material server in any header.
    QVERIFY(!requests.first().hasHeader("Authorization"));
    QVERIFY(!requests.first().header("Cookie").contains("user-token"));
}

void TestDownloadServer::typeFolders_data()
{
    // A QJsonValue column, so string codes, a number and an absent key can all be tried.
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<QString>("file");

    QTest::newRow("0") << QJsonValue("0") << "12" << "5/12/学习资料/77-lesson.pdf";
    QTest::newRow("1") << QJsonValue("1") << "12" << "5/12/预习/77-lesson.pdf";
    QTest::newRow("2") << QJsonValue("2") << "12" << "5/12/复习/77-lesson.pdf";
    QTest::newRow("3") << QJsonValue("3") << "12" << "5/12/作业/77-lesson.pdf";
    // Only string codes map to folders; the number 1 falls into 其他 like an unknown code.
    QTest::newRow("1 as a number") << QJsonValue(1) << "12" << "5/12/其他/77-lesson.pdf";
    QTest::newRow("9") << QJsonValue("9") << "12" << "5/12/其他/77-lesson.pdf";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "12" << "5/12/其他/77-lesson.pdf";
    // An empty lesson id drops the lesson level from the path.
    QTest::newRow("empty lesson") << QJsonValue("3") << "" << "5/作业/77-lesson.pdf";
}

void TestDownloadServer::typeFolders()
{
    QFETCH(QJsonValue, type);
    QFETCH(QString, lesson);
    QFETCH(QString, file);

    // The body names the type, so a file stored under the wrong row's route would not compare
    // equal.
    const QByteArray body("material of type " + type.toVariant().toString().toUtf8());
    m_server.setRoute(fileRoute(QStringLiteral("/m"), body));
    QJsonObject page{{"id", "77"}, {"lesson_id", lesson}, {"course_id", "5"}, {"name", "lesson.pdf"},
                     {"download_url", m_server.url(QStringLiteral("/m"))}};
    // An Undefined value leaves the key out, so the "missing" row sends no download-type at all.
    if (!type.isUndefined())
        page.insert(QStringLiteral("download-type"), type);

    m_queue->addFile(DownloadServer::recordFromPage(page));
    // Starts processing now instead of waiting for the queue's own timer.
    m_queue->loop();
    QVERIFY(waitForStatus("77", "1"));
    QCOMPARE(kavolo::test::readFile(target(file)), body);
    // The type folder's name is UTF-8 on disk, whatever the locale.
    const QString typeFolder = QFileInfo(target(file)).absolutePath();
    // std::filesystem gives the raw bytes of each name in the lesson folder; the test looks for
    // the UTF-8 bytes of the type folder's name among them.
    std::vector<std::string> rawNames;
    for (const auto &entry : std::filesystem::directory_iterator(QFileInfo(typeFolder).absolutePath().toStdString()))
        rawNames.push_back(entry.path().filename().native());
    const std::string expected = QFileInfo(typeFolder).fileName().toUtf8().toStdString();
    QVERIFY(std::find(rawNames.begin(), rawNames.end(), expected) != rawNames.end());
}

void TestDownloadServer::failures_data()
{
    // kind picks the failure set up below; earlierCopy places a complete file at the target first;
    // requests is how many requests must reach /bad.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("earlierCopy");
    QTest::addColumn<int>("requests");

    QTest::newRow("404") << "404" << true << 1;
    QTest::newRow("500") << "500" << true << 1;
    QTest::newRow("redirect") << "302" << true << 1;
    // Nothing listens on the chosen port, so no request is recorded.
    QTest::newRow("refused connection") << "refused" << true << 0;
    QTest::newRow("dropped after half the body") << "dropped" << true << 1;
    QTest::newRow("stall mid-body") << "stall" << true << 1;
    QTest::newRow("no answer at all") << "hang" << true << 1;
    QTest::newRow("empty 200 body") << "empty" << true << 1;
    // The record fails before any request, and no earlier copy can be written at a path below a
    // file.
    QTest::newRow("unwritable folder") << "unwritable" << false << 0;
    QTest::newRow("target taken by a folder") << "folder" << false << 1;
    // file and ftp URLs are refused without a request and without a "2" first.
    QTest::newRow("file url") << "file" << true << 0;
    QTest::newRow("ftp url") << "ftp" << true << 0;
}

// Each failure gives "3", leaves no file and no part file, keeps an earlier
// complete copy byte for byte, and lets the next queued file start.
void TestDownloadServer::failures()
{
    QFETCH(QString, kind);
    QFETCH(bool, earlierCopy);
    QFETCH(int, requests);

    const QByteArray body = bodyOf(40000, 3);
    SchoolRoute route = fileRoute(QStringLiteral("/bad"), body);
    QString url = m_server.url(QStringLiteral("/bad"));
    if (kind == "404" || kind == "500" || kind == "302") {
        route.reply.status = kind.toInt();
        // The Location header is set for every error status, but only the 302 row uses it;
        // /elsewhere has no route, and the redirect must fail as a whole.
        route.reply.setHeader("Location", m_server.url(QStringLiteral("/elsewhere")).toUtf8());
    } else if (kind == "refused") {
        // A loopback port with no listener, so the connection is refused.
        url = QStringLiteral("http://127.0.0.1:%1/bad").arg(kavolo::test::freeLoopbackPort());
    } else if (kind == "dropped") {
        route.reply.dropAfterBodyBytes = body.size() / 2;
    } else if (kind == "stall") {
        // Half the body, then a 60-second pause, far beyond kTestStallLimitMs, so only the stall
        // limit can end the transfer.
        route.reply.sliceBytes = body.size() / 2;
        route.reply.sliceIntervalMs = 60000;
    } else if (kind == "hang") {
        route.reply.failure = SchoolReply::Failure::Hang;
    } else if (kind == "empty") {
        // An empty 200 reply counts as a failure, not as an empty file.
        route.reply.body.clear();
    } else if (kind == "unwritable") {
        // Root may write anywhere; a file where the course folder belongs stops it all the same.
        QVERIFY(kavolo::test::writeFile(target("5"), "not a folder"));
    } else if (kind == "folder") {
        // A folder already occupies the exact target path, so the fetched bytes have nowhere to
        // go.
        QVERIFY(QDir().mkpath(target("5/12/作业/77-lesson.pdf")));
    } else if (kind == "file") {
        url = QStringLiteral("file:///etc/hostname");
    } else if (kind == "ftp") {
        url = QStringLiteral("ftp://127.0.0.1:%1/bad").arg(m_server.port());
    }
    m_server.setRoute(route);
    // The second record fetches from here, proving the queue moves on after the failure.
    m_server.setRoute(fileRoute(QStringLiteral("/next"), "the next file"));

    const QString file = target("5/12/作业/77-lesson.pdf");
    const QByteArray earlier("an earlier complete copy");
    if (earlierCopy)
        QVERIFY(kavolo::test::writeFile(file, earlier));

    m_queue->addFile(material("77", url));
    // Course "6" puts this file outside folder 5, so the "unwritable" blocker at 5 does not stop
    // it.
    m_queue->addFile(material("78", m_server.url(QStringLiteral("/next")), QStringLiteral("6")));
    m_queue->loop();
    QVERIFY2(waitForStatus("77", "3"), qPrintable(m_messages.join('\n')));
    // These two kinds are refused before the record is queued, so no "2" precedes the "3".
    const bool refusedAtOnce = kind == "file" || kind == "ftp";
    QCOMPARE(statusesOf("77"), (refusedAtOnce ? QStringList{"3"} : QStringList{"2", "3"}));
    QVERIFY(waitForStatus("78", "1"));
    QCOMPARE(kavolo::test::readFile(target("6/12/作业/78-lesson.pdf")), QByteArray("the next file"));

    // Whatever was at the target stays as it was: the earlier copy, the blocking folder, or
    // nothing.
    if (earlierCopy)
        QCOMPARE(kavolo::test::readFile(file), earlier);
    else if (kind == "folder")
        QVERIFY(QFileInfo(file).isDir());
    else
        QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(partFiles(m_dl), QStringList());
    QCOMPARE(m_server.requests(QStringLiteral("/bad")).size(), requests);
    // A failed record is never reported done at any point, not only at the end.
    QCOMPARE(statusesOf("77").count("1"), 0);
}

// Files are fetched one at a time in request order; a repeat of the running
// or of a waiting record is answered "2" without a second GET; a file on
// disk is fetched again and replaced.
void TestDownloadServer::oneAtATimeAndRepeats()
{
    const QString folder = target("5/12/作业/");
    // Per request: the files of the folder when it arrived.
    auto seen = std::make_shared<QMap<QString, QStringList>>();
    // The route handler and the test both touch seen, so both lock this mutex; the shared pointers
    // keep both alive inside the handler's copy.
    auto seenMutex = std::make_shared<QMutex>();
    // With prefix set below, one handler answers /q/a, /q/b and /q/c and records what the folder
    // held when each request arrived.
    SchoolRoute route = SchoolRoute::custom(QStringLiteral("/q"), [=](const SchoolRequest &request) {
        {
            QMutexLocker lock(seenMutex.get());
            seen->insert(request.path, QDir(folder).entryList(QDir::Files, QDir::Name));
        }
        SchoolReply reply = SchoolReply::text("body of " + request.path.toUtf8(), "application/octet-stream");
        // The 300 ms delay keeps a running long enough for the repeats to be added while it is
        // still the running record.
        reply.delayMs = 300;
        return reply;
    });
    route.prefix = true;
    m_server.setRoute(route);

    const DownloadInfo a = material("1", m_server.url("/q/a"), "5", "12", "a.pdf");
    const DownloadInfo b = material("2", m_server.url("/q/b"), "5", "12", "b.pdf");
    const DownloadInfo c = material("3", m_server.url("/q/c"), "5", "12", "c.pdf");
    m_queue->addFile(a);
    m_queue->addFile(b);
    m_queue->addFile(c);
    // Waits until a's request arrives, so a is the running record and b is waiting when they are
    // added again.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requests("/q/a").size() == 1; }, kDoneTimeoutMs));
    m_queue->addFile(a); // running
    m_queue->addFile(b); // waiting
    QVERIFY(waitForStatus("3", "1"));

    // Each repeat adds another "2" but no GET: three records give three requests in all.
    QCOMPARE(statusesOf("1"), (QStringList{"2", "2", "1"}));
    QCOMPARE(statusesOf("2"), (QStringList{"2", "2", "1"}));
    QCOMPARE(statusesOf("3"), (QStringList{"2", "1"}));
    const QVector<SchoolRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).path, QStringLiteral("/q/a"));
    QCOMPARE(requests.at(1).path, QStringLiteral("/q/b"));
    QCOMPARE(requests.at(2).path, QStringLiteral("/q/c"));
    {
        QMutexLocker lock(seenMutex.get());
        // Each request found every earlier file already stored, which shows one fetch at a time in
        // request order.
        QCOMPARE(seen->value("/q/a").filter(".pdf"), QStringList());
        QCOMPARE(seen->value("/q/b").filter(".pdf"), QStringList{"1-a.pdf"});
        QCOMPARE(seen->value("/q/c").filter(".pdf"), (QStringList{"1-a.pdf", "2-b.pdf"}));
    }

    // Already on disk: fetched again, replaced.
    QVERIFY(kavolo::test::writeFile(folder + "1-a.pdf", "stale copy"));
    // Only the messages of the fresh fetch are compared below.
    m_messages.clear();
    m_queue->addFile(a);
    QVERIFY(waitForStatus("1", "1"));
    QCOMPARE(statusesOf("1"), (QStringList{"2", "1"}));
    QCOMPARE(kavolo::test::readFile(folder + "1-a.pdf"), QByteArray("body of /q/a"));
    // The existing file did not stop a second GET; its stale content was replaced.
    QCOMPARE(m_server.requests("/q/a").size(), 2);
}

void TestDownloadServer::abort_data()
{
    // abortId is the record to abort; answer is the exact reply expected; fetched lists the paths
    // that must each get one request.
    QTest::addColumn<QString>("abortId");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("fetched");

    // 76 is running (slow), 77 and 78 wait.
    QTest::newRow("running") << "76" << statusText("76", "12", "0", "5") << QStringList{"/slow", "/f77", "/f78"};
    // For a waiting or unknown record the reply carries an empty course_id, because the abort
    // request below has none; only the running record's reply carries "5".
    QTest::newRow("waiting") << "77" << statusText("77", "12", "0", "") << QStringList{"/slow", "/f78"};
    QTest::newRow("unknown") << "999" << statusText("999", "12", "0", "") << QStringList{"/slow", "/f77", "/f78"};
}

void TestDownloadServer::abort()
{
    QFETCH(QString, abortId);
    QFETCH(QString, answer);
    QFETCH(QStringList, fetched);

    const QByteArray slowBody = bodyOf(30000, 9);
    SchoolRoute slow = fileRoute("/slow", slowBody);
    // 30000 bytes in 2000-byte slices every 100 ms take about 1.5 s, so the abort arrives
    // mid-transfer while data keeps flowing inside the stall limit.
    slow.reply.sliceBytes = 2000;
    slow.reply.sliceIntervalMs = 100;
    m_server.setRoute(slow);
    m_server.setRoute(fileRoute("/f77", "seventy-seven"));
    m_server.setRoute(fileRoute("/f78", "seventy-eight"));

    m_queue->addFile(material("76", m_server.url("/slow"), "5", "12", "slow.pdf"));
    m_queue->addFile(material("77", m_server.url("/f77")));
    m_queue->addFile(material("78", m_server.url("/f78")));
    m_queue->loop();
    // Part of the slow body is on its way.
    QVERIFY(QTest::qWaitFor([&] { return !partFiles(m_dl).isEmpty() && QFileInfo(m_dl + partFiles(m_dl).first()).size() > 0; },
                            kDoneTimeoutMs));

    // From here on, m_messages holds only the abort's reply and later messages.
    m_messages.clear();
    // The abort request carries only id, lesson and name; course and type stay empty.
    DownloadInfo request;
    request.id = abortId;
    request.lessonId = QStringLiteral("12"); // the page's "lessonid"
    request.name = QStringLiteral("lesson.pdf");
    const QDateTime abortTime = QDateTime::currentDateTime();
    m_queue->abortFile(request);
    // The reply is one message, sent before abortFile returns.
    QCOMPARE(m_messages, QStringList{answer});

    // Record 78 is queued last, so its "1" shows the queue has run past every record before it.
    QVERIFY(waitForStatus("78", "1", 15000));
    if (abortId == "76") {
        const auto next = m_server.requests("/f77");
        QCOMPARE(next.size(), 1);
        // The next tick of the one-second loop starts it.
        const qint64 startedAfter = abortTime.msecsTo(next.first().time);
        // A next start within 2500 ms of the abort shows no wait for the slow body to finish.
        QVERIFY2(startedAfter < 2500, qPrintable(QString::number(startedAfter)));
        // The aborted running file is not stored.
        QVERIFY(!QFileInfo::exists(target("5/12/作业/76-slow.pdf")));
    } else {
        // When another record is aborted, the slow file still completes byte for byte.
        QCOMPARE(kavolo::test::readFile(target("5/12/作业/76-slow.pdf")), slowBody);
    }
    // After the proof (the last file's end was reported): guards against a
    // request on its way for a file fetched twice.
    QTest::qWait(300);
    // Each path gets exactly one request if listed in fetched and none otherwise; an aborted
    // waiting record is never requested.
    for (const QString &path : {QStringLiteral("/slow"), QStringLiteral("/f77"), QStringLiteral("/f78")})
        QCOMPARE(m_server.requests(path).size(), fetched.contains(path) ? 1 : 0);
    // After the abort, the aborted record gets no further status: no "3" follows the "0".
    QCOMPARE(statusesOf(abortId), QStringList{"0"});
    QCOMPARE(QFileInfo::exists(target("5/12/作业/77-lesson.pdf")), abortId != "77");
    // The aborted transfer's part file is removed too.
    QCOMPARE(partFiles(m_dl), QStringList());
}

// A list check answers per record, in request order, from the disk and the
// waiting list; each record is looked for in its own folder.
void TestDownloadServer::downloadList()
{
    // 30000 bytes in 1000-byte slices every 200 ms keep record 4 running for about six seconds,
    // across the whole list check.
    SchoolRoute slow = fileRoute("/slow", bodyOf(30000, 1));
    slow.reply.sliceBytes = 1000;
    slow.reply.sliceIntervalMs = 200;
    m_server.setRoute(slow);
    m_server.setRoute(fileRoute("/b", "b"));

    // Record 1 has no URL but is already on disk.
    QVERIFY(kavolo::test::writeFile(target("5/12/作业/1-a.pdf"), "a"));
    const DownloadInfo onDisk = material("1", "", "5", "12", "a.pdf");
    const DownloadInfo waiting = material("2", m_server.url("/b"), "5", "12", "b.pdf");
    const DownloadInfo neither = material("3", "", "5", "12", "c.pdf");
    const DownloadInfo running = material("4", m_server.url("/slow"), "5", "12", "d.pdf");
    m_queue->addFile(running);
    // Record 4 starts, so the waiting record added next queues behind it.
    m_queue->loop();
    m_queue->addFile(waiting);

    QSignalSpy lists(m_queue.get(), &DownloadServer::signalUpdateFileList);
    // The url is cleared and a reserved value is set, to show an asked record need not carry its
    // URL and that its other fields come back unchanged.
    DownloadInfo asked = waiting;
    asked.url.clear();
    asked.reserved = QStringLiteral("kept");
    // Expected answers: on disk "1", waiting "2", neither "0", and "0" for the running record as
    // well, which is neither stored nor waiting.
    m_queue->handleGetDownloadList({onDisk, asked, neither, running});
    QCOMPARE(lists.size(), 1);
    const auto answered = lists.takeFirst().first().value<QVector<DownloadInfo>>();
    QCOMPARE(answered.size(), 4);
    QCOMPARE(answered.at(1).typeText, kHomework);
    QCOMPARE(answered.at(1).reserved, QStringLiteral("kept"));
    // Exact text, so key order and the order of the list both count.
    QCOMPARE(DownloadServer::listJson(answered),
             QStringLiteral("{\"oper\":\"download-list\",\"list\":["
                            "{\"id\":\"1\",\"lesson_id\":\"12\",\"name\":\"a.pdf\",\"status\":\"1\",\"course_id\":\"5\"},"
                            "{\"id\":\"2\",\"lesson_id\":\"12\",\"name\":\"b.pdf\",\"status\":\"2\",\"course_id\":\"5\"},"
                            "{\"id\":\"3\",\"lesson_id\":\"12\",\"name\":\"c.pdf\",\"status\":\"0\",\"course_id\":\"5\"},"
                            "{\"id\":\"4\",\"lesson_id\":\"12\",\"name\":\"d.pdf\",\"status\":\"0\",\"course_id\":\"5\"}]}"));

    // An empty question still emits one signal, carrying an empty list.
    m_queue->handleGetDownloadList({});
    QCOMPARE(lists.size(), 1);
    QCOMPARE(DownloadServer::listJson(lists.takeFirst().first().value<QVector<DownloadInfo>>()),
             QStringLiteral("{\"oper\":\"download-list\",\"list\":[]}"));

    // Two types, two lessons: each in its own folder (not all in the first one's).
    QVERIFY(kavolo::test::writeFile(target("5/12/复习/6-r.pdf"), "r"));
    QVERIFY(kavolo::test::writeFile(target("5/13/作业/7-h.pdf"), "h"));
    // Record 6 is under another type and record 7 under another lesson; all three must be found as
    // "1".
    m_queue->handleGetDownloadList({onDisk, material("6", "", "5", "12", "r.pdf", QStringLiteral("复习")),
                                    material("7", "", "5", "13", "h.pdf")});
    const auto mixed = lists.takeFirst().first().value<QVector<DownloadInfo>>();
    QCOMPARE(mixed.size(), 3);
    for (const DownloadInfo &info : mixed)
        QCOMPARE(info.status, QStringLiteral("1"));
}

void TestDownloadServer::defaultFolder_data()
{
    // Both settings end in the default folder; the one-character row shows that such a value is
    // not used as the folder.
    QTest::addColumn<QString>("setting");
    QTest::newRow("empty") << "";
    QTest::newRow("one character") << "x";
}

void TestDownloadServer::defaultFolder()
{
    QFETCH(QString, setting);
    const QString before = QDir::currentPath();
    // The default folder is made below the current folder, so the test moves there first and
    // restores it before checking.
    QVERIFY(QDir::setCurrent(m_root->path()));
    ServerContext::instance()->setDownloadPath(setting);
    // An empty list check is enough to make the queue settle its download folder.
    m_queue->handleGetDownloadList({});
    const QString expected = QDir::currentPath() + QStringLiteral("/download/");
    QVERIFY(QDir::setCurrent(before));

    // Reads the settings file again from disk, so the value must have been written out, not only
    // held in memory.
    QSettings ini(ServerContext::instance()->m_settings->fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(zorv::SettingsKey::kDownloadPath).toString(), expected);
    QVERIFY(QFileInfo(expected).isDir());
}

void TestDownloadServer::openDownloadFile_data()
{
    QTest::addColumn<QJsonValue>("opType");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opener");  // a desktop handler takes "file" URLs
    QTest::addColumn<QString>("opened"); // "file", "folder" or "" (nothing)
    QTest::addColumn<QString>("reason"); // what the log says of a failed open

    QTest::newRow("op-type 1 opens the folder") << QJsonValue(1) << true << "lesson.pdf" << true << "folder" << "";
    QTest::newRow("op-type 0 opens the file") << QJsonValue(0) << true << "lesson.pdf" << true << "file" << "";
    // Only a JSON number 1 selects the folder; the text "1" counts as 0.
    QTest::newRow("op-type text 1 reads as 0") << QJsonValue("1") << true << "lesson.pdf" << true << "file" << "";
    QTest::newRow("op-type missing") << QJsonValue(QJsonValue::Undefined) << true << "lesson.pdf" << true << "file" << "";
    QTest::newRow("file missing") << QJsonValue(0) << false << "lesson.pdf" << true << ""
                                  << "not in the download folder";
    QTest::newRow("folder missing") << QJsonValue(1) << false << "lesson.pdf" << true << ""
                                    << "not in the download folder";
    // The name climbs out of the type folder, so nothing may be opened even though the file
    // exists.
    QTest::newRow("name leaves the folder") << QJsonValue(0) << true << "../../../../x" << true << ""
                                            << "the record's names leave the download folder";
    // A desktop without xdg-open (nor any other opener on PATH).
    QTest::newRow("no desktop opener") << QJsonValue(0) << true << "lesson.pdf" << false << ""
                                       << "no desktop opener: xdg-open (package xdg-utils) is not on PATH";
}

void TestDownloadServer::openDownloadFile()
{
    QFETCH(QJsonValue, opType);
    QFETCH(bool, present);
    QFETCH(QString, name);
    QFETCH(bool, opener);
    QFETCH(QString, opened);
    QFETCH(QString, reason);

    OpenCatcher catcher;
    // Registered for this row only; unsetUrlHandler below removes it in every row.
    if (opener)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // Without an opener, PATH holds none either.
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    // With PATH pointing at an empty folder, no opener program can be found either.
    if (!opener)
        qputenv("PATH", QFile::encodeName(emptyBin.path()));
    const QString folder = target("5/12/作业/");
    if (present)
        QVERIFY(kavolo::test::writeFile(folder + "77-lesson.pdf", "pdf"));
    // Only log lines written after this offset belong to this row.
    const qint64 logStart = QFileInfo(QStringLiteral("log.txt")).size();

    QJsonObject page{{"id", "77"}, {"name", name}, {"lesson_id", "12"}, {"course_id", "5"}, {"download-type", "3"}};
    if (!opType.isUndefined())
        page.insert(QStringLiteral("op-type"), opType);
    const bool ok = m_queue->openDownloadFile(DownloadServer::recordFromPage(page), DownloadServer::pageOpType(page));
    // Handler and PATH are restored before any check, so a failing comparison does not leave them
    // changed for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", path);

    QCOMPARE(ok, !opened.isEmpty());
    if (opened == "folder") {
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    } else if (opened == "file") {
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder + "77-lesson.pdf")});
    } else {
        QCOMPARE(catcher.urls, QList<QUrl>());
        // A failed open also tells the page that the record is absent.
        QCOMPARE(m_messages, QStringList{statusText("77", "12", "0", "5")});
    }
    if (!opened.isEmpty())
        QCOMPARE(m_messages, QStringList());
    // Flushed, so the log lines of this call are in log.txt before it is read.
    el::Loggers::flushAll();
    const QString log = QString::fromUtf8(kavolo::test::readFile(QStringLiteral("log.txt")).mid(int(logStart)));
    if (opened.isEmpty())
        QVERIFY2(log.contains(QStringLiteral("open failed: ")) && log.contains(reason), qPrintable(log));
    else
        QVERIFY2(!log.contains(QStringLiteral("open failed")), qPrintable(log));
}

void TestDownloadServer::hostileNames_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // Each row changes one field of an otherwise valid record to something that is not one plain
    // path component.
    QTest::newRow("name ../../evil") << "name" << "../../evil";
    QTest::newRow("name a/b") << "name" << "a/b";
    QTest::newRow("name with backslash") << "name" << "a\\b";
    QTest::newRow("name ..") << "name" << "..";
    QTest::newRow("name with a control character") << "name" << QStringLiteral("a\x01" "b");
    QTest::newRow("name with NUL") << "name" << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("id ../x") << "id" << "../x";
    QTest::newRow("course /etc") << "course" << "/etc";
    QTest::newRow("course .") << "course" << ".";
    QTest::newRow("lesson ..") << "lesson" << "..";
}

// A name that is not one path component fails the record: "3" for a
// download, "0" for a list check, with nothing requested or written.
void TestDownloadServer::hostileNames()
{
    QFETCH(QString, field);
    QFETCH(QString, value);

    m_server.setRoute(fileRoute("/evil", "evil bytes"));
    DownloadInfo info = material("77", m_server.url("/evil"));
    if (field == "name")
        info.name = value;
    else if (field == "id")
        info.id = value;
    else if (field == "course")
        info.courseId = value;
    else if (field == "lesson")
        info.lessonId = value;
    // A listing of the whole test root, so folders created on the way to an unsafe path also count
    // as writes.
    const QStringList before = tree(m_root->path());

    m_queue->addFile(info);
    m_queue->loop();
    // The entry was refused (its failure reported) instead of fetched.
    QTRY_COMPARE_WITH_TIMEOUT(statusesOf(info.id), QStringList{"3"}, 30000);
    // Posted events run once more, and the second check proves no later status followed the "3".
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(statusesOf(info.id), QStringList{"3"});
    QCOMPARE(m_server.requests().size(), 0);

    QSignalSpy lists(m_queue.get(), &DownloadServer::signalUpdateFileList);
    m_queue->handleGetDownloadList({info});
    // The list check answers "0" for the same record instead of looking up a path built from its
    // names.
    QCOMPARE(lists.first().first().value<QVector<DownloadInfo>>().first().status, QStringLiteral("0"));
    QCOMPARE(tree(m_root->path()), before);
}

// A large body arriving in slices: the log shows rising progress up to 1;
// until the end only a part file exists, then the whole file.
void TestDownloadServer::progressInSlices()
{
    // 4 MiB in 256 KiB slices every 60 ms: 16 slices over about a second, so the poll below sees
    // the transfer mid-way.
    const QByteArray body = bodyOf(4 * 1024 * 1024, 5);
    SchoolRoute route = fileRoute("/big", body);
    route.reply.sliceBytes = 256 * 1024;
    route.reply.sliceIntervalMs = 60;
    m_server.setRoute(route);
    const qint64 logStart = QFileInfo(QStringLiteral("log.txt")).size();
    const QString file = target("5/12/作业/77-big.bin");

    m_queue->addFile(material("77", m_server.url("/big"), "5", "12", "big.bin"));
    m_queue->loop();
    // sawPartOnly records a part file holding some but not all bytes; sawTargetEarly records the
    // final file appearing before "1".
    bool sawPartOnly = false;
    bool sawTargetEarly = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (statusesOf("77").contains("1"))
                return true;
            const QStringList parts = partFiles(m_dl);
            if (QFileInfo::exists(file))
                sawTargetEarly = true;
            if (parts.size() == 1) {
                const qint64 size = QFileInfo(m_dl + parts.first()).size();
                sawPartOnly = sawPartOnly || (size > 0 && size < body.size());
            }
            return false;
        },
        20000));
    QVERIFY(sawPartOnly);
    QVERIFY(!sawTargetEarly);
    QCOMPARE(kavolo::test::readFile(file), body);
    QCOMPARE(partFiles(m_dl), QStringList());

    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt")).mid(int(logStart));
    QList<double> fractions;
    // Captures each logged progress fraction, including forms with an exponent.
    const QRegularExpression progress(QStringLiteral("PROGRESS +([0-9.eE+-]+)"));
    auto it = progress.globalMatch(QString::fromUtf8(log));
    while (it.hasNext())
        fractions.append(it.next().captured(1).toDouble());
    // At least three values, never falling, starting below 1 and ending at exactly 1.
    QVERIFY2(fractions.size() >= 3, qPrintable(QString::number(fractions.size())));
    for (int i = 1; i < fractions.size(); ++i)
        QVERIFY(fractions.at(i) >= fractions.at(i - 1));
    QVERIFY(fractions.first() < 1.0);
    QCOMPARE(fractions.last(), 1.0);
    // Progress stays in the log; the page learns states only.
    for (const QString &message : qAsConst(m_messages))
        QVERIFY(!message.contains("PROGRESS"));
}

void TestDownloadServer::makeDirPath_data()
{
    // A leading "@" marks a path passed as written, relative to the current folder; an "@" alone
    // gives an empty path.
    QTest::addColumn<QString>("path"); // below the test's root unless it is relative
    QTest::addColumn<bool>("made");

    QTest::newRow("existing folder") << "dl/" << true;
    QTest::newRow("missing levels") << "dl/a/b/c/" << true;
    QTest::newRow("missing levels without a final slash") << "dl/d/e" << true;
    QTest::newRow("an ancestor is a file") << "blocker/x/y/" << false;
    QTest::newRow("relative, no ancestor before the path runs out") << "@nosuch/a/b/" << false;
    QTest::newRow("empty") << "@" << false;
}

void TestDownloadServer::makeDirPath()
{
    QFETCH(QString, path);
    QFETCH(bool, made);

    // A file at the root, so "blocker/x/y/" has a file where a folder must be.
    QVERIFY(kavolo::test::writeFile(m_root->filePath("blocker"), "file"));
    const QString before = QDir::currentPath();
    // Relative rows resolve against the test root, and the tree check covers whatever they would
    // create there.
    QVERIFY(QDir::setCurrent(m_root->path()));
    const QString full = path.startsWith('@') ? path.mid(1) : m_root->filePath(path);
    const QStringList treeBefore = tree(m_root->path());
    const QString result = DownloadServer::makeDirPath(full);
    const QStringList treeAfter = tree(m_root->path());
    QVERIFY(QDir::setCurrent(before));

    // On success the returned path is the argument unchanged; on failure it is empty and the tree
    // is unchanged, with no partial levels left behind.
    QCOMPARE(result, made ? full : QString());
    if (made)
        QVERIFY(QFileInfo(full).isDir());
    else
        QCOMPARE(treeAfter, treeBefore);
}

// The page's messages: unreadable text is an empty object; text fields are
// taken only from JSON strings; "op-type" only from a number.
void TestDownloadServer::pageMessages()
{
    // Text that is not JSON and a JSON array both give an empty object.
    QCOMPARE(DownloadServer::pageObject(QStringLiteral("not json")), QJsonObject());
    QCOMPARE(DownloadServer::pageObject(QStringLiteral("[1,2]")), QJsonObject());

    const QJsonObject page = DownloadServer::pageObject(
        QStringLiteral("{\"id\":77,\"lesson_id\":\"12\",\"course_id\":\"5\",\"name\":\"x.pdf\","
                       "\"download_url\":\"http://h/x\",\"download-type\":\"2\",\"op-type\":\"1\"}"));
    const DownloadInfo info = DownloadServer::recordFromPage(page);
    // The id is the number 77, not a string, so it is not taken.
    QCOMPARE(info.id, QString());
    QCOMPARE(info.lessonId, QStringLiteral("12"));
    QCOMPARE(info.courseId, QStringLiteral("5"));
    QCOMPARE(info.name, QStringLiteral("x.pdf"));
    QCOMPARE(info.url, QStringLiteral("http://h/x"));
    // download-type "2" maps to the 复习 folder.
    QCOMPARE(info.typeText, QStringLiteral("复习"));
    // The page's message does not set the status.
    QCOMPARE(info.status, QString());
    // The text "1" reads as 0; only the number 1 gives 1.
    QCOMPARE(DownloadServer::pageOpType(page), 0);
    QCOMPARE(DownloadServer::pageOpType(QJsonObject{{"op-type", 1}}), 1);

    // Texts are escaped, not pasted.
    DownloadInfo quoted = material("7\"}", "", "5", "1\\2");
    // The id holds a quote and a brace and the lesson a backslash; parsing statusJson's output
    // must give them back unchanged.
    quoted.status = QStringLiteral("1");
    const QJsonObject parsed = QJsonDocument::fromJson(DownloadServer::statusJson(quoted).toUtf8()).object();
    QCOMPARE(parsed.value("id").toString(), QStringLiteral("7\"}"));
    QCOMPARE(parsed.value("lesson_id").toString(), QStringLiteral("1\\2"));
    // Exactly five keys, so no injected text added a key.
    QCOMPARE(parsed.size(), 5);
}

// The moc include below is needed because the Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestDownloadServer)
#include "tst_downloadserver.moc"
