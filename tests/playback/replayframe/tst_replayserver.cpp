// The replay frames and the school server while the pupil watches, on the
// engine double: the viewing heartbeat and its 401, the note snapshot with its
// upload to the storage stand-in, the note button, and leaving with the review
// (and logs without tokens or storage secrets).
#include "cefview/qcefwebview.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "fakeengine.h"
#include "home/homewidget.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using kavolo::test::OssStandIn;
using kavolo::test::SchoolConf;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::ReplayFrameBase;
using zorv::ServerContext;

namespace {

// Login token set up by startLessonContext; every heartbeat must carry it as its Authorization
// header, and logsHoldNoSecrets checks that the log never shows it.
const QString kToken = QStringLiteral("login-token-server");
// The heartbeat body must carry this as student_lesson_token, and the log must never contain it.
const QString kLessonToken = QStringLiteral("lesson-token-12");
// Paths go through SchoolConf::path, the same way the routes set in init are built, so
// waitForRequest and requests() match what the frame actually calls.
const QString kHeartbeatPath = SchoolConf::path(QStringLiteral("Heartbeat"));
const QString kReviewPath = SchoolConf::path(QStringLiteral("checkIsShowComment"));
const QString kOssSecretPath = SchoolConf::path(QStringLiteral("OssSecret"));
// The bucket and the three credential strings go both to OssStandIn and into the OssSecret answer,
// so an upload signed with what the frame was given matches what the storage route expects.
const QString kBucket = QStringLiteral("kv-notes");
const QString kKeyId = QStringLiteral("STS.replay-key");
// The key secret and the security token are also searched for in the log at the end of the run.
const QString kKeySecret = QStringLiteral("replay-oss-secret-91");
const QString kSecurityToken = QStringLiteral("CAIS-replay-sectoken-3");

ServerContext *ctx()
{
    return ServerContext::instance();
}

// Success envelope with status_code 200 around data, used for the heartbeat and review routes.
QJsonObject ok(const QJsonValue &data)
{
    return QJsonObject{{"status_code", 200}, {"message", "ok"}, {"data", data}};
}

// Messages the page bridge got on its "default" channel; tests pick out operations by filtering on
// their text, such as "to-notes" or "screenshot".
QStringList pageMessages(const SchoolServer &server)
{
    return SchoolPageBridge::received(server, QStringLiteral("default"));
}

// Written to the log when a start or tick decides not to send a heartbeat; tests wait for it so
// they know the decision was made, instead of only waiting for nothing to arrive.
const QByteArray kNoHeartbeat = QByteArrayLiteral("do not send heart beat;");
// Log text written once the review check has its answer; the tests that leave or replay wait for
// it so the frame knows whether to offer the review.
const QByteArray kReviewAnswered = QByteArrayLiteral("检查是否需要显示课程评价 -- 请求结果:");

// 1280×720 picture reported by the engine; snapshot compares saved heights with 720 and widths
// with 1280 or the narrower 1036.
QPixmap videoPicture()
{
    QPixmap picture(1280, 720);
    picture.fill(Qt::darkGreen);
    return picture;
}

} // namespace

// Server and storage live for the whole run, while init resets routes and lesson before each slot;
// QTest runs the slots in declaration order, so logsHoldNoSecrets, declared last, sees the log of
// every earlier test.
class TstReplayServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void heartbeatStatuses_data();
    void heartbeatStatuses();
    void heartbeatBody();
    void heartbeatEvery();
    void heartbeat401();
    void snapshot_data();
    void snapshot();
    void snapshotRefused();
    void notes();
    void leaving_data();
    void leaving();
    void leaveDuringReview();
    void replayGuard();
    void logsHoldNoSecrets();

private:
    // teachMode defaults to 2; snapshot passes 1 to get the full-width picture.
    void loadLesson(const QString &teachType, int teachMode = 2);
    void setCredentials();

    SchoolServer m_server;
    // Built once in initTestCase, so its objects() pile up across tests; snapshot compares against
    // the count taken just before.
    std::unique_ptr<OssStandIn> m_storage;
};

void TstReplayServer::initTestCase()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // The lesson context and login token must be in place before anything else; the run stops here
    // if they are not.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    m_server.setStaticDir(QDir(programDir).filePath(QStringLiteral("static")));
    // Uses the same bucket and keys that setCredentials hands to the frame.
    m_storage = std::make_unique<OssStandIn>(kBucket, kKeyId, kKeySecret, kSecurityToken);
}

void TstReplayServer::init()
{
    // Cleared first so each slot counts only its own requests.
    m_server.clearRequests();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    m_server.setRoute(SchoolRoute::json(kHeartbeatPath, ok(QJsonObject())));
    // is_show "0" by default: no review modal unless a test sets "1" itself.
    m_server.setRoute(SchoolRoute::json(kReviewPath, ok(QJsonObject{{"is_show", "0"}})));
    m_server.setRoute(m_storage->route());
    setCredentials();
    kavolo::test::resetLessonContext();
    loadLesson(QStringLiteral("1"));
}

void TstReplayServer::setCredentials()
{
    // The endpoint is this server's base URL, so the frame's upload reaches the same server, where
    // m_storage's route answers it.
    const QJsonObject credentials{
        {"status_code", 200},
        {"message", "成功"},
        {"data", QJsonObject{{"endpoint", m_server.baseUrl()},
                             {"bucket", kBucket},
                             {"path", "notes"},
                             {"Credentials", QJsonObject{{"AccessKeyId", kKeyId},
                                                         {"AccessKeySecret", kKeySecret},
                                                         {"Expiration", "2030-01-01T00:00:00Z"},
                                                         {"SecurityToken", kSecurityToken}}}}}};
    m_server.setRoute(SchoolRoute::json(kOssSecretPath, credentials));
}

void TstReplayServer::loadLesson(const QString &teachType, int teachMode)
{
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.teachMode = teachMode;
    // Two stages in this order; heartbeatBody expects the first, "major_first", as
    // teaching_stage_type.
    options.stages = QStringList{QStringLiteral("major_first"), QStringLiteral("assistant_first")};
    loadReplayLesson(m_server, options);
}

void TstReplayServer::heartbeatStatuses_data()
{
    // Each row gives the player status set before start, whether the engine reports pause, and
    // whether a heartbeat must follow.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("sent");
    // Statuses that must not send; -1 and 18 lie outside the listed ones on either side.
    for (int status : {-1, 0, 1, 3, 4, 10, 11, 12, 15, 17, 18})
        QTest::newRow(qPrintable(QStringLiteral("status %1").arg(status))) << status << false << false;
    // Only these five statuses send, and only while the engine is not paused.
    for (int status : {2, 5, 6, 13, 16})
        QTest::newRow(qPrintable(QStringLiteral("status %1").arg(status))) << status << false << true;
    // Status 5 alone sends, so this row shows that a pause overrides it.
    QTest::newRow("5 while paused") << 5 << true << false;
}

void TstReplayServer::heartbeatStatuses()
{
    QFETCH(int, status);
    QFETCH(bool, paused);
    QFETCH(bool, sent);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // 7 and 8 open a message box; they are not in this table.
    emit stage.player.playerstatuschange(static_cast<zorvPlayerStatus>(status));
    engine.paused = paused;
    // Requests cleared and log position taken after the status change, so only what started
    // triggers is looked at.
    m_server.clearRequests();
    const qint64 logStart = kavolo::test::logSize();
    emit stage.player.started();
    if (sent) {
        QVERIFY(m_server.waitForRequest(kHeartbeatPath));
    } else {
        // The start was handled and its heartbeat left out on purpose.
        QVERIFY(kavolo::test::waitForLog(logStart, kNoHeartbeat));
        // Guards against a heartbeat sent anyway that is still on its way.
        QTest::qWait(800);
    }
    // Holds in both branches: a heartbeat arrived exactly when the row expects one.
    QCOMPARE(m_server.requests(kHeartbeatPath).size() > 0, sent);
}

void TstReplayServer::heartbeatBody()
{
    FakeEngine engine;
    // 42700 ms is reported as video_second 42, so the seconds are cut, not rounded.
    engine.positionMs = 42700;
    Stage stage(&engine);
    stage.build();
    emit stage.player.playerstatuschange(PS_Playing);
    m_server.clearRequests();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    emit stage.player.started();
    const auto beat = m_server.waitForRequest(kHeartbeatPath);
    QVERIFY(beat);
    QCOMPARE(beat->method, QByteArray("POST"));
    QCOMPARE(beat->header("Authorization"), kToken.toUtf8());
    const QJsonObject body = beat->bodyJson();
    // QJsonObject::keys is sorted, so this compares the exact six-key set in alphabetical order.
    QCOMPARE(body.keys(), (QStringList{"batch_id", "lesson_id", "student_course_id", "student_lesson_token",
                                       "teaching_stage_type", "video_second"}));
    QCOMPARE(body.value("lesson_id"), QJsonValue("12"));
    QCOMPARE(body.value("student_course_id"), QJsonValue("5"));
    QCOMPARE(body.value("student_lesson_token"), QJsonValue(kLessonToken));
    QVERIFY(body.value("batch_id").isDouble());
    // batch_id lies within 5 seconds of the time taken before the start, so it holds the current
    // Unix time in seconds.
    QVERIFY(qAbs(qint64(body.value("batch_id").toDouble()) - before) <= 5);
    QVERIFY(body.value("video_second").isDouble());
    QCOMPARE(body.value("video_second").toInt(), 42);
    QCOMPARE(body.value("teaching_stage_type"), QJsonValue("major_first"));

    // No video of the current kind: the stage is empty.
    loadLesson(QStringLiteral("1"));
    // The frame built for teach type 1 must be the ordinary LiveRecPlayerFrame for
    // handleRePlayAssistantOne to be called.
    zorv::LiveRecPlayerFrame *ordinary = qobject_cast<zorv::LiveRecPlayerFrame *>(stage.frame.data());
    QVERIFY(ordinary);
    ordinary->handleRePlayAssistantOne();
    m_server.clearRequests();
    stage.probe->setReplayType(2);
    // The second heartbeat is asked for directly, not through started, so it uses replay type 2 as
    // just set.
    stage.frame->handleHeartbeat();
    const auto second = m_server.waitForRequest(kHeartbeatPath);
    QVERIFY(second);
    QCOMPARE(second->bodyJson().value("teaching_stage_type"), QJsonValue(QString()));
}

void TstReplayServer::heartbeatEvery()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Set before started, so the heartbeat run that follows uses these timings.
    stage.frame->setTimings({10000, 1000, 400});
    emit stage.player.playerstatuschange(PS_Playing);
    m_server.clearRequests();
    const qint64 runStart = kavolo::test::logSize();
    emit stage.player.started();
    // Waits until at least four heartbeats have reached the server while playing.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requests(kHeartbeatPath).size() >= 4, 30000);
    // Paused: the ticks go on, the heartbeats stop.
    engine.paused = true;
    qint64 logStart = kavolo::test::logSize();
    // A tick saw the pause: every heartbeat before it has been posted, each
    // with its log line.
    QVERIFY(kavolo::test::waitForLog(logStart, kNoHeartbeat));
    // Each posted heartbeat writes one "path -- object:" line, so counting them since runStart
    // gives how many were sent before the pause.
    const int posted = kavolo::test::logSince(runStart).count(kHeartbeatPath.toUtf8() + " -- object:");
    QVERIFY(posted >= 4);
    // All of them have landed.
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kHeartbeatPath).size() >= posted; }, 30000));
    const int count = m_server.requests(kHeartbeatPath).size();
    // Equality shows that no heartbeat was sent without its log line and none came in extra.
    QCOMPARE(count, posted);
    logStart = kavolo::test::logSize();
    // Two more ticks ran while paused.
    QVERIFY(QTest::qWaitFor([&] { return kavolo::test::logSince(logStart).count(kNoHeartbeat) >= 2; }, 30000));
    // After two paused ticks the server count has not moved.
    QCOMPARE(m_server.requests(kHeartbeatPath).size(), count);
}

void TstReplayServer::heartbeat401()
{
    // Every heartbeat now gets a 401 body.
    m_server.setRoute(SchoolRoute::json(kHeartbeatPath, QJsonObject{{"status_code", 401}, {"message", "登录失效"}}));
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    emit stage.player.playerstatuschange(PS_Playing);
    // Stops counted before the start, so the later check sees the stop that the 401 causes.
    const int stops = engine.stops;
    emit stage.player.started();
    // The 401 sends the home widget back exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 10000);
    QVERIFY(engine.stops > stops);
    // The web view is gone and the frame hidden after the 401.
    QVERIFY(!stage.frame->findChild<QCefWebView *>());
    QVERIFY(stage.frame->isHidden());
    // A second 401 does nothing; statuses are no longer followed.
    stage.frame->handlePostHeartbeat(QJsonDocument(QJsonObject{{"status_code", 401}}).toJson(), 0, 0);
    emit stage.player.playerstatuschange(PS_Stopped);
    // What the second 401 and the status queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());
    // Still one go-back: neither the second 401 nor the stopped status led home again.
    QCOMPARE(home.count(), 1);
}

void TstReplayServer::snapshot_data()
{
    // Rows pair teach mode and replay type with the expected saved width; the height stays 720.
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("replayType");
    QTest::addColumn<int>("width");
    // Only teach mode 1 at replay type 0 keeps the full 1280 width; the other two cases save 1036.
    QTest::newRow("lecture of teach mode 1") << 1 << 0 << 1280;
    QTest::newRow("teach mode 2") << 2 << 0 << 1036;
    QTest::newRow("tutoring video") << 1 << 1 << 1036;
}

void TstReplayServer::snapshot()
{
    QFETCH(int, teachMode);
    QFETCH(int, replayType);
    QFETCH(int, width);
    loadLesson(QStringLiteral("1"), teachMode);
    FakeEngine engine;
    engine.picture = videoPicture();
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    engine.durationMs = 120000;
    emit stage.player.opened();
    emit stage.player.playerstatuschange(PS_Playing);
    // 12500 ms comes back as time 13 in the page message, so unlike the heartbeat's seconds this
    // one is rounded.
    emit stage.player.positionChanged(12500);
    stage.probe->setReplayType(replayType);
    const int objects = m_storage->objects().size();
    m_server.clearRequests();

    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    // Read right after the emit, so the test expects the file to be written before the signal
    // returns.
    const QString file = QDir(ServerContext::programDir()).filePath(QStringLiteral("Snapshot/snapshot.png"));
    const QImage saved(file, "PNG");
    QCOMPARE(saved.width(), width);
    QCOMPARE(saved.height(), 720);

    const auto secret = m_server.waitForRequest(kOssSecretPath);
    QVERIFY(secret);
    QCOMPARE(secret->method, QByteArray("GET"));
    // Credentials are fetched by GET with no query string.
    QVERIFY(secret->urlQuery().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_storage->objects().size(), objects + 1, 15000);
    // The stored object holds the same bytes as the saved PNG.
    QCOMPARE(m_storage->objects().last().body, kavolo::test::readFile(file));
    QTRY_VERIFY_WITH_TIMEOUT(!pageMessages(m_server).filter("screenshot").isEmpty(), 15000);
    const QJsonObject result =
        QJsonDocument::fromJson(pageMessages(m_server).filter("screenshot").last().toUtf8()).object();
    // Exactly four keys: oper, succeed, time and file_url.
    QCOMPARE(result.keys().size(), 4);
    QCOMPARE(result.value("oper"), QJsonValue("screenshot"));
    QCOMPARE(result.value("succeed"), QJsonValue(true));
    QCOMPARE(result.value("time"), QJsonValue(13));
    // The URL given to the page names the uploaded object's key.
    QVERIFY2(result.value("file_url").toString().contains(m_storage->objects().last().key),
             qPrintable(result.value("file_url").toString()));
}

void TstReplayServer::snapshotRefused()
{
    // Refused both in the body and with HTTP status 500.
    m_server.setRoute(SchoolRoute::json(kOssSecretPath, QJsonObject{{"status_code", 500}}, 500));
    FakeEngine engine;
    engine.picture = videoPicture();
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    QTRY_VERIFY_WITH_TIMEOUT(!pageMessages(m_server).filter("screenshot").isEmpty(), 15000);
    // Even when refused, the page is told: failure, time 0 and an empty URL.
    QCOMPARE(QJsonDocument::fromJson(pageMessages(m_server).filter("screenshot").last().toUtf8()).object(),
             (QJsonObject{{"oper", "screenshot"}, {"succeed", false}, {"time", 0}, {"file_url", ""}}));
}

void TstReplayServer::notes()
{
    FakeEngine engine;
    engine.picture = videoPicture();
    // 33600 ms is sent as time 34, rounded like the snapshot time.
    engine.positionMs = 33600;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    m_server.clearRequests();
    QToolButton *note = nullptr;
    for (QToolButton *button : stage.frame->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("记笔记"))
            note = button;
    }
    QVERIFY(note);
    // Two clicks in a row: the second must be ignored while the first note is open.
    note->click();
    note->click();
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server).filter("to-notes").size(), 1, 10000);
    // Exact text of the single to-notes message, compact JSON with time in seconds.
    QCOMPARE(pageMessages(m_server).filter("to-notes").first(), QStringLiteral("{\"oper\":\"to-notes\",\"time\":34}"));
    // The note click also takes a snapshot, which starts by fetching credentials.
    QVERIFY(m_server.waitForRequest(kOssSecretPath));
    // The first click's snapshot went all the way to the page (credentials,
    // upload, the page told): a second click's request and message, sent right
    // after the first, would be in by now.
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server).filter("\"oper\":\"screenshot\"").size(), 1, 30000);
    // Only one credentials request and one to-notes message despite two clicks.
    QCOMPARE(m_server.requests(kOssSecretPath).size(), 1);
    QCOMPARE(pageMessages(m_server).filter("to-notes").size(), 1);

    // The page's "NoteOver" turns notes on again.
    emit zorv::JsMessageListenerImpl::instance()->signalNoteOver(QStringLiteral("done"));
    note->click();
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server).filter("to-notes").size(), 2, 10000);
    // After NoteOver a click sends a second note and a second snapshot.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kOssSecretPath).size(), 2, 10000);
}

void TstReplayServer::leaving_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("review");
    // The review appears only past 80 % of the duration: 81000 of 100000 offers it, exactly 80000
    // does not.
    QTest::newRow("81 %") << qint64(100000) << qint64(81000) << true;
    QTest::newRow("80 %") << qint64(100000) << qint64(80000) << false;
    // With duration 0 no review is offered, even at a large position.
    QTest::newRow("duration 0") << qint64(0) << qint64(81000) << false;
}

void TstReplayServer::leaving()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, position);
    QFETCH(bool, review);
    // Review allowed by the server, so position against duration alone decides whether it shows.
    m_server.setRoute(SchoolRoute::json(kReviewPath, ok(QJsonObject{{"is_show", "1"}})));
    FakeEngine engine;
    Stage stage(&engine);
    // Log position taken before build, because the review check is sent while the frame is built.
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    QVERIFY(m_server.waitForRequest(kReviewPath));
    // The frame has its answer: the review is offered.
    QVERIFY(kavolo::test::waitForLog(logStart, kReviewAnswered));
    engine.durationMs = duration;
    stage.probe->setPosition(position);
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    int reviews = 0;
    // Counts and closes a modal if one opens within 3000 ms.
    kavolo::test::answerNextModal([&reviews](QWidget *modal) {
        ++reviews;
        modal->close();
    }, 3000);
    // handleGoBack returns only after the whole leave, modal included, so the checks below run
    // after it.
    stage.frame->handleGoBack();
    // The leave ran to its end (the review, when shown, ran inside it).
    QCOMPARE(home.count(), 1);
    // Without a review: lets the answerer above run out, so a review shown
    // late would be counted.
    if (!review)
        QTest::qWait(3500);
    QCOMPARE(reviews, review ? 1 : 0);
    QCOMPARE(home.count(), 1);
    // One play record for lesson 12, holding the position at leaving.
    const auto records = ctx()->m_playRecords;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().replayPositions[0].position, position);
    QCOMPARE(records.first().lessonId, 12);
    // Leaving again (the lesson view's go-home after the exit button) does
    // nothing more.
    stage.frame->handleGoBack();
    QCOMPARE(home.count(), 1);
}

void TstReplayServer::leaveDuringReview()
{
    m_server.setRoute(SchoolRoute::json(kReviewPath, ok(QJsonObject{{"is_show", "1"}})));
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    QVERIFY(m_server.waitForRequest(kReviewPath));
    // The frame has its answer: the review is offered.
    QVERIFY(kavolo::test::waitForLog(logStart, kReviewAnswered));
    stage.probe->setPosition(90000);
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    bool secondReturned = false;
    // Guarded pointer, used by the handler that runs while the modal is open.
    QPointer<ReplayFrameBase> frame(stage.frame.data());
    kavolo::test::answerNextModal([&](QWidget *modal) {
        // A 401 and the lesson view's go-home while the review is open.
        frame->handlePostHeartbeat(QJsonDocument(QJsonObject{{"status_code", 401}}).toJson(), 0, 0);
        // This nested leave returns, as secondReturned shows, and the outer one still goes home
        // only once in all.
        frame->handleGoBack();
        secondReturned = true;
        modal->close();
    });
    stage.frame->handleGoBack();
    QVERIFY(secondReturned);
    QCOMPARE(home.count(), 1);
}

void TstReplayServer::replayGuard()
{
    m_server.setRoute(SchoolRoute::json(kReviewPath, ok(QJsonObject{{"is_show", "1"}})));
    FakeEngine engine;
    Stage stage(&engine);
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    QVERIFY(m_server.waitForRequest(kReviewPath));
    // The frame has its answer: the review is offered.
    QVERIFY(kavolo::test::waitForLog(logStart, kReviewAnswered));
    stage.probe->setPosition(50000);
    const int opens = engine.opens.size();
    QPointer<ReplayFrameBase> frame(stage.frame.data());
    // -1 until the handler runs, so a modal that never opened fails the compare.
    int nestedOpens = -1;
    kavolo::test::answerNextModal([&](QWidget *modal) {
        // A second replay while the review of the first is open returns at
        // once instead of waiting on it.
        frame->handleRePlay();
        nestedOpens = engine.opens.size();
        modal->close();
    });
    stage.frame->handleRePlay();
    // The nested replay opened nothing in the engine.
    QCOMPARE(nestedOpens, opens);
    // The outer replay opened the clip once, from position 0.
    QCOMPARE(engine.opens.size(), opens + 1);
    QCOMPARE(engine.startPositions.last(), qint64(0));
    // The review is not offered twice; replaying again just plays.
    stage.frame->handleRePlay();
    // No modal this time: the replay opens at once.
    QCOMPARE(engine.opens.size(), opens + 2);
    // A leave meanwhile is not blocked by a replay (none runs now).
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    stage.frame->handleGoBack();
    QCOMPARE(home.count(), 1);
}

void TstReplayServer::logsHoldNoSecrets()
{
    // Buffered log lines are flushed first so the file holds the whole run.
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // An empty log would pass the checks below without proving anything.
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains(kToken.toUtf8()));
    QVERIFY(!log.contains(kLessonToken.toUtf8()));
    QVERIFY(!log.contains(kKeySecret.toUtf8()));
    QVERIFY(!log.contains(kSecurityToken.toUtf8()));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayServer)
#include "tst_replayserver.moc"
