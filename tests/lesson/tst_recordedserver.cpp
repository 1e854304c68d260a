// The recorded-lesson frame's server side against the local school server: the
// heartbeat and its 401 rule, the finish report and the end panel, position
// ticks and re-opens, the player statuses, speed retries, the snapshot upload,
// answer sheets, a lesson chosen on the page, the next lesson and a second
// viewing, and the tokens kept out of the log. An engine double stands in
// where only the calls matter; the snapshot runs on a real clip.
#include "cefview/qcefwebview.h"
#include "classroom/questionframe.h"
#include "classroom/review.h"
#include "common/inheritedslider.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "fakeengine.h"
#include "home/homewidget.h"
#include "include/proinclude/player/player.h"
#include "lesson/recordplayerframe.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "recordedstage.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using kavolo::test::ModalCloser;
using kavolo::test::OssStandIn;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::RecordPlayerFrame;
using zorv::ServerContext;
using Stage = kavolo::test::RecordedStage;

namespace {

// Login token: it is expected in every Authorization header, and tokensStayOutOfLog checks that it
// never reaches log.txt.
const QString kToken = QStringLiteral("login-token-7f3c21");
// Lesson 9 is the lesson loadLesson puts in the shared context before each test. Lesson 12 is the
// one reached by a page pick or by the next-lesson button.
const QString kLessonId = QStringLiteral("9");
const QString kCourseId = QStringLiteral("7");
const QString kStudentCourseId = QStringLiteral("34");
// The student_lesson_token expected for lesson 9. After the change to lesson 12 the heartbeat
// carries "lesson-token-12", so the log check searches for the common prefix and catches both.
const QString kLessonToken = QStringLiteral("lesson-token-9");

// requestMarker counts requests on this path, and the heartbeat tests read their bodies here.
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");
// The line the frame logs once per finish reply it takes up (a refused reply logs a second
// line under the same function name, so the name alone would count it twice).
const QByteArray kFinishHandled = QByteArrayLiteral("-----handleNextLessInfo-----");
// The log text nextLesson waits for when no message box is expected. It is the only sign there
// that the lesson-info reply was taken up.
const QByteArray kLessonInfoHandled = QByteArrayLiteral("下一课次的请求结果");
const QString kFinishPath = QStringLiteral("/api/video/finishWatch");
const QString kLessonInfoPath = QStringLiteral("/api/video/lessonInfo");
const QString kTimeLinePath = QStringLiteral("/api/record/timeLineData");
const QString kOssSecretPath = QStringLiteral("/api/student/learn/course/task/getOssSecret");

// The storage credentials are handed both to OssStandIn and to the getOssSecret reply. The secret
// and the security token are later searched for in the log.
const QString kBucket = QStringLiteral("snap-bucket");
const QString kKeyId = QStringLiteral("STS.keyid42");
const QString kKeySecret = QStringLiteral("oss-secret-value-5d");
const QString kSecurityToken = QStringLiteral("CAIS-sectoken-77");

// One-line JSON, used for reply bodies that are fed straight into the frame's handlers or served
// as text.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Answers the finish report from a list of replies, the last one repeated.
struct FinishReplies
{
    // Locks the list so that takeFirst and value(0) in the route callback never interleave for two
    // finish requests.
    QMutex mutex;
    QVector<QJsonObject> replies;
    SchoolRoute route()
    {
        return SchoolRoute::custom(kFinishPath, [this](const SchoolRequest &) {
            QMutexLocker lock(&mutex);
            // For replies {500, 200}, the first request takes the 500 and leaves {200}. Every
            // later request gets that 200 through value(0) without removing it. An empty list
            // answers an empty object.
            const QJsonObject reply = replies.size() > 1 ? replies.takeFirst() : replies.value(0);
            return SchoolReply::json(reply);
        });
    }
};

// An empty nextLessonId stands for the last lesson of the course. finishReportAndEnd checks that
// btnPlayNext is then left hidden.
QJsonObject finishReply(int status, const QString &nextLessonId)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("next_lesson_id"), nextLessonId}}}};
}

// The titles a lesson change set (padded with two spaces); every resize of a
// shown frame sets the bare lesson name as well.
QStringList lessonTitles(const QSignalSpy &spy)
{
    // Only titles with a leading double space are kept. For example, "  第12讲 分数的认识  " counts,
    // while the bare name set on a resize is dropped.
    QStringList titles;
    for (const QList<QVariant> &arguments : spy) {
        const QString title = arguments.first().toString();
        if (title.startsWith(QLatin1String("  ")))
            titles << title;
    }
    return titles;
}

// Sends a heartbeat through the frame's request thread (as if playing) and
// waits until the server has it: a request the frame queued before it has
// gone out by then too.
bool requestMarker(const SchoolServer &server, Stage &stage, FakeEngine &engine)
{
    // Heartbeats already on the server are counted first, so the wait below ends only when this
    // marker, or something later, has arrived.
    const int before = server.requests(kHeartbeatPath).size();
    // The engine's paused flag is saved and put back, because handleHeartbeat posts nothing while
    // the engine is paused. The caller's own paused state is restored afterwards.
    const bool paused = engine.paused;
    engine.paused = false;
    stage.frame->handleHeartbeat();
    engine.paused = paused;
    // Returns false if the marker never arrives within SchoolServer::waitFor's default time.
    return server.waitFor([&] { return server.requests(kHeartbeatPath).size() > before; });
}

} // namespace

// Every slot runs after init, so each test starts from the default routes, no recorded requests,
// and lesson 9 in a reset context.
class TstRecordedServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void heartbeatByStatus_data();
    void heartbeatByStatus();
    void heartbeatUnauthorized();
    void finishReportAndEnd_data();
    void finishReportAndEnd();
    void tickGuards();
    void seekRelease_data();
    void seekRelease();
    void reopenAfterStop_data();
    void reopenAfterStop();
    void deviceMessages_data();
    void deviceMessages();
    void speedRetry_data();
    void speedRetry();
    void snapshotUpload();
    void answerSheetReply_data();
    void answerSheetReply();
    void answerSheetDialog();
    void selectLesson_data();
    void selectLesson();
    void nextLesson_data();
    void nextLesson();
    void playAgain();
    void overlaysTakeClicks();
    void tokensStayOutOfLog();

private:
    void loadLesson();
    // The absolute URL of a path on this server. It is compared with the URLs the engine double
    // was asked to open.
    QString url(const QString &path) const { return SchoolRecordedLesson::url(m_server.baseUrl(), path); }
    QStringList pageTexts() const;

    // One server serves the whole run. It is started once in initTestCase, and its routes are
    // rebuilt in init.
    SchoolServer m_server;
    QString m_programDir;
};

void TstRecordedServer::initTestCase()
{
    m_programDir = QCoreApplication::applicationDirPath();
    // The snapshot is written under this directory, in Snapshot/snapshot.png, which snapshotUpload
    // reads back.
    ServerContext::setProgramDir(m_programDir);
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QString error;
    // The recorded clips are served once for all tests. On failure, the helper's error text is
    // shown with the failed check.
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::RecordedMedia, &error), qPrintable(error));
}

void TstRecordedServer::init()
{
    // Routes are rebuilt from scratch so that a route one test replaced, such as the 401 heartbeat
    // or the refused credentials, cannot answer in the next test.
    m_server.clearRoutes();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    m_server.setRoute(SchoolRecordedLesson::lessonListPage());
    // Requests are cleared so that counts such as requests(kFinishPath).size() start at zero in
    // each test.
    m_server.clearRequests();
    kavolo::test::resetLessonContext();
    // Loaded after the context reset, so that each test starts with lesson 9 and student course
    // 34.
    loadLesson();
}

void TstRecordedServer::loadLesson()
{
    // The entity lives in the shared ServerContext, and the frame reads its lesson data from it
    // when building requests.
    zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(
        SchoolRecordedLesson::lessonInfoBody(SchoolRecordedLesson::lessonData(m_server.baseUrl(), kLessonId, kCourseId)));
    // Set after parsing, so heartbeats, finish reports and lesson-info queries carry
    // kStudentCourseId.
    lesson->student_course_id = kStudentCourseId;
}

QStringList TstRecordedServer::pageTexts() const
{
    // The bodies the page posted to the server's received path: the results the frame handed to
    // the page's script, as the server saw them.
    QStringList texts;
    for (const SchoolRequest &request : m_server.requests(SchoolRecordedLesson::receivedPath()))
        texts << QString::fromUtf8(request.body);
    return texts;
}

void TstRecordedServer::heartbeatByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("sends");
    // The status numbers are cast to zorvPlayerStatus in the test. Only the five in the next list
    // are expected to post a heartbeat.
    for (int status : {-1, 0, 1, 3, 4, 10, 11, 12, 15, 17, 18})
        QTest::addRow("status %d is silent", status) << status << false << false;
    for (int status : {2, 5, 13, 14, 16})
        QTest::addRow("status %d sends", status) << status << false << true;
    // Even in the Playing status, a paused engine must keep the heartbeat back.
    QTest::newRow("playing but the engine is paused") << int(PS_Playing) << true << false;
}

void TstRecordedServer::heartbeatByStatus()
{
    QFETCH(int, status);
    QFETCH(bool, paused);
    QFETCH(bool, sends);

    // Closes any message box that a status change opens, so the test does not block on it.
    ModalCloser modals;
    FakeEngine engine;
    engine.durationMs = 100000;
    // At 42900 ms the expected video_second is 42: the fraction is dropped, not rounded up.
    engine.positionMs = 42900;
    Stage stage(&engine);
    stage.build();
    // opened is emitted before the status under test is set.
    emit stage.player.opened();

    stage.player.handlePlayerStatusChange(static_cast<zorvPlayerStatus>(status));
    engine.paused = paused;
    // The log size is noted so that only lines written from here on are read below.
    const qint64 logStart = kavolo::test::logSize();
    // The two clock readings bracket the call, giving a window that batch_id must fall within.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    stage.frame->handleHeartbeat();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    // A heartbeat that surely goes out, with its own video second, follows;
    // requests may overtake each other on the way, so both are looked for.
    engine.paused = false;
    engine.positionMs = 7000;
    stage.player.handlePlayerStatusChange(PS_Opening);
    stage.frame->handleHeartbeat();
    // Filters heartbeats by video_second, so the 42 s request and the 7 s marker can be told apart
    // whatever order they arrive in.
    auto withSecond = [this](int second) {
        QVector<SchoolRequest> found;
        for (const SchoolRequest &request : m_server.requests(kHeartbeatPath)) {
            if (request.bodyJson().value(QStringLiteral("video_second")).toInt() == second)
                found << request;
        }
        return found;
    };
    // Waits up to 10 s for the marker and, when a send is expected, for the 42 s heartbeat too.
    QVERIFY(m_server.waitFor([&] { return !withSecond(7).isEmpty() && (!sends || !withSecond(42).isEmpty()); },
                             10000));
    // The frame decides on the spot: its log shows whether the first call
    // posted a heartbeat, so none of it can still be on the way.
    const QByteArray log = kavolo::test::logSince(logStart);
    // The entry line is counted 2 times when both calls posted and once when only the marker did.
    QCOMPARE(log.count(" 进入 handleHeartbeat。"), sends ? 2 : 1);
    QCOMPARE(log.contains("do not send heart beat;"), !sends);
    // Construction sent nothing: its status was still "stopped".
    const auto heartbeats = withSecond(42);
    // The total is the marker alone, or the marker plus the heartbeat under test.
    QCOMPARE(m_server.requests(kHeartbeatPath).size(), sends ? 2 : 1);
    QCOMPARE(heartbeats.size(), sends ? 1 : 0);
    if (!sends)
        return;

    const SchoolRequest &first = heartbeats.first();
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.header("Authorization"), kToken.toUtf8());
    const QJsonObject body = first.bodyJson();
    QStringList keys = body.keys();
    keys.sort();
    // Keys are sorted before comparing, since QJsonObject::keys order is not the order the fields
    // were written in.
    QCOMPARE(keys, (QStringList{"batch_id", "lesson_id", "student_course_id", "student_lesson_token",
                                "teaching_stage_type", "video_second"}));
    QCOMPARE(body.value(QStringLiteral("lesson_id")), QJsonValue(kLessonId));
    QCOMPARE(body.value(QStringLiteral("student_lesson_token")), QJsonValue(kLessonToken));
    QCOMPARE(body.value(QStringLiteral("student_course_id")), QJsonValue(kStudentCourseId));
    QCOMPARE(body.value(QStringLiteral("teaching_stage_type")), QJsonValue(QStringLiteral("major_first")));
    // video_second and batch_id must be JSON numbers, not strings.
    QVERIFY(body.value(QStringLiteral("video_second")).isDouble());
    QCOMPARE(body.value(QStringLiteral("video_second")).toDouble(), 42.0);
    QVERIFY(body.value(QStringLiteral("batch_id")).isDouble());
    const qint64 batch = static_cast<qint64>(body.value(QStringLiteral("batch_id")).toDouble());
    // batch_id is a Unix time in seconds. It must fall between the two clock readings, with 2 s of
    // leeway on each side.
    QVERIFY2(batch >= before - 2 && batch <= after + 2, qPrintable(QString::number(batch)));
}

void TstRecordedServer::heartbeatUnauthorized()
{
    // Every heartbeat from here on is answered with status_code 401.
    m_server.setRoute(SchoolRoute::json(kHeartbeatPath, QJsonObject{{QStringLiteral("status_code"), 401}}));
    zorv::HomeWidget *home = ServerContext::instance()->getHomeWidget();
    // Leaving the lesson shows up as the home widget's go-back signal.
    QSignalSpy goneHome(home, &zorv::HomeWidget::SigHandleGoback);
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.playing();

    // A failed heartbeat (the network's 400) is not a reason to leave.
    const int stopsBefore = engine.stops;
    // The reply handler is fed directly with a 400 body and 400 code, the way a network failure
    // arrives.
    frame->handlePostHeartbeat(QByteArrayLiteral("{\"status_code\":400,\"message\":\"网络异常\"}"), 400, 0);
    QCOMPARE(goneHome.count(), 0);
    QCOMPARE(engine.stops, stopsBefore);

    frame->handleHeartbeat();
    // The first real heartbeat gets the 401, and the frame must go home once within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(goneHome.count(), 1, 10000);
    QVERIFY(engine.stops > stopsBefore);
    // Leaving also stops the engine and hides the frame.
    QVERIFY(frame->isHidden());

    // Later replies find the lesson left already.
    const int stopsAfter = engine.stops;
    frame->handlePostHeartbeat(QByteArrayLiteral("{\"status_code\":401}"), 0, 0);
    frame->handlePostHeartbeat(QByteArrayLiteral("{\"status_code\":400}"), 400, 0);
    // What the replies queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(goneHome.count(), 1);
    // Neither a second 401 nor a 400 after leaving stops the engine again or signals home a second
    // time.
    QCOMPARE(engine.stops, stopsAfter);
}

void TstRecordedServer::finishReportAndEnd_data()
{
    QTest::addColumn<QString>("nextLessonId");
    QTest::newRow("with a next lesson") << QStringLiteral("12");
    QTest::newRow("last lesson of the course") << QString();
}

void TstRecordedServer::finishReportAndEnd()
{
    QFETCH(QString, nextLessonId);

    FinishReplies replies;
    // The first report is refused with 500 and the second is accepted, so the retry path is
    // exercised before the end panel.
    replies.replies = {finishReply(500, QString()), finishReply(200, nextLessonId)};
    m_server.setRoute(replies.route());
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    stage.playing();

    // On this 100000 ms media, positions up to 84999 ms post no finish report.
    for (qint64 ms : {50000, 84000, 84999})
        stage.tick(ms);
    // The marker heartbeat proves that any report queued by those ticks would have reached the
    // server already.
    QVERIFY(requestMarker(m_server, stage, engine));
    QVERIFY(m_server.requests(kFinishPath).isEmpty());

    // At 85000 ms the report goes out.
    stage.tick(85000);
    const auto first = m_server.waitForRequest(kFinishPath);
    QVERIFY(first);
    QCOMPARE(first->method, QByteArray("POST"));
    QCOMPARE(first->header("Authorization"), kToken.toUtf8());
    // The report body holds exactly these three fields. An extra field or a missing one fails the
    // compare.
    QCOMPARE(first->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), kLessonId},
                                             {QStringLiteral("student_lesson_token"), kLessonToken},
                                             {QStringLiteral("student_course_id"), kStudentCourseId}}));

    // The refused report goes out again at a later tick inside the window.
    qint64 ms = 85000;
    // Each poll advances the position by 100 ms until the retry arrives. The retry must come
    // before 98000 ms.
    QVERIFY(m_server.waitFor([&] {
        stage.tick(ms += 100);
        return m_server.requests(kFinishPath).size() >= 2;
    }, 10000));
    QVERIFY(ms < 98000);
    // The accepted report's reply has been read.
    QVERIFY(QTest::qWaitFor([&] { return kavolo::test::logSince(logStart).count(kFinishHandled) >= 2; }, 30000));
    // Ticks after acceptance, up to 98999 ms, send no third report and do not yet show the end
    // panel.
    for (qint64 later : {ms + 100, ms + 200, qint64(98999)})
        stage.tick(later);
    QVERIFY(requestMarker(m_server, stage, engine));
    QCOMPARE(m_server.requests(kFinishPath).size(), 2);
    QVERIFY(!stage.shown("replayWidget"));
    QVERIFY(stage.shown("videoContrl"));

    // At 99000 ms the end panel replaces the control bar. The next button is shown only when the
    // reply named a next lesson.
    stage.tick(99000);
    QVERIFY(stage.shown("replayWidget"));
    QVERIFY(!stage.shown("videoContrl"));
    QVERIFY(stage.shown("btnPlayAgain"));
    QCOMPARE(stage.shown("btnPlayNext"), !nextLessonId.isEmpty());
    // Counts the view updates the engine double recorded; at least one must have happened by the
    // end panel.
    QVERIFY(engine.viewUpdates > 0);

    // The end status after the end tick shows the panel no second time: the
    // bar shown again stays.
    stage.child<QWidget>("videoContrl")->show();
    // In full screen the lesson window is told as well.
    ServerContext::instance()->m_screenState = zorv::ScreenFull;
    QSignalSpy fullScreen(stage.frame, &RecordPlayerFrame::signalFullScreen);
    stage.player.handlePlayerStatusChange(PS_End);
    QCOMPARE(fullScreen.count(), 1);
    QVERIFY(stage.shown("videoContrl"));
    QVERIFY(stage.shown("replayWidget"));
    // The end status sends no further finish report.
    QCOMPARE(m_server.requests(kFinishPath).size(), 2);
}

void TstRecordedServer::tickGuards()
{
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    // The slider's value is compared in milliseconds, matching the tick positions.
    auto *slider = stage.child<QSlider>("seekControl");
    auto *time = stage.child<QLabel>("timeLabel");
    stage.playing();
    stage.tick(10000);
    QCOMPARE(slider->value(), 10000);
    const QString shownTime = time->text();

    auto unchanged = [&] { return slider->value() == 10000 && time->text() == shownTime; };
    // A tick at the same position, and a negative one, change neither the slider nor the time
    // text.
    stage.tick(10000);
    QVERIFY(unchanged());
    stage.tick(-5);
    QVERIFY(unchanged());
    // While paused, buffering or opening, a tick to 12000 ms is ignored. The status is named in
    // the failure message.
    for (zorvPlayerStatus status : {PS_Paused, PS_Buffering, PS_Opening, PS_BufferingMedia}) {
        stage.player.handlePlayerStatusChange(status);
        stage.tick(12000);
        QVERIFY2(unchanged(), qPrintable(QString::number(status)));
    }
    // PS_BufferedMedia lets ticks through again.
    stage.player.handlePlayerStatusChange(PS_BufferedMedia);
    stage.tick(12000);
    QCOMPARE(slider->value(), 12000);

    // A re-open at 60 s: the old media's ticks up to there do not count until
    // the new one opened and passed the target.
    // The media failed: its open is over, so the jump opens it anew.
    engine.playing = false;
    stage.player.handlePlayerStatusChange(PS_InvalidMedia);
    frame->SeekPosPlay(60000);
    stage.player.handlePlayerStatusChange(PS_Playing);
    QCOMPARE(engine.startPositions.last(), qint64(60000));
    QCOMPARE(slider->value(), 60000);
    // Before the reopened media reaches the 60000 ms target, ticks at or below it (30000, 60000)
    // are held back. 61000 moves the slider even before opened(), but 59000 after it is still held
    // back.
    stage.tick(30000);
    QCOMPARE(slider->value(), 60000);
    stage.tick(60000);
    QCOMPARE(slider->value(), 60000);
    stage.tick(61000);
    QCOMPARE(slider->value(), 61000);
    stage.tick(59000);
    QCOMPARE(slider->value(), 61000);
    // After opened(), 60000 is still not past the target. 62000 is, and from then on ticks count
    // in either direction, so 20000 shows.
    emit stage.player.opened();
    stage.tick(60000);
    QCOMPARE(slider->value(), 61000);
    stage.tick(62000);
    QCOMPARE(slider->value(), 62000);
    stage.tick(20000);
    QCOMPARE(slider->value(), 20000);
}

void TstRecordedServer::seekRelease_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("fromStart");
    QTest::newRow("jump to 30 s") << 30000 << false;
    QTest::newRow("back to the start") << 0 << true;
}

void TstRecordedServer::seekRelease()
{
    QFETCH(int, value);
    QFETCH(bool, fromStart);

    FakeEngine engine;
    engine.durationMs = 100000;
    // A seek result of 0 lets the seek count as done.
    engine.seekResult = 0;
    Stage stage(&engine);
    stage.build();
    stage.playing();
    stage.tick(50000);
    auto *slider = stage.child<QSlider>("seekControl");
    // Dragging holds the ticks back until the release.
    emit slider->sliderMoved(value);
    QVERIFY(stage.player.m_ignorePosition);
    slider->setValue(value);
    const int opensBefore = engine.opens.size();
    // The release clears the hold, records the value as the seek target, and marks the target as
    // not yet reached.
    emit slider->sliderReleased();

    QVERIFY(!stage.player.m_ignorePosition);
    QCOMPARE(stage.player.m_seekTarget, qint64(value));
    QCOMPARE(stage.player.m_targetReached, 0);
    QCOMPARE(slider->value(), value);
    // A release at 0 reopens the media from the start without seeking. Any other value seeks once,
    // to exactly that value, with no reopen.
    if (fromStart) {
        QVERIFY(engine.seeks.isEmpty());
        QCOMPARE(engine.opens.size(), opensBefore + 1);
        QCOMPARE(engine.startPositions.last(), qint64(0));
    } else {
        QCOMPARE(engine.seeks, QVector<qint64>{value});
        QCOMPARE(engine.opens.size(), opensBefore);
    }
}

void TstRecordedServer::reopenAfterStop_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("reopenAt");
    // A reopenAt of -1 means no reopen is expected; the test returns early in that case.
    QTest::newRow("stop 20 s before the end") << qint64(120000) << qint64(100000) << int(PS_Stopped) << qint64(70000);
    QTest::newRow("stop 70 s before the end") << qint64(120000) << qint64(50000) << int(PS_Stopped) << qint64(50000);
    // On 120000 ms media, a stop at 100000 reopens at 70000 and one at 50000 reopens at 50000. On
    // 20000 ms media, a stop at 15000 reopens at 0.
    QTest::newRow("short media never before 0") << qint64(20000) << qint64(15000) << int(PS_Stopped) << qint64(0);
    QTest::newRow("end of media 20 s early") << qint64(120000) << qint64(100000) << int(PS_EndOfMedia)
                                             << qint64(70000);
    // At 119500 ms, half a second before the end, nothing is reopened.
    QTest::newRow("stop in the last second") << qint64(120000) << qint64(119500) << int(PS_Stopped) << qint64(-1);
}

void TstRecordedServer::reopenAfterStop()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, position);
    QFETCH(int, status);
    QFETCH(qint64, reopenAt);

    ModalCloser modals;
    FakeEngine engine;
    engine.durationMs = duration;
    Stage stage(&engine);
    stage.build();
    stage.playing();
    stage.tick(position);
    const int opensBefore = engine.opens.size();

    stage.player.handlePlayerStatusChange(static_cast<zorvPlayerStatus>(status));
    if (reopenAt < 0) {
        QCOMPARE(engine.opens.size(), opensBefore);
        return;
    }
    // Exactly one reopen, of the HD clip, at the expected position, with the loading indicator
    // shown.
    QCOMPARE(engine.opens.size(), opensBefore + 1);
    QCOMPARE(engine.opens.last(), url(SchoolRecordedLesson::hdPath()));
    QCOMPARE(engine.startPositions.last(), reopenAt);
    QVERIFY(stage.shown("videoLoading"));
}

void TstRecordedServer::deviceMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("audio device") << int(PS_AudioDeviceError) << QStringLiteral("声音设备打开失败,请检查。");
    QTest::newRow("video output") << int(PS_VideoRenderError) << QStringLiteral("视频设备打开失败,请检查。");
}

void TstRecordedServer::deviceMessages()
{
    QFETCH(int, status);
    QFETCH(QString, text);

    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    stage.build();
    stage.playing();
    // The closer is created after playing starts, so only the device status opens a box here.
    ModalCloser modals;
    // Reports that come while the message is open are handled, not blocked.
    modals.during = [&stage] {
        stage.player.handlePlayerStatusChange(PS_BufferingMedia);
        emit stage.player.buffing(0.5);
    };
    stage.player.handlePlayerStatusChange(static_cast<zorvPlayerStatus>(status));
    // Exactly one box, whose text contains the device message for the row.
    QCOMPARE(modals.texts.size(), 1);
    QVERIFY2(modals.texts.first().contains(text), qPrintable(modals.texts.first()));
    // The loading indicator is shown after the box closes.
    QVERIFY(stage.shown("videoLoading"));
}

void TstRecordedServer::speedRetry_data()
{
    QTest::addColumn<QVector<int>>("answers");
    QTest::addColumn<QVector<double>>("speeds");
    QTest::addColumn<QString>("buttonText");
    // Each answer is the engine's result for one speed request: -1 refuses and 0 accepts. Two
    // refusals of 1.5 end in a request for 1.0, and the button then reads "1.0".
    QTest::newRow("refused twice: back to 1.0") << QVector<int>{-1, -1} << QVector<double>{1.5, 1.5, 1.0}
                                                << QStringLiteral("1.0");
    QTest::newRow("accepted on the second ask") << QVector<int>{-1, 0} << QVector<double>{1.5, 1.5}
                                                << QStringLiteral("1.5x");
    QTest::newRow("accepted at once") << QVector<int>{0} << QVector<double>{1.5} << QStringLiteral("1.5x");
}

void TstRecordedServer::speedRetry()
{
    QFETCH(QVector<int>, answers);
    QFETCH(QVector<double>, speeds);
    QFETCH(QString, buttonText);

    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    stage.build();
    // Speed calls made while the stage was built are dropped. The answers are handed out in order
    // to the following requests.
    engine.speeds.clear();
    engine.speedResults = answers;
    stage.child<QRadioButton>("speed1_5")->click();
    // The speed is chosen before the Playing status. The requests compared are those recorded once
    // that status is handled.
    stage.player.handlePlayerStatusChange(PS_Playing);
    QCOMPARE(engine.speeds, speeds);
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), buttonText);
}

void TstRecordedServer::snapshotUpload()
{
    OssStandIn storage(kBucket, kKeyId, kKeySecret, kSecurityToken);
    m_server.setRoute(storage.route());
    const QJsonObject credentials{
        {QStringLiteral("status_code"), 200},
        {QStringLiteral("message"), QStringLiteral("成功")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("endpoint"), m_server.baseUrl()},
                     {QStringLiteral("bucket"), kBucket},
                     {QStringLiteral("path"), QStringLiteral("snapshot")},
                     {QStringLiteral("Credentials"),
                      QJsonObject{{QStringLiteral("AccessKeyId"), kKeyId},
                                  {QStringLiteral("AccessKeySecret"), kKeySecret},
                                  {QStringLiteral("Expiration"), QStringLiteral("2030-01-01T00:00:00Z")},
                                  {QStringLiteral("SecurityToken"), kSecurityToken}}}}}};
    m_server.setRoute(SchoolRoute::json(kOssSecretPath, credentials));
    const QString file = QDir(m_programDir).filePath(QStringLiteral("Snapshot/snapshot.png"));
    // The old picture is removed so that a file left from an earlier run cannot pass the checks.
    QFile::remove(file);

    // Without an engine double the stage plays the real clip, and the snapshot comes from it.
    Stage stage;
    stage.build();
    auto *page = stage.frame->findChild<QCefWebView *>();
    QVERIFY(page);
    // Watched from before the page can load.
    QStringList loadedPages;
    // Connected before the host is shown, so the page's first load cannot finish unseen.
    connect(page, &QCefWebView::loadFinished, this, [&] { loadedPages << page->pageUrl().path(); });
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    auto *slider = stage.child<QSlider>("seekControl");
    // Waits until the real clip has played at least 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 2000, 20000);
    // The page must be there, its script read, to receive the result.
    QVERIFY(m_server.waitForRequest(QStringLiteral("/watch-video/lesson-list/9"), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(loadedPages.contains(QStringLiteral("/watch-video/lesson-list/9")), 30000);
    auto *note = stage.child<QPushButton>("NoteBtn");
    // Disabled here so the checks below can see that the snapshot's result enables it again.
    note->setEnabled(false);

    // The playing position is read before and after the emit, giving a window for the reported
    // time. The picture file is read right after the emit returns.
    const qint64 before = stage.player.m_curPlayer->position() / 1000;
    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    const qint64 after = stage.player.m_curPlayer->position() / 1000;

    const QImage picture(file, "PNG");
    QVERIFY2(!picture.isNull(), qPrintable(file));
    // The engine's picture of the 640x360 clip (its rows may be padded).
    QCOMPARE(picture.width(), 640);
    QVERIFY(picture.height() >= 360);
    // The HD clip has a red band over its top.
    const QColor top = picture.pixelColor(320, 10);
    // A strongly red pixel near the top center shows the picture came from the HD clip.
    QVERIFY2(top.red() > 150 && top.green() < 100 && top.blue() < 100, qPrintable(top.name()));

    const auto secret = m_server.waitForRequest(kOssSecretPath);
    QVERIFY(secret);
    // The credentials are fetched with GET, no query, and the login token.
    QCOMPARE(secret->method, QByteArray("GET"));
    QVERIFY(secret->urlQuery().isEmpty());
    QCOMPARE(secret->header("Authorization"), kToken.toUtf8());

    QVERIFY(m_server.waitFor([this] { return !pageTexts().isEmpty(); }, 15000));
    // Exactly one object is stored, holding the same bytes as the file on disk.
    QTRY_COMPARE(storage.objects().size(), 1);
    QCOMPARE(storage.objects().first().body, kavolo::test::readFile(file));
    const QJsonObject result = QJsonDocument::fromJson(pageTexts().first().toUtf8()).object();
    // The result sent to the page has exactly four keys. Its time must fall between the two
    // position readings, and its URL must name the stored object's key.
    QCOMPARE(result.keys().size(), 4);
    QCOMPARE(result.value(QStringLiteral("oper")), QJsonValue(QStringLiteral("screenshot")));
    QCOMPARE(result.value(QStringLiteral("succeed")), QJsonValue(true));
    const qint64 second = static_cast<qint64>(result.value(QStringLiteral("time")).toDouble());
    QVERIFY2(second >= before && second <= after, qPrintable(QString::number(second)));
    const QString fileUrl = result.value(QStringLiteral("file_url")).toString();
    QVERIFY2(fileUrl.contains(storage.objects().first().key), qPrintable(fileUrl));
    QVERIFY(note->isEnabled());

    // Credentials refused without a message: the page learns of the failure.
    m_server.clearRequests();
    // The credentials are now refused with 500 and no message.
    m_server.setRoute(SchoolRoute::json(kOssSecretPath, QJsonObject{{QStringLiteral("status_code"), 500}}, 500));
    note->setEnabled(false);
    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    QVERIFY(m_server.waitFor([this] { return !pageTexts().isEmpty(); }, 15000));
    // The failure result holds succeed false, time 0 and an empty file URL. No second object is
    // stored, and the note button is enabled again.
    QCOMPARE(QJsonDocument::fromJson(pageTexts().first().toUtf8()).object(),
             (QJsonObject{{QStringLiteral("oper"), QStringLiteral("screenshot")},
                          {QStringLiteral("succeed"), false},
                          {QStringLiteral("time"), 0},
                          {QStringLiteral("file_url"), QString()}}));
    QVERIFY(note->isEnabled());
    QCOMPARE(storage.objects().size(), 1);

    // The logger is flushed so the file holds every line written so far. Neither the secret nor
    // the security token may appear in it.
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    QVERIFY(!log.contains(kKeySecret.toUtf8()));
    QVERIFY(!log.contains(kSecurityToken.toUtf8()));
}

void TstRecordedServer::answerSheetReply_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("sheet found") << 200;
    QTest::newRow("no sheet") << 404;
}

void TstRecordedServer::answerSheetReply()
{
    QFETCH(int, status);

    FakeEngine engine;
    engine.durationMs = 100000;
    // The engine is playing so that a sheet has something to pause.
    engine.playing = true;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.playing();
    QSignalSpy questions(frame, &RecordPlayerFrame::signalShowQuestion);

    const QJsonObject sheet{{QStringLiteral("id"), 55},
                            {QStringLiteral("question_title"), QStringLiteral("3/4 和 2/3 哪个大？")},
                            {QStringLiteral("question_type"), QStringLiteral("1")},
                            {QStringLiteral("answer_time"), QStringLiteral("30")},
                            {QStringLiteral("options"),
                             QJsonArray{QJsonObject{{QStringLiteral("option"), QStringLiteral("A")}},
                                        QJsonObject{{QStringLiteral("option"), QStringLiteral("B")}}}}};
    const QJsonObject reply{{QStringLiteral("status_code"), status},
                            {QStringLiteral("message"), QStringLiteral("ok")},
                            {QStringLiteral("data"), sheet}};
    // The reply is fed straight into the event handler. Only status 200 counts as a sheet.
    frame->handleRecEventData(compact(reply), 0, 0);

    auto *playPause = stage.child<QPushButton>("playAndPauseBtn");
    // A 404 reply leaves playback running, the button unchecked and no question signal.
    if (status != 200) {
        QCOMPARE(questions.count(), 0);
        QVERIFY(!engine.paused);
        QVERIFY(!playPause->isChecked());
        return;
    }
    // A sheet pauses the engine, checks the play button and emits signalShowQuestion once, with
    // the sheet as a QJsonValue.
    QVERIFY(engine.paused);
    QVERIFY(playPause->isChecked());
    QCOMPARE(questions.count(), 1);
    const QJsonObject shown = questions.first().first().value<QJsonValue>().toObject();
    // The id is sent as the number 55, so it is compared through toVariant as text.
    QCOMPARE(shown.value(QStringLiteral("id")).toVariant().toString(), QStringLiteral("55"));
    QCOMPARE(shown.value(QStringLiteral("question_title")).toString(), QStringLiteral("3/4 和 2/3 哪个大？"));

    // An empty reply is no sheet.
    frame->handleRecEventData(QByteArray(), 400, 0);
    QCOMPARE(questions.count(), 1);
}

void TstRecordedServer::answerSheetDialog()
{
    FakeEngine engine;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    ModalCloser modals;
    const QJsonObject sheet{{QStringLiteral("id"), 3},
                            {QStringLiteral("question_type"), QStringLiteral("1")},
                            {QStringLiteral("answer_time"), QStringLiteral("30")}};
    // handleAnswerSheet returns true, and the only modal it opens is a QuestionFrame, as recorded
    // by the closer's class names.
    QVERIFY(frame->handleAnswerSheet(QJsonValue(sheet)));
    QCOMPARE(modals.classes, QStringList{QStringLiteral("zorv::QuestionFrame")});
}

void TstRecordedServer::selectLesson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<QString>("studentCourseId");
    // The page's message is JSON naming the lesson and course. Text that is not JSON still sends a
    // lesson-info request, with empty lesson_id and student_course_id.
    QTest::newRow("lesson 12") << QStringLiteral(R"({"oper":"select-lesson","lesson_id":"12","student_course_id":"34"})")
                               << QStringLiteral("12") << QStringLiteral("34");
    QTest::newRow("not JSON") << QStringLiteral("select 12") << QString() << QString();
}

void TstRecordedServer::selectLesson()
{
    QFETCH(QString, text);
    QFETCH(QString, lessonId);
    QFETCH(QString, studentCourseId);

    // The lesson-info route answers lesson 12 whatever the query asks, so both rows end in the
    // same lesson.
    m_server.setRoute(SchoolRecordedLesson::lessonInfo(m_server.baseUrl(), QStringLiteral("12"), kCourseId));
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.playing();
    // The speed is set to 1.5 so the test can see it reset to 1.0x when a lesson is chosen.
    stage.child<QRadioButton>("speed1_5")->click();
    auto *marks = frame->findChild<InheritedSlider *>(QStringLiteral("seekControl"));
    QVERIFY(marks);
    PlayBackStc mark;
    mark.videoMillisecond = 30000;
    // A playback mark at 30000 ms must be cleared by the lesson change.
    marks->setPlayBackList({mark});
    QSignalSpy titles(frame, &RecordPlayerFrame::SigSetTitleText);
    // The first lesson's time-line request is waited for before clearing, so it cannot be taken
    // for the new lesson's.
    QVERIFY(m_server.waitForRequest(kTimeLinePath));
    m_server.clearRequests();
    const int opensBefore = engine.opens.size();

    emit zorv::JsMessageListenerImpl::instance()->signalSelectLesson(text);
    // The speed button is checked right after the emit returns, before any server reply.
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.0x"));
    const auto request = m_server.waitForRequest(kLessonInfoPath);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    const QUrlQuery query = request->urlQuery();
    // Fully decoded query items, in this exact order, with the lesson token of the current lesson.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<QPair<QString, QString>>{{"device_type", "desktop"},
                                             {"lesson_id", lessonId},
                                             {"student_course_id", studentCourseId},
                                             {"student_lesson_token", kLessonToken}}));

    // The reply is lesson 12 in both cases.
    QTRY_COMPARE_WITH_TIMEOUT(titles.count(), 1, 10000);
    QCOMPARE(titles.first().first().toString(), QStringLiteral("  第12讲 分数的认识  "));
    // After the title, the marks are empty, the HD clip is reopened once, and the time line is
    // asked for lesson 12.
    QVERIFY(marks->playBackList().isEmpty());
    QCOMPARE(engine.opens.size(), opensBefore + 1);
    QCOMPARE(engine.opens.last(), url(SchoolRecordedLesson::hdPath()));
    const auto timeLine = m_server.waitForRequest(kTimeLinePath);
    QVERIFY(timeLine);
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("lesson_id")), QStringLiteral("12"));
}

void TstRecordedServer::nextLesson_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("plays");

    QJsonObject data = SchoolRecordedLesson::lessonData(QStringLiteral("http://127.0.0.1"), QStringLiteral("12"), kCourseId);
    // The row checks that a lesson_video_status of "3" shows a message while the lesson still
    // plays.
    data.insert(QStringLiteral("lesson_video_status"), QStringLiteral("3"));
    QTest::newRow("live not started") << SchoolRecordedLesson::lessonInfoBody(data)
                                      << QStringLiteral("直播还未开始,不能进入直播间.") << true;
    QTest::newRow("server error without message") << QJsonObject{{QStringLiteral("status_code"), 500}}
                                                  << QStringLiteral("获取课程信息失败") << false;
    QTest::newRow("server error with message")
        << QJsonObject{{QStringLiteral("status_code"), 500}, {QStringLiteral("message"), QStringLiteral("课次不存在")}}
        << QStringLiteral("课次不存在") << false;
    // A 401 shows no box and plays nothing.
    QTest::newRow("login expired") << QJsonObject{{QStringLiteral("status_code"), 401}} << QString() << false;
}

void TstRecordedServer::nextLesson()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);
    QFETCH(bool, plays);

    FinishReplies replies;
    // Every finish report is answered with next lesson 12, so the end panel offers the next
    // button.
    replies.replies = {finishReply(200, QStringLiteral("12"))};
    m_server.setRoute(replies.route());
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.host->show();
    stage.playing();
    // At 99500 ms on 100000 ms media the end panel is due.
    stage.tick(99500);
    QTRY_VERIFY_WITH_TIMEOUT(stage.shown("btnPlayNext"), 10000);
    auto *page = frame->findChild<QCefWebView *>();
    // The current lesson's time-line request is awaited before requests are cleared below, so it
    // cannot look like one from lesson 12.
    QVERIFY(m_server.waitForRequest(kTimeLinePath));

    // The reply's play URLs point at this server.
    QString body = QString::fromUtf8(compact(reply));
    // Every occurrence of the placeholder host is replaced with this server's base URL.
    body.replace(QStringLiteral("http://127.0.0.1/"), m_server.baseUrl() + QLatin1Char('/'));
    m_server.setRoute(SchoolRoute::custom(kLessonInfoPath, [body](const SchoolRequest &) {
        return SchoolReply::text(body.toUtf8(), "application/json");
    }));
    m_server.clearRequests();
    QSignalSpy titles(frame, &RecordPlayerFrame::SigSetTitleText);
    const int opensBefore = engine.opens.size();
    ModalCloser modals;
    const qint64 logStart = kavolo::test::logSize();

    // The click hides the end panel and shows the bar at once, before any reply. The request asks
    // for lesson 12 with the current course and lesson token.
    stage.child<QPushButton>("btnPlayNext")->click();
    QVERIFY(!stage.shown("replayWidget"));
    QVERIFY(stage.shown("videoContrl"));
    const auto request = m_server.waitForRequest(kLessonInfoPath);
    QVERIFY(request);
    const QUrlQuery query = request->urlQuery();
    QCOMPARE(query.queryItemValue(QStringLiteral("lesson_id")), QStringLiteral("12"));
    QCOMPARE(query.queryItemValue(QStringLiteral("student_course_id")), kStudentCourseId);
    QCOMPARE(query.queryItemValue(QStringLiteral("student_lesson_token")), kLessonToken);

    // Without an expected message, the log line is the only sign that the reply was handled.
    if (message.isEmpty()) {
        // The reply has been handled (a box would have opened inside).
        QVERIFY(kavolo::test::waitForLog(logStart, kLessonInfoHandled));
        QVERIFY(modals.texts.isEmpty());
    } else {
        // With a message, exactly one box must show it within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(modals.texts.size(), 1, 10000);
        QVERIFY2(modals.texts.first().contains(message), qPrintable(modals.texts.first()));
    }
    if (!plays) {
        // A reply that does not play leaves the engine unopened and sets no padded title.
        QCOMPARE(engine.opens.size(), opensBefore);
        QVERIFY(lessonTitles(titles).isEmpty());
        return;
    }
    // The lesson still plays, under its title, with its page; its time line
    // is not asked for.
    QTRY_COMPARE(lessonTitles(titles).size(), 1);
    QCOMPARE(lessonTitles(titles).first(), QStringLiteral("  第12讲 分数的认识  "));
    QCOMPARE(engine.opens.size(), opensBefore + 1);
    // The page must move to lesson 12's list within 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(page->pageUrl().toString(), m_server.baseUrl() + QStringLiteral("/watch-video/lesson-list/12"),
                              20000);
    // The lesson change ran to its end (title, page); guards against a time
    // line request it sent that is still on its way.
    QTest::qWait(300);
    QVERIFY(m_server.requests(kTimeLinePath).isEmpty());

    // A later lesson-info reply (a lesson picked on the page) is the next
    // lesson's again until the page picks one.
    m_server.clearRequests();
    stage.child<QPushButton>("btnPlayNext")->click();
    stage.player.handlePlayerStatusChange(PS_Playing);
    // After a second click and a Playing status, the marker heartbeat has arrived and no
    // lesson-info request was recorded since the clear.
    QVERIFY(requestMarker(m_server, stage, engine));
    QVERIFY(m_server.requests(kLessonInfoPath).isEmpty());
}

void TstRecordedServer::playAgain()
{
    FinishReplies replies;
    // An accepted report without a next lesson: the panel offers play-again only.
    replies.replies = {finishReply(200, QString())};
    m_server.setRoute(replies.route());
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    stage.build();
    stage.playing();
    // A tick at 90000 ms sends the report. At 99600 the panel shows without the next button.
    stage.tick(90000);
    QVERIFY(m_server.waitForRequest(kFinishPath));
    stage.tick(99600);
    QVERIFY(stage.shown("replayWidget"));
    QVERIFY(!stage.shown("btnPlayNext"));

    const int opensBefore = engine.opens.size();
    // Play-again reopens the HD clip at 0 and hides the panel. The stream button's play_url names
    // the HD clip.
    stage.child<QPushButton>("btnPlayAgain")->click();
    QVERIFY(!stage.shown("replayWidget"));
    QVERIFY(stage.shown("videoContrl"));
    QCOMPARE(engine.opens.size(), opensBefore + 1);
    QCOMPARE(engine.opens.last(), url(SchoolRecordedLesson::hdPath()));
    QCOMPARE(engine.startPositions.last(), qint64(0));
    QCOMPARE(stage.child<QPushButton>("streamControlBtn")->property("play_url").toString(),
             url(SchoolRecordedLesson::hdPath()));

    // The second run reports its end again and shows the panel again.
    stage.player.handlePlayerStatusChange(PS_Playing);
    // In the second run, ticks at 1000 and then 88000 ms send a second finish report, and 99500
    // shows the panel again.
    stage.tick(1000);
    stage.tick(88000);
    QTRY_COMPARE(m_server.requests(kFinishPath).size(), 2);
    stage.tick(99500);
    QVERIFY(stage.shown("replayWidget"));
}

// The buttons over the picture (notes, the right column's toggle, play
// again at the end) answer a person's click at their screen points, with
// the right column shown and folded.
void TstRecordedServer::overlaysTakeClicks()
{
    // The client's look, as the pupil sees the frame, for this test only.
    qApp->setStyleSheet(kavolo::test::clientStyleSheet());
    // The guard clears the style sheet even when a check returns early, so the look does not reach
    // other tests.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    FinishReplies replies;
    replies.replies = {finishReply(200, QString())};
    m_server.setRoute(replies.route());
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    // The host is placed at the origin so the buttons' screen points lie on the screen.
    stage.host->move(0, 0);
    stage.host->show();
    RecordPlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.playing();
    stage.tick(30000);
    QSignalSpy column(frame, &RecordPlayerFrame::HideRightCtrl);
    auto *note = stage.child<QPushButton>("NoteBtn");
    auto *toggle = stage.child<QPushButton>("BtnCtlRight");
    auto *rightColumn = stage.child<QWidget>("rightWidget");
    // Once the layout has settled so that the button is what lies at its
    // point, the pointer on it and a click there.
    const auto clickOnScreen = [](QWidget *target) {
        // Returns false if the pointer never rests on the target or the click at its screen point
        // fails.
        return QTest::qWaitFor([target] { return kavolo::test::pointerOnto(target); })
               && kavolo::test::clickAtScreenPoint(target);
    };
    const auto under = [](QWidget *target) {
        // Names the widget found at the target's center, for the failure message.
        return kavolo::test::nameAtScreenPoint(target->mapToGlobal(target->rect().center())).toUtf8();
    };

    // A note takes a snapshot, which asks for the storage credentials.
    QVERIFY2(clickOnScreen(note), under(note).constData());
    // A note click asks for the storage credentials once.
    QTRY_COMPARE(m_server.requests(kOssSecretPath).size(), 1);
    const bool shown = !rightColumn->isHidden();
    // The toggle emits HideRightCtrl once with the new state and flips the column's visibility.
    QVERIFY2(clickOnScreen(toggle), under(toggle).constData());
    QCOMPARE(column.size(), 1);
    QCOMPARE(rightColumn->isHidden(), shown);
    QCOMPARE(column.first().first().toBool(), !shown);
    // The page's note-over message enables the note button again, so it can take the second click.
    emit zorv::JsMessageListenerImpl::instance()->signalNoteOver(QStringLiteral("done"));
    QTRY_VERIFY(note->isEnabled());
    QVERIFY2(clickOnScreen(note), under(note).constData());
    QTRY_COMPARE(m_server.requests(kOssSecretPath).size(), 2);
    QVERIFY2(clickOnScreen(toggle), under(toggle).constData());
    QCOMPARE(column.size(), 2);
    QCOMPARE(rightColumn->isHidden(), !shown);
    // Saves a picture of the host to look at after the run.
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("recordedoverlays")));

    stage.tick(90000);
    QVERIFY(m_server.waitForRequest(kFinishPath));
    stage.tick(99600);
    QVERIFY(stage.shown("replayWidget"));
    const int opensBefore = engine.opens.size();
    auto *again = stage.child<QPushButton>("btnPlayAgain");
    // The play-again button, clicked at its screen point, must also reopen the media and hide the
    // panel.
    QVERIFY2(clickOnScreen(again), under(again).constData());
    QVERIFY(!stage.shown("replayWidget"));
    QCOMPARE(engine.opens.size(), opensBefore + 1);
}

void TstRecordedServer::tokensStayOutOfLog()
{
    el::Loggers::flushAll();
    // The log's size after a flush marks where this test's lines begin.
    const qint64 start = QFileInfo(QStringLiteral("log.txt")).size();

    FinishReplies replies;
    replies.replies = {finishReply(200, QStringLiteral("12"))};
    m_server.setRoute(replies.route());
    // Lesson 12's info is served so the next lesson gets its own lesson token.
    m_server.setRoute(SchoolRecordedLesson::lessonInfo(m_server.baseUrl(), QStringLiteral("12"), kCourseId));
    FakeEngine engine;
    engine.durationMs = 100000;
    engine.positionMs = 30000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.playing();
    // The first heartbeat, at 30000 ms, carries lesson 9's token.
    frame->handleHeartbeat();
    QVERIFY(m_server.waitForRequest(kHeartbeatPath));
    stage.tick(99500);
    QTRY_VERIFY_WITH_TIMEOUT(stage.shown("btnPlayNext"), 10000);
    QSignalSpy titles(frame, &RecordPlayerFrame::SigSetTitleText);
    stage.child<QPushButton>("btnPlayNext")->click();
    QTRY_COMPARE_WITH_TIMEOUT(titles.count(), 1, 10000);
    stage.player.handlePlayerStatusChange(PS_Playing);
    frame->handleHeartbeat();
    QTRY_COMPARE(m_server.requests(kHeartbeatPath).size(), 2);
    // After the change, the heartbeat carries lesson 12's token.
    QCOMPARE(m_server.requests(kHeartbeatPath).last().bodyJson().value(QStringLiteral("student_lesson_token")),
             QJsonValue(QStringLiteral("lesson-token-12")));

    el::Loggers::flushAll();
    QFile file(QStringLiteral("log.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    file.seek(start);
    const QByteArray log = file.readAll();
    // The token getters log their call, but neither the login token nor any lesson token value
    // appears after the starting offset.
    QVERIFY(log.contains("GetToken : "));
    QVERIFY(log.contains("getStudentLessonToken:"));
    QVERIFY(!log.contains(kToken.toUtf8()));
    QVERIFY(!log.contains("lesson-token-"));
}

int main(int argc, char *argv[])
{
    // The lesson list page is a WebEngine view, which shares GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The helper runs the test class's slots with the command-line arguments and returns their
    // result as the exit code.
    return kavolo::test::execPageViewTest<TstRecordedServer>(argc, argv);
}

#include "tst_recordedserver.moc"
