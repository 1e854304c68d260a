// The recorded-lesson frame's time line against the local school server: the
// markers read from the time-line reply, the event requests fired by the
// position ticks, the review check and when its reply opens the review, notes,
// the class-test pause, the red-packet slot, the right column with the
// full-screen switch, the resize rules and the markers on the slider with the
// hover picture. An engine double stands in for the media.
#include "cefview/qcefwebview.h"
#include "common/inheritedslider.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "fakeengine.h"
#include "lesson/frame/qpublicplayer.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "recordedstage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using kavolo::test::ModalCloser;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::RecordPlayerFrame;
using zorv::ServerContext;
using Stage = kavolo::test::RecordedStage;

namespace {

// Login token the lesson context is started with. Every event request and review check must carry
// it unchanged in the Authorization header.
const QString kToken = QStringLiteral("login-token-5e1d");
// Lesson 9 goes out as text in the event query but must be the JSON number 9 in the review check
// body.
const QString kLessonId = QStringLiteral("9");
const QString kCourseId = QStringLiteral("7");
// Written over the lesson info after it is parsed, so both request kinds expect "34" whatever the
// lesson body holds.
const QString kStudentCourseId = QStringLiteral("34");
// Expected as student_lesson_token in both the event query and the review check body.
const QString kLessonToken = QStringLiteral("lesson-token-9");

const QString kTimeLinePath = QStringLiteral("/api/record/timeLineData");
const QString kEventPath = QStringLiteral("/api/record/eventData");
const QString kReviewPath = QStringLiteral("/api/video/checkIsShowComment");
// Taken from the configuration helper so it matches the address the frame really posts heartbeats
// to. requestMarker counts requests on this path to tell when the request thread has drained.
const QString kHeartbeatPath = kavolo::test::SchoolConf::path(QStringLiteral("Heartbeat"));
// Log text that shows a review reply has been read. Tests count it after a log offset taken before
// building.
const QByteArray kReviewHandled = QByteArrayLiteral("RecordPlayerFrame::handleCheckReview");
// Log text that shows a time-line reply has been read. It lets a test wait for the reply without
// any visible change.
const QByteArray kTimeLineHandled = QByteArrayLiteral("RecordPlayerFrame::SltResThread");
// Storage-credential address for note snapshots. The notes test makes it answer 500.
const QString kOssSecretPath = QStringLiteral("/api/student/learn/course/task/getOssSecret");
const QString kLessonInfoPath = QStringLiteral("/api/video/lessonInfo");

// With 100000 ms, 85 % is 85000 ms, so a tick at 86000 is past it. 99000 is exactly 1000 ms before
// the end and 99500 is 500 ms before it.
constexpr qint64 kDurationMs = 100000;
// Long enough for a request that was going to come to have come.
constexpr int kQuietMs = 500;

// One-line JSON. It serves as reply text handed straight to the frame's handlers and as a
// time-line row.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Only the type stays numeric. markerTypes shows the frame turns the text "77" into the qint64
// object id 77.
QJsonObject timeLineEvent(int type, qint64 ms, const QString &objectId)
{
    // The server writes the numbers as text.
    return QJsonObject{{QStringLiteral("event_type"), type},
                       {QStringLiteral("video_millisecond"), QString::number(ms)},
                       {QStringLiteral("event_object_id"), objectId}};
}

// A status other than 200 in the body, as in timeLine({}, 500), builds a refusal the frame must
// ignore for markers.
QJsonObject timeLine(const QJsonArray &events, int status = 200)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), events}};
}

// An answer card at 5 s and an H5 courseware event at 6 s.
QJsonObject standardTimeLine()
{
    // Only the type-2 event is drawn and fires. The type-5 one at 6000 never produces a request,
    // so every event request in eventFiring names type 2, object 77.
    return timeLine(QJsonArray{timeLineEvent(2, 5000, QStringLiteral("77")), timeLineEvent(5, 6000, QStringLiteral("78"))});
}

// is_show is text, "1" offers the review. Any status other than 200 swaps in an error message, and
// the refused row relies on that.
QJsonObject reviewAnswer(const QString &isShow, int status = 200)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), status == 200 ? QStringLiteral("ok") : QStringLiteral("评价服务异常")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_show"), isShow}}}};
}

// One step of a playing lesson: a tick at `ms`, or (release) the slider let go there.
struct Step
{
    // Position in milliseconds, used either as a tick or as the slider value on release.
    qint64 ms = 0;
    // True sets the slider to ms and emits sliderReleased instead of ticking, like a drag let go.
    bool release = false;
    // Written to the context's play speed before the step runs, so it holds for that step's tick
    // or release.
    double speed = 1.0;
};

QString stepsText(const QVector<Step> &steps)
{
    QStringList parts;
    for (const Step &step : steps)
        parts << QStringLiteral("%1%2@%3").arg(step.release ? QStringLiteral("R") : QString()).arg(step.ms).arg(step.speed);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Lets QVector<Step> be a QTest data column in eventFiring_data.
Q_DECLARE_METATYPE(QVector<Step>)

class TstRecordedTimeline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void eventFiring_data();
    void eventFiring();
    void markerTypes();
    void timeLineRefused_data();
    void timeLineRefused();
    void reviewCheckRequest();
    void reviewReply_data();
    void reviewReply();
    void reviewReplyWhileReviewOpen();
    void notes();
    void rightPanel_data();
    void rightPanel();
    void fullScreen_data();
    void fullScreen();
    void resizeRules_data();
    void resizeRules();
    void markersAndHover();
    void zeroDuration();
    void lessonChangeClearsSlider();
    void minTestAndRedPacket();

private:
    void loadLesson();
    // Builds the frame over `engine` in a shown host, playing, with the
    // standard time line read.
    void buildPlaying(Stage &stage, FakeEngine &engine);
    // Every event request the server has recorded since its last clearRequests, in arrival order.
    QVector<SchoolRequest> eventRequests() const { return m_server.requests(kEventPath); }
    // Sends a heartbeat through the frame's request thread (as if playing)
    // and waits until the server has it: a request the frame queued before it
    // has gone out by then too.
    bool requestMarker(Stage &stage, FakeEngine &engine);
    // Bodies the lesson page posted back to the server, oldest first. The notes test reads the
    // page's messages from these.
    QStringList pageTexts() const;

    // One local server for the whole suite. It starts once in initTestCase and its routes and
    // recorded requests are reset before each test.
    SchoolServer m_server;
    QString m_programDir;
};

// Runs once. The program directory is set before the lesson context starts, and the recorded media
// is served from the same server every test uses.
void TstRecordedTimeline::initTestCase()
{
    m_programDir = QCoreApplication::applicationDirPath();
    ServerContext::setProgramDir(m_programDir);
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QString error;
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::RecordedMedia, &error), qPrintable(error));
}

// Rebuilds the server state before each test so routes changed by one test do not leak into the
// next.
void TstRecordedTimeline::init()
{
    m_server.clearRoutes();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    m_server.setRoute(SchoolRecordedLesson::lessonListPage());
    m_server.setRoute(SchoolRoute::json(kTimeLinePath, standardTimeLine()));
    // No answer sheet behind the events: the lesson plays on.
    m_server.setRoute(SchoolRoute::json(kEventPath, QJsonObject{{QStringLiteral("status_code"), 404}}, 404));
    // The default review reply does not offer the review, so only tests that change this route can
    // see a review box.
    m_server.setRoute(SchoolRoute::json(kReviewPath, reviewAnswer(QStringLiteral("0"))));
    // Cleared after the routes are set, so counts in each test start from zero.
    m_server.clearRequests();

    ServerContext *context = ServerContext::instance();
    // Copied afresh each time. reviewCheckRequest removes the review address from it, and this
    // gives later tests the address back.
    context->m_confJson = m_server.confJson();
    kavolo::test::resetLessonContext();
    // Runs after the context reset, so every test starts with lesson 9 of course 7 loaded.
    loadLesson();
}

void TstRecordedTimeline::loadLesson()
{
    zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(
        SchoolRecordedLesson::lessonInfoBody(SchoolRecordedLesson::lessonData(m_server.baseUrl(), kLessonId, kCourseId)));
    // Set after parsing so the value is 34 whatever the parsed lesson body said.
    lesson->student_course_id = kStudentCourseId;
}

QStringList TstRecordedTimeline::pageTexts() const
{
    QStringList texts;
    // Collects, in the order received, the messages the page reported on its received path.
    for (const SchoolRequest &request : m_server.requests(SchoolRecordedLesson::receivedPath()))
        texts << QString::fromUtf8(request.body);
    return texts;
}

void TstRecordedTimeline::buildPlaying(Stage &stage, FakeEngine &engine)
{
    // Set before build, so the frame knows the length from its construction. The slider markers
    // and the 85 % check depend on it.
    engine.durationMs = kDurationMs;
    stage.build();
    stage.host->show();
    // Waits for the host to be exposed before playing, so sizes and painting are real when the
    // test starts.
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.playing();
    // The answer card is on the slider once the time line has come.
    auto *slider = stage.child<InheritedSlider>("seekControl");
    // Exactly one entry: of the standard time line only the answer card is drawn. The 15 s timeout
    // covers the time-line reply.
    QTRY_COMPARE_WITH_TIMEOUT(slider->playBackList().size(), 1, 15000);
}

bool TstRecordedTimeline::requestMarker(Stage &stage, FakeEngine &engine)
{
    // Heartbeats are counted before sending, so a heartbeat left over from the test itself cannot
    // satisfy the wait.
    const int before = m_server.requests(kHeartbeatPath).size();
    const bool paused = engine.paused;
    // Forced to playing for the heartbeat, then restored, so the caller's paused state is the same
    // after the call.
    engine.paused = false;
    stage.frame->handleHeartbeat();
    engine.paused = paused;
    // Requests go out in the order the frame queued them. Once this heartbeat is seen, any event
    // or review request queued earlier is already recorded.
    return m_server.waitFor([&] { return m_server.requests(kHeartbeatPath).size() > before; });
}

void TstRecordedTimeline::eventFiring_data()
{
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("fired");

    // Ticks 4900 then 5100 cross 5000 once. Later ticks up to 7000 must not repeat the request.
    QTest::newRow("passing the marker fires it once")
        << QVector<Step>{{4900}, {5100}, {5600}, {6100}, {7000}} << 1;
    // Landing exactly on 5000 counts as reaching it.
    QTest::newRow("a tick on the marker fires it") << QVector<Step>{{4000}, {5000}} << 1;
    // 4999 ms is one millisecond short, so nothing is sent.
    QTest::newRow("a tick before it fires nothing") << QVector<Step>{{4000}, {4999}} << 0;
    // Releasing the slider at 4000, behind the marker, lets it fire a second time when 5100 is
    // ticked.
    QTest::newRow("back behind it: fired again")
        << QVector<Step>{{4900}, {5100}, {4000, true}, {4200}, {5100}} << 2;
    // A release at 8000 after the marker fired adds nothing.
    QTest::newRow("ahead of it: nothing more")
        << QVector<Step>{{4900}, {5100}, {8000, true}, {8200}, {9000}} << 1;
    // A release straight from 1000 to 8000 never counts as passing the marker.
    QTest::newRow("a jump over it skips it") << QVector<Step>{{1000}, {8000, true}, {8200}, {9000}} << 0;
    // Per this row, after a release at 4500 the marker at 5000 stays unfired through ticks at
    // 5000, 5100 and 6000.
    QTest::newRow("the marker at the last check position")
        << QVector<Step>{{1000}, {4500, true}, {5000}, {5100}, {6000}} << 0;
    // Passing 5000 while the speed is 1.5 sends no request.
    QTest::newRow("at 1.5 nothing fires") << QVector<Step>{{4000}, {5100, false, 1.5}, {6000, false, 1.5}} << 0;
    // The marker passed at 1.5 fires once when the next tick at 1.0 comes, here at 7000.
    QTest::newRow("back at 1.0 the passed marker fires")
        << QVector<Step>{{4000}, {5100, false, 1.5}, {6000, false, 1.5}, {7000}} << 1;
}

void TstRecordedTimeline::eventFiring()
{
    QFETCH(QVector<Step>, steps);
    QFETCH(int, fired);

    // Records every box shown while playing. The test ends by checking none opened.
    ModalCloser modals;
    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    auto *slider = stage.child<QSlider>("seekControl");
    // Cleared after buildPlaying, so only requests caused by the steps are counted.
    m_server.clearRequests();

    for (const Step &step : steps) {
        ServerContext::instance()->m_playSpeed = step.speed;
        if (step.release) {
            slider->setValue(static_cast<int>(step.ms));
            emit slider->sliderReleased();
        } else {
            stage.tick(step.ms);
        }
    }
    // Waiting is needed only for the expected requests. The marker heartbeat afterwards catches
    // any extra one, and the next check is an exact count.
    if (fired > 0)
        QVERIFY(m_server.waitFor([&] { return eventRequests().size() >= fired; }, 10000));
    QVERIFY(requestMarker(stage, engine));
    QVERIFY2(eventRequests().size() == fired, qPrintable(stepsText(steps)));
    QVERIFY(modals.classes.isEmpty());

    for (const SchoolRequest &request : eventRequests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), kToken.toUtf8());
        // Compared as an ordered list, so the parameter order in the query matters as well as the
        // values.
        QCOMPARE(request.urlQuery().queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"lesson_id", kLessonId},
                                                 {"student_course_id", kStudentCourseId},
                                                 {"event_type", "2"},
                                                 {"event_object_id", "77"},
                                                 {"student_lesson_token", kLessonToken}}));
    }
}

// Six events are served, of types 1, 2, 5, 4, 3 and 0. The check expects one drawn mark and four
// requests.
void TstRecordedTimeline::markerTypes()
{
    // Types 1 to 4 fire, only the answer card is drawn, others are dropped.
    m_server.setRoute(SchoolRoute::json(
        kTimeLinePath, timeLine(QJsonArray{timeLineEvent(1, 3000, QStringLiteral("31")), timeLineEvent(2, 5000, QStringLiteral("77")),
                                           timeLineEvent(5, 6000, QStringLiteral("78")), timeLineEvent(4, 7000, QStringLiteral("41")),
                                           timeLineEvent(3, 8000, QStringLiteral("52")), timeLineEvent(0, 8500, QStringLiteral("9"))})));
    ModalCloser modals;
    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    const QVector<PlayBackStc> drawn = stage.child<InheritedSlider>("seekControl")->playBackList();
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn.first().eventType, 2);
    QCOMPARE(drawn.first().videoMillisecond, qint64(5000));
    // The object id arrived as the text "77" and is stored as a number.
    QCOMPARE(drawn.first().eventObjectId, qint64(77));
    m_server.clearRequests();

    // 2000 passes nothing. 4000 passes type 1 at 3000. 6500 passes type 2 at 5000 and type 5 at
    // 6000, which is not sent. 9000 passes type 4 at 7000, type 3 at 8000 and type 0 at 8500,
    // which is dropped. That leaves four requests.
    for (qint64 ms : {2000, 4000, 6500, 9000})
        stage.tick(ms);
    QVERIFY(m_server.waitFor([&] { return eventRequests().size() >= 4; }, 10000));
    QVERIFY(requestMarker(stage, engine));
    QStringList sent;
    for (const SchoolRequest &request : eventRequests()) {
        const QUrlQuery query = request.urlQuery();
        sent << query.queryItemValue(QStringLiteral("event_type")) + QLatin1Char('/')
                    + query.queryItemValue(QStringLiteral("event_object_id"));
    }
    // Sorted because the order of requests sent by a single tick is not asserted.
    sent.sort();
    QCOMPARE(sent, (QStringList{"1/31", "2/77", "3/52", "4/41"}));
}

void TstRecordedTimeline::timeLineRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("message");
    // Each row is text handed straight to the time-line handler. The boolean says whether an error
    // box is expected.
    QTest::newRow("no address") << QStringLiteral("Error") << true;
    QTest::newRow("status 500") << QString::fromUtf8(compact(timeLine(QJsonArray{}, 500))) << true;
    QTest::newRow("not JSON") << QStringLiteral("<html>bad gateway</html>") << true;
    // An empty reply is ignored without any box.
    QTest::newRow("empty text") << QString() << false;
}

void TstRecordedTimeline::timeLineRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, message);

    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    {
        ModalCloser modals;
        // Called directly with the bad text after the real time line was read. The box is expected
        // only for the rows marked true.
        stage.frame->SltResThread(0, text);
        // The closer's scope ends here, so the ticks below are not checked for boxes.
        QCOMPARE(modals.texts.size(), message ? 1 : 0);
        if (message)
            QVERIFY2(modals.texts.first().contains(QStringLiteral("网络异常.")), qPrintable(modals.texts.first()));
    }

    // The markers are the ones of before.
    m_server.clearRequests();
    QCOMPARE(stage.child<InheritedSlider>("seekControl")->playBackList().size(), 1);
    stage.tick(4900);
    stage.tick(5100);
    // Exactly one request: the refused reply left the earlier answer-card marker in place and
    // armed.
    QVERIFY(m_server.waitFor([&] { return eventRequests().size() == 1; }, 10000));
}

void TstRecordedTimeline::reviewCheckRequest()
{
    // The construction asks; a reply offering the review opens nothing yet.
    m_server.setRoute(SchoolRoute::json(kReviewPath, reviewAnswer(QStringLiteral("1"))));
    {
        ModalCloser modals;
        FakeEngine engine;
        engine.durationMs = kDurationMs;
        Stage stage(&engine);
        const qint64 logStart = kavolo::test::logSize();
        stage.build();
        const auto check = m_server.waitForRequest(kReviewPath);
        QVERIFY(check);
        QCOMPARE(check->method, QByteArray("POST"));
        QCOMPARE(check->header("Authorization"), kToken.toUtf8());
        const QJsonObject body = check->bodyJson();
        // Exact body. lesson_id must be numeric, which the next line confirms separately because
        // "9" and 9 differ in JSON.
        QCOMPARE(body, (QJsonObject{{QStringLiteral("lesson_id"), 9},
                                    {QStringLiteral("student_lesson_token"), kLessonToken},
                                    {QStringLiteral("student_course_id"), kStudentCourseId}}));
        QVERIFY(body.value(QStringLiteral("lesson_id")).isDouble());
        // The reply has been read; guards against a review opened after it.
        QVERIFY(kavolo::test::waitForLog(logStart, kReviewHandled));
        // Events the reply posted have run before the box check, so a late review would be caught.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(modals.classes.isEmpty());
    }

    // Without its address nothing is asked.
    m_server.clearRequests();
    // Removes the review address from the shared context for the rest of this test only. init
    // restores it.
    ServerContext::instance()->m_confJson.remove(QStringLiteral("checkIsShowComment"));
    FakeEngine engine;
    engine.durationMs = kDurationMs;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    // The time-line request shows construction has sent its requests.
    QVERIFY(m_server.waitForRequest(kTimeLinePath));
    // The check saw no address and asked nothing.
    QVERIFY(kavolo::test::logSince(logStart).contains(QByteArrayLiteral("检查是否需要显示课程评价 -- 请求路径：")));
    stage.playing();
    // The heartbeat fence proves no review request was queued before it.
    QVERIFY(requestMarker(stage, engine));
    QVERIFY(m_server.requests(kReviewPath).isEmpty());
}

void TstRecordedTimeline::reviewReply_data()
{
    // Position ticked after the two real checks, just before the late reply is handed in.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("opens");

    // One offering body shared by the rows that differ only in position.
    const QByteArray show = compact(reviewAnswer(QStringLiteral("1")));
    QTest::newRow("at the end") << qint64(99500) << show << true;
    QTest::newRow("1000 ms before the end") << qint64(99000) << show << true;
    // 90000 is past 85000 but 10000 ms before the end, so the offer is not acted on.
    QTest::newRow("past 85 % but not at the end") << qint64(90000) << show << false;
    QTest::newRow("not offered") << qint64(99500) << compact(reviewAnswer(QStringLiteral("0"))) << false;
    QTest::newRow("refused") << qint64(99500) << compact(reviewAnswer(QStringLiteral("1"), 500)) << false;
    QTest::newRow("not JSON") << qint64(99500) << QByteArray("Bad Gateway") << false;
}

void TstRecordedTimeline::reviewReply()
{
    QFETCH(qint64, position);
    QFETCH(QByteArray, reply);
    QFETCH(bool, opens);

    FakeEngine engine;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    buildPlaying(stage, engine);
    // Created after the build, so the construction-time check cannot add a box to the recorded
    // list.
    ModalCloser modals;
    stage.tick(50000);
    // Past 85 % the check is made again; the server does not offer it then.
    stage.tick(86000);
    // Two checks: one from construction and one on passing 85000. Both are answered with the
    // default non-offering reply.
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kReviewPath).size() >= 2; }, 10000));
    // Both replies have been read.
    QVERIFY(QTest::qWaitFor([&] { return kavolo::test::logSince(logStart).count(kReviewHandled) >= 2; }, 30000));
    // Still no box after this tick, because the server never offered the review.
    stage.tick(position);
    QVERIFY(modals.classes.isEmpty());

    // The reply to that check, coming late.
    stage.frame->handleCheckReview(reply, 0, 0);
    QCOMPARE(modals.classes, opens ? QStringList{QStringLiteral("zorv::Review")} : QStringList());
}

void TstRecordedTimeline::reviewReplyWhileReviewOpen()
{
    // The check past 85 % offers the review: the end panel opens it. The
    // reply of a check that comes while the pupil writes leaves the text.
    m_server.setRoute(SchoolRoute::json(kReviewPath, reviewAnswer(QStringLiteral("1"))));
    FakeEngine engine;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    buildPlaying(stage, engine);
    stage.tick(86000);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kReviewPath).size() >= 2; }, 10000));
    // Both replies have been read.
    QVERIFY(QTest::qWaitFor([&] { return kavolo::test::logSince(logStart).count(kReviewHandled) >= 2; }, 30000));

    ModalCloser modals;
    QString kept;
    // Runs while the review box is open. It types a comment, hands in another offering reply and
    // reads the comment back.
    modals.during = [&] {
        auto *comment = QApplication::activeModalWidget()->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(comment);
        comment->setPlainText(QStringLiteral("讲得很清楚"));
        stage.frame->handleCheckReview(compact(reviewAnswer(QStringLiteral("1"))), 0, 0);
        kept = comment->toPlainText();
    };
    // Reaching 99500 with the offer in hand opens the review. The recorded list shows it opened
    // once, with no second box from the reply handed in meanwhile.
    stage.tick(99500);
    QCOMPARE(modals.classes, QStringList{QStringLiteral("zorv::Review")});
    QCOMPARE(kept, QStringLiteral("讲得很清楚"));
}

void TstRecordedTimeline::notes()
{
    // The storage refuses: the snapshot ends at once with a failure result.
    m_server.setRoute(SchoolRoute::json(kOssSecretPath, QJsonObject{{QStringLiteral("status_code"), 500}}, 500));
    FakeEngine engine;
    engine.durationMs = kDurationMs;
    // 42900 ms is sent to the page as "time":42, whole seconds with the fraction dropped.
    engine.positionMs = 42900;
    Stage stage(&engine);
    stage.build();
    auto *page = stage.frame->findChild<QCefWebView *>();
    QVERIFY(page);
    // The spy is made before the host is shown, so the page's loadFinished cannot be missed.
    QSignalSpy loaded(page, &QCefWebView::loadFinished);
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.playing();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 20000);
    // Cleared after load, so pageTexts below holds only messages caused by the note clicks.
    m_server.clearRequests();
    auto *note = stage.child<QPushButton>("NoteBtn");
    QVERIFY(note->isEnabled());

    note->click();
    // The click disables the button at once, before any reply.
    QVERIFY(!note->isEnabled());
    QVERIFY(m_server.waitForRequest(kOssSecretPath));
    // Counts the page messages whose oper is "to-notes". Other messages such as the snapshot
    // result are not counted.
    auto notesSent = [this] {
        int count = 0;
        for (const QString &text : pageTexts()) {
            if (QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("oper")) == QLatin1String("to-notes"))
                ++count;
        }
        return count;
    };
    QVERIFY(m_server.waitFor([&] { return notesSent() == 1; }, 15000));
    QStringList notesTexts;
    for (const QString &text : pageTexts()) {
        if (text.contains(QLatin1String("to-notes")))
            notesTexts << text;
    }
    // Exact text, so the key order and the integer seconds are fixed.
    QCOMPARE(notesTexts, QStringList{QStringLiteral(R"({"oper":"to-notes","time":42})")});

    // The snapshot's result gives the button back; the page has not taken the
    // note yet, so a second click sends nothing.
    QVERIFY(m_server.waitFor([&] { return pageTexts().size() >= 2; }, 15000));
    QTRY_VERIFY(note->isEnabled());
    note->click();
    // A snapshot the click started would have asked for its credentials
    // before this; guards against a page message still on its way.
    QVERIFY(requestMarker(stage, engine));
    // The quiet wait covers a page message that does not go through the request thread.
    QTest::qWait(kQuietMs);
    QCOMPARE(notesSent(), 1);
    QCOMPARE(m_server.requests(kOssSecretPath).size(), 1);

    // The page's note-over gives the next note.
    note->setEnabled(false);
    emit zorv::JsMessageListenerImpl::instance()->signalNoteOver(QStringLiteral(R"({"oper":"NoteOver"})"));
    QVERIFY(note->isEnabled());
    // 61000 ms becomes "time":61 in the second note.
    engine.positionMs = 61000;
    note->click();
    QVERIFY(m_server.waitFor([&] { return notesSent() == 2; }, 15000));
    QVERIFY(pageTexts().contains(QStringLiteral(R"({"oper":"to-notes","time":61})")));
    // Each note asks for credentials once, so two notes give two requests.
    QTRY_COMPARE(m_server.requests(kOssSecretPath).size(), 2);
}

void TstRecordedTimeline::rightPanel_data()
{
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<bool>("seatModel");
    // The second value is the second argument expected in HideRightCtrl: true for teach mode 2,
    // false for 1.
    QTest::newRow("teach mode 2") << 2 << true;
    QTest::newRow("teach mode 1") << 1 << false;
}

void TstRecordedTimeline::rightPanel()
{
    QFETCH(int, teachMode);
    QFETCH(bool, seatModel);

    ServerContext::instance()->m_lessonInfo->teach_mode = teachMode;
    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    RecordPlayerFrame *frame = stage.frame;
    // The stage lays the frame out at 1280 px wide. The width figures below are worked from that.
    QCOMPARE(frame->width(), 1280);
    auto *button = stage.child<QPushButton>("BtnCtlRight");
    auto *panel = stage.child<QWidget>("rightWidget");
    QWidget *video = engine.widget();
    QSignalSpy hideRight(frame, &RecordPlayerFrame::HideRightCtrl);
    // Renders the theme icon on a button of the same size, because icons can only be compared as
    // images.
    auto iconOf = [button](const QString &name) {
        QPushButton reference;
        reference.resize(button->size());
        zorv::setThemeButtonIcon(&reference, name);
        return reference.icon().pixmap(button->iconSize()).toImage();
    };
    QVERIFY(!panel->isHidden());

    button->click();
    QVERIFY(panel->isHidden());
    // Folded: the button shows the Expand icon and the video takes the whole 1280 px.
    QCOMPARE(button->icon().pixmap(button->iconSize()).toImage(), iconOf(QStringLiteral("Expand")));
    QCOMPARE(video->minimumWidth(), 1280);
    QCOMPARE(video->maximumWidth(), 1280);
    QCOMPARE(hideRight.count(), 1);
    QCOMPARE(hideRight.last(), (QVariantList{false, seatModel}));

    button->click();
    QVERIFY(!panel->isHidden());
    QCOMPARE(button->icon().pixmap(button->iconSize()).toImage(), iconOf(QStringLiteral("shrink")));
    // Unfolded: the video is 1280 × 0.815 = 1043.2, truncated to 1043 px, leaving the rest to the
    // panel.
    QCOMPARE(video->minimumWidth(), static_cast<int>(1280 * 0.815));
    QCOMPARE(video->maximumWidth(), static_cast<int>(1280 * 0.815));
    QCOMPARE(hideRight.count(), 2);
    QCOMPARE(hideRight.last(), (QVariantList{true, seatModel}));
}

void TstRecordedTimeline::fullScreen_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("hidePanel");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("panelShown");
    // checked is 1 for checked, 0 for unchecked and -1 for left as it was before the call.
    QTest::addColumn<int>("checked");   // -1: left as it was
    QTest::newRow("full, panel folded") << true << true << int(zorv::ScreenFull) << false << 1;
    QTest::newRow("full, panel kept") << true << false << int(zorv::ScreenFull) << true << 1;
    // Not full screen keeps the panel shown despite the fold request, and unchecks the button.
    QTest::newRow("normal asking to fold") << false << true << int(zorv::ScreenNormal) << true << 0;
    // In the maximised state the panel stays shown even with full screen asked for.
    QTest::newRow("home maximised") << true << false << int(zorv::ScreenMaximized) << true << 1;
    // In the minimised state the button keeps whatever it was.
    QTest::newRow("minimised") << false << false << int(zorv::ScreenMinimized) << true << -1;
}

void TstRecordedTimeline::fullScreen()
{
    QFETCH(bool, full);
    QFETCH(bool, hidePanel);
    QFETCH(int, state);
    QFETCH(bool, panelShown);
    QFETCH(int, checked);

    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    auto *fullButton = stage.child<QPushButton>("fullScreenBtn");
    auto *panel = stage.child<QWidget>("rightWidget");
    QSignalSpy hideRight(stage.frame, &RecordPlayerFrame::HideRightCtrl);

    // Runs with both starting states of the button, so a -1 row proves setFullScreen left it
    // untouched.
    for (bool before : {false, true}) {
        fullButton->setChecked(before);
        // The panel starts the other way round.
        panel->setVisible(!panelShown);
        ServerContext::instance()->m_screenState = state;
        stage.frame->setFullScreen(full, hidePanel);
        QCOMPARE(panel->isHidden(), !panelShown);
        QCOMPARE(fullButton->isChecked(), checked < 0 ? before : checked == 1);
        // The second flag is false for the lesson loaded in init.
        QCOMPARE(hideRight.last(), (QVariantList{panelShown, false}));
        // 1043 px when the panel is shown, otherwise the full 1280.
        QCOMPARE(engine.widget()->maximumWidth(), panelShown ? static_cast<int>(1280 * 0.815) : 1280);
    }
}

void TstRecordedTimeline::resizeRules_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("seatHeight");
    QTest::addColumn<int>("noticeHeight");
    // Seat heights fall from 266 to 177 and stay at 177 below 720. Notice heights match the height
    // divided by 18, truncated: 600 / 18 = 33.3 gives 33.
    QTest::newRow("1080 high") << 1080 << 266 << 60;
    QTest::newRow("900 high") << 900 << 221 << 50;
    QTest::newRow("720 high") << 720 << 177 << 40;
    QTest::newRow("600 high: not below 177") << 600 << 177 << 33;
}

void TstRecordedTimeline::resizeRules()
{
    QFETCH(int, height);
    QFETCH(int, seatHeight);
    QFETCH(int, noticeHeight);

    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    QSignalSpy titles(stage.frame, &RecordPlayerFrame::SigSetTitleText);
    // Only the height varies between rows. The width of 1600 makes the video limit 1600 × 0.815 =
    // 1304 px.
    stage.host->resize(1600, height);
    QTRY_COMPARE(stage.frame->height(), height);
    QVERIFY(!titles.isEmpty());
    // A resize re-sends the title, built from the lesson loaded in init.
    QCOMPARE(titles.last().first().toString(), QStringLiteral("第9讲 分数的认识"));

    // Both seat widgets are fixed, with equal minimum and maximum, to the row's seat height.
    for (const char *name : {"teachVideo", "usrVideoWidget"}) {
        QWidget *widget = stage.child<QWidget>(name);
        QCOMPARE(widget->minimumHeight(), seatHeight);
        QCOMPARE(widget->maximumHeight(), seatHeight);
    }
    auto *notice = stage.child<QWidget>("notificationWidget");
    QCOMPARE(notice->minimumHeight(), noticeHeight);
    QCOMPARE(notice->maximumHeight(), noticeHeight);
    // The corner radius is half the notice height in integer division, e.g. 60 gives 30 and 33
    // gives 16.
    QCOMPARE(notice->styleSheet(),
             QStringLiteral("max-width:348px;max-height:60px;background:rgba(254,177,15,1);opacity:1;border-radius:%1px;")
                 .arg(noticeHeight / 2));
    QCOMPARE(engine.widget()->maximumWidth(), static_cast<int>(1600 * 0.815));

    // The sizes set here settle: no resize follows by itself. What the
    // resize queued has run; guards against one from a timer.
    titles.clear();
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(kQuietMs);
    QCOMPARE(titles.count(), 0);
}

void TstRecordedTimeline::markersAndHover()
{
    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    RecordPlayerFrame *frame = stage.frame;
    auto *slider = stage.child<InheritedSlider>("seekControl");
    auto *bar = stage.child<QWidget>("videoContrl");
    auto *playButton = stage.child<QWidget>("playAndPauseBtn");
    // Moving the position makes the frame repaint, and the paint records the marker's x.
    stage.tick(2000);
    // The paint places the marker.
    QTRY_VERIFY_WITH_TIMEOUT(!slider->playBackList().isEmpty() && slider->playBackList().first().markerX >= 0, 15000);

    const PlayBackStc mark = slider->playBackList().first();
    QCOMPARE(mark.eventType, 2);
    QVERIFY(mark.markerX >= 0);

    // Where the answer-card picture goes for this mark.
    const QImage card(zorv::QThemePath::instance()->resourcePath(QStringLiteral("answercard"), QStringLiteral("png")));
    QVERIFY(!card.isNull());
    // Left edge: the mark's share of the slider width plus the slider's x plus half the marker
    // image. For a 1000 px slider at x 0, 5000 of 100000 ms gives 50 px before the half image is
    // added.
    const int left = static_cast<int>(static_cast<double>(slider->width()) / kDurationMs * 5000 + slider->x()
                                      + slider->markerImage().width() / 2);
    // The picture sits above the slider and the play button, 12 px up from the frame's bottom.
    const int top = frame->height() - 12 - slider->height() - playButton->height();
    const QRect cardRect(left, top, card.width(), card.height());
    QVERIFY(frame->rect().contains(cardRect));

    // The frame's own painting there, without its children: the bar above
    // it comes and goes with the suite's cursor.
    auto ownPaint = [frame, cardRect] {
        QImage image(cardRect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Window background only, without children, so only the frame's own painting of the
        // picture is compared.
        frame->render(&image, QPoint(), QRegion(cardRect), QWidget::DrawWindowBackground);
        return image;
    };
    const QImage before = ownPaint();
    emit slider->SigMouseInCircular(mark);
    QTRY_VERIFY_WITH_TIMEOUT(ownPaint() != before, 15000);
    const QImage hovered = ownPaint();
    // The centre pixel of the hovered area must equal the centre of the answer-card image.
    QCOMPARE(hovered.pixelColor(card.width() / 2, card.height() / 2).rgba(),
             card.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixelColor(card.width() / 2, card.height() / 2).rgba());

    // The bar with its marker and the hover picture above it.
    const QRect barArea = bar->geometry().united(cardRect);
    // A picture of the bar with the hover drawn is saved with the test artifacts.
    QVERIFY(frame->grab(barArea).save(QDir(kavolo::test::artifactsDir()).filePath(QStringLiteral("recorded-timeline-bar.png"))));

    // No mark under the mouse: the picture goes.
    emit slider->SigMouseInCircular(PlayBackStc());
    QTRY_COMPARE_WITH_TIMEOUT(ownPaint(), before, 15000);
}

void TstRecordedTimeline::zeroDuration()
{
    // A media whose length is unknown: no marker gets a place, the hover
    // picture is not drawn, nothing divides by the length.
    ModalCloser modals;
    FakeEngine engine;
    // A length of zero from the engine, kept through construction, playing and the time-line
    // reply.
    engine.durationMs = 0;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.playing();
    QVERIFY(m_server.waitForRequest(kTimeLinePath));
    auto *slider = stage.child<InheritedSlider>("seekControl");
    // The time line has been read.
    QVERIFY(kavolo::test::waitForLog(logStart, kTimeLineHandled));
    PlayBackStc mark;
    mark.eventType = 2;
    mark.videoMillisecond = 5000;
    // A mark with a place handed in directly. With no length, the frame must neither draw it nor
    // place any served marker.
    mark.markerX = 0;
    emit slider->SigMouseInCircular(mark);
    stage.frame->repaint();
    // What the hover and the paint queued has run too.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(slider->playBackList().isEmpty());
    QVERIFY(modals.classes.isEmpty());

    // Once the media has opened with its length, the marker is placed as the
    // position moves.
    engine.durationMs = kDurationMs;
    emit stage.player.opened();
    stage.tick(2000);
    QTRY_COMPARE(slider->playBackList().size(), 1);
}

void TstRecordedTimeline::lessonChangeClearsSlider()
{
    // The lesson-info route answers with lesson 12, which the select-lesson message below asks
    // for.
    m_server.setRoute(SchoolRecordedLesson::lessonInfo(m_server.baseUrl(), QStringLiteral("12"), kCourseId));
    FakeEngine engine;
    Stage stage(&engine);
    buildPlaying(stage, engine);
    auto *slider = stage.child<InheritedSlider>("seekControl");
    QSignalSpy titles(stage.frame, &RecordPlayerFrame::SigSetTitleText);

    // Lesson 12 has no events: its slider shows none of lesson 9's.
    m_server.setRoute(SchoolRoute::json(kTimeLinePath, timeLine(QJsonArray{})));
    m_server.clearRequests();
    const qint64 logStart = kavolo::test::logSize();
    // The page's select-lesson message drives the change. It must fetch lesson info and the time
    // line again.
    emit zorv::JsMessageListenerImpl::instance()->signalSelectLesson(
        QStringLiteral(R"({"oper":"select-lesson","lesson_id":"12","student_course_id":"34"})"));
    QVERIFY(m_server.waitForRequest(kLessonInfoPath));
    QVERIFY(m_server.waitForRequest(kTimeLinePath));
    QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty(), 10000);
    // Lesson 12's time line has been read.
    QVERIFY(kavolo::test::waitForLog(logStart, kTimeLineHandled));
    stage.frame->repaint();
    // After lesson 12's empty time line is read and painted, lesson 9's answer card is gone from
    // the slider.
    QVERIFY(slider->playBackList().isEmpty());

    // Its ticks past 5 s ask for nothing.
    stage.player.handlePlayerStatusChange(PS_Playing);
    stage.tick(4900);
    stage.tick(5100);
    QVERIFY(requestMarker(stage, engine));
    // The heartbeat fence shows no event request was queued by ticks across 5000.
    QVERIFY(eventRequests().isEmpty());
}

void TstRecordedTimeline::minTestAndRedPacket()
{
    FakeEngine engine;
    engine.durationMs = kDurationMs;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.playing();

    // The first call pauses the engine and the same call again resumes it.
    frame->hanldeMinTest(QStringLiteral("60"), QStringLiteral("随堂小测"));
    QVERIFY(engine.paused);
    frame->hanldeMinTest(QStringLiteral("60"), QStringLiteral("随堂小测"));
    QVERIFY(!engine.paused);

    ModalCloser modals;
    const QJsonObject packet{{QStringLiteral("red_packet_id"), QStringLiteral("rp-3")},
                             {QStringLiteral("teacher_name"), QStringLiteral("王老师")}};
    // An object with a red-packet id opens one RedPacketDialog.
    QVERIFY(frame->handleRedPackets(QJsonValue(packet)));
    QCOMPARE(modals.classes, QStringList{QStringLiteral("zorv::RedPacketDialog")});
    // An array, a bare string and a null are each accepted by the call, yet open no further
    // dialog.
    for (const QJsonValue &other : {QJsonValue(QJsonArray{packet}), QJsonValue(QStringLiteral("rp-3")), QJsonValue()})
        QVERIFY(frame->handleRedPackets(other));
    // A box the others queued would be open by now.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(modals.classes.size(), 1);
}

int main(int argc, char *argv[])
{
    // The lesson list page is a WebEngine view, which shares GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return kavolo::test::execPageViewTest<TstRecordedTimeline>(argc, argv);
}

#include "tst_recordedtimeline.moc"
