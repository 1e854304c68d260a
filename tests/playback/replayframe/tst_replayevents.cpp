// The replay frames re-enacting the lesson on the engine double and the local
// school server: positions and the forum page's time, the slider seek, the
// markers and their event requests, what each event reply becomes, the
// effect overlays, the resume tip, the end with its review check and playing
// again (with screenshots of an effect and of the tip).
#include "cefview/qcefwebview.h"
#include "classroom/seffectdialog.h"
#include "classroom/seffectdialogpri.h"
#include "common/inheritedslider.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "fakeengine.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using kavolo::test::logSize;
using kavolo::test::SchoolConf;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::ReplayFrameBase;
using zorv::ServerContext;

namespace {

// Path of the review check route: init answers it with is_show "0" so ordinary cases never get a
// review prompt, and endAndAgain answers "1" and counts its requests.
QString reviewPath()
{
    return SchoolConf::path(QStringLiteral("checkIsShowComment"));
}

// Login token handed to startLessonContext once in initTestCase, for the whole run.
const QString kToken = QStringLiteral("login-token-events");

// Sends a heartbeat (as if playing) through the frame's request thread and
// waits until the server has it: a request the frame queued before it has
// gone out by then too.
bool requestMarker(Stage &stage, FakeEngine &engine, const SchoolServer &server)
{
    // Counts heartbeats already received, so only one sent by this call can satisfy the wait below
    // and an earlier heartbeat cannot.
    const QString path = SchoolConf::path(QStringLiteral("Heartbeat"));
    const int before = server.requests(path).size();
    // The frame only sends a heartbeat while the engine reports playing, so the flag is cleared
    // for the call and then put back, leaving the caller's paused state as it was.
    const bool paused = engine.paused;
    engine.paused = false;
    stage.frame->handleHeartbeat();
    engine.paused = paused;
    return server.waitFor([&] { return server.requests(path).size() > before; });
}
// Written into the login storage in initTestCase and sent as student_user_id in the effect
// payloads, so each effect is addressed to the logged-in student.
const QString kUserId = QStringLiteral("u-9001");

// Shorthand for the shared ServerContext whose speed, effects folder and login storage the cases
// read and change.
ServerContext *ctx()
{
    return ServerContext::instance();
}

// Returns what the logger wrote after byte offset from, usually a logSize() taken before the
// action. Loggers are flushed first so buffered lines are in the file; the offset is clamped to
// the file size so a larger offset reads nothing; an unopenable file gives an empty string.
QString logText(qint64 from)
{
    el::Loggers::flushAll();
    QFile file(QStringLiteral("log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(qMin(from, file.size()));
    return QString::fromUtf8(file.readAll());
}

// Joins the text of every QLabel under a modal with no separator, so callers check with contains()
// and label order does not matter.
QString shownText(QWidget *modal)
{
    QString text;
    const auto labels = modal->findChildren<QLabel *>();
    for (QLabel *label : labels)
        text += label->text();
    return text;
}

// Compact JSON text, the form in which replies are handed to SltResThread.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Success envelope: status_code 200 with the payload under data.
QJsonObject ok(const QJsonValue &data)
{
    return QJsonObject{{"status_code", 200}, {"message", "ok"}, {"data", data}};
}

// Failure envelope with status 400 and a string, not an object, as data; results expects every
// operation type to turn it into its own error box.
const QJsonObject kFailure{{"status_code", 400}, {"message", "失败"}, {"data", "网络异常"}};

// The lesson's page messages received so far.
QStringList pageMessages(const SchoolServer &server)
{
    // Page messages the server recorded under the "default" channel, such as play-time and
    // play-seek reports.
    return SchoolPageBridge::received(server, QStringLiteral("default"));
}

} // namespace

// Each case builds its own FakeEngine and Stage, while the school server and lesson routes are
// shared and reset by init before every case.
class TstReplayEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void playTimeAndSeek();
    void positionGuards_data();
    void positionGuards();
    void markerRequests_data();
    void markerRequests();
    void speedRule_data();
    void speedRule();
    void results_data();
    void results();
    void effects_data();
    void effects();
    void resumeTip_data();
    void resumeTip();
    void tipOnSwitch_data();
    void tipOnSwitch();
    void continueWatching();
    void endAndAgain_data();
    void endAndAgain();
    void pauseToggles();
    void effectOverPlayingClip();

private:
    // One stage by default; tipOnSwitch passes two so there is a second stage to switch to.
    void loadLesson(const QString &teachType, const QStringList &stages = {QStringLiteral("major_first")});
    // Playing at 1.0 with a known duration, as after the media opened.
    void startPlaying(Stage &stage, FakeEngine &engine, qint64 duration = 120000);

    // Shared by all cases; init clears its requests and reinstalls its routes, so request counts
    // start from zero in each case.
    SchoolServer m_server;
    // Folder beside the program where the generated media and effect source files live and which
    // the server serves statically.
    QString m_staticDir;
};

void TstReplayEvents::initTestCase()
{
    // Registered so QSignalSpy can store the QCefWebView* argument of the sheet and red packet
    // signals and value<QCefWebView *>() can read it back.
    qRegisterMetaType<QCefWebView *>("QCefWebView*");
    const QString programDir = QCoreApplication::applicationDirPath();
    // Every case needs the lesson context and login token running against the local server, so the
    // run stops here if that fails.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    m_staticDir = QDir(programDir).filePath(QStringLiteral("static"));
    SchoolRecordedLesson media(m_staticDir);
    QString error;
    // Generates the lesson media; on failure the generator's error text becomes the failure
    // message.
    QVERIFY2(media.makeMedia(&error), qPrintable(error));
    m_server.setStaticDir(m_staticDir);
    ServerContext *context = ctx();
    // Effects name this user as their student; effects uses this id in every payload it sends.
    context->m_loginStorage.user.user_id = kUserId;
    // Emptied first so files from an earlier run cannot satisfy the picture and sound paths
    // effects finds in the log.
    QDir(context->m_effectsDir).removeRecursively();
    QDir().mkpath(context->m_effectsDir);
    // The pictures the effect resources would have stored.
    const QString gif = QDir(m_staticDir).filePath(SchoolRecordedLesson::effectPaths().at(0));
    // Entry 0 is used as the picture and entry 1 as the sound, according to the names they are
    // copied under.
    const QString wav = QDir(m_staticDir).filePath(SchoolRecordedLesson::effectPaths().at(1));
    const QDir effects(context->m_effectsDir);
    // Both effects get a .gif, only praise gets a .wav, and good_answer also gets a .png;
    // effects_data expects good_answer.png for the primary teach type, praise.wav as praise's
    // sound and no sound for good_answer.
    for (const char *name : {"good_answer", "praise"})
        QVERIFY(QFile::copy(gif, effects.filePath(QString::fromLatin1(name) + ".gif")));
    QVERIFY(QFile::copy(wav, effects.filePath(QStringLiteral("praise.wav"))));
    // A plain yellow 64x64 still stands in for the primary good_answer picture, so its screenshot
    // is easy to tell apart.
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(Qt::yellow);
    QVERIFY(still.save(effects.filePath(QStringLiteral("good_answer.png"))));
}

void TstReplayEvents::init()
{
    // Requests from the previous case would otherwise be counted by waitForRequest and
    // requests().size().
    m_server.clearRequests();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    // An empty time line, so a frame has no markers unless the case installs its own items.
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    m_server.setRoute(SchoolReplayRoutes::eventData());
    m_server.setRoute(SchoolRoute::json(reviewPath(), ok(QJsonObject{{"is_show", "0"}})));
    // Resets the shared lesson context before the default lesson loads, so speed or stage state
    // changed by one case does not reach the next.
    kavolo::test::resetLessonContext();
    // Teach type "1" is the default; cases that need primary ("2") call loadLesson again with
    // their own options.
    loadLesson(QStringLiteral("1"));
}

void TstReplayEvents::loadLesson(const QString &teachType, const QStringList &stages)
{
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.stages = stages;
    loadReplayLesson(m_server, options);
}

void TstReplayEvents::startPlaying(Stage &stage, FakeEngine &engine, qint64 duration)
{
    // The duration is set before opened is emitted; positionGuards shows that with a duration of 0
    // positions are ignored.
    engine.durationMs = duration;
    emit stage.player.opened();
    emit stage.player.playerstatuschange(PS_Playing);
}

// The four positions map to whole seconds: 1500 and 2500 give 1 and 2, 2600 gives 2 again (a
// repeated second is still reported), 3500 gives 3, and the time label shows 00:03.
void TstReplayEvents::playTimeAndSeek()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    startPlaying(stage, engine);
    for (qint64 ms : {1500, 2500, 2600, 3500})
        emit stage.player.positionChanged(ms);
    const QStringList expected{"{\"oper\":\"play-time\",\"time\":1}", "{\"oper\":\"play-time\",\"time\":2}",
                               "{\"oper\":\"play-time\",\"time\":2}", "{\"oper\":\"play-time\",\"time\":3}"};
    // The page reports what it got in parallel requests: count, not order.
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server).filter("play-time").size(), 4, 10000);
    QStringList got = pageMessages(m_server).filter("play-time");
    got.sort();
    QCOMPARE(got, expected);
    QCOMPARE(stage.child<QLabel>("timeLabel")->text(), QStringLiteral("00:03"));

    // A tutoring video tells the page nothing.
    stage.probe->setReplayType(1);
    // Replay type 1 is the tutoring video; these positions would report seconds 4 and 5 if they
    // reached the page.
    emit stage.player.positionChanged(4500);
    emit stage.player.positionChanged(5500);

    // Releasing the slider seeks there, whatever video plays.
    engine.seekResult = 0;
    QSlider *slider = stage.child<QSlider>("seekControl");
    slider->setValue(30000);
    emit slider->sliderReleased();
    // The seek goes to the slider value in milliseconds, and the player remembers it as its
    // target; the page then gets both play-time and play-seek for second 30.
    QCOMPARE(engine.seeks.last(), qint64(30000));
    QCOMPARE(stage.player.m_seekTarget, qint64(30000));
    QTRY_VERIFY_WITH_TIMEOUT(pageMessages(m_server).contains("{\"oper\":\"play-time\",\"time\":30}"), 10000);
    QVERIFY(pageMessages(m_server).contains("{\"oper\":\"play-seek\",\"time\":30}"));
    // The seek's messages, sent after the tutoring video's positions, reached
    // the page: a play time for those positions would have come before them.
    QVERIFY(!pageMessages(m_server).contains("{\"oper\":\"play-time\",\"time\":5}"));

    // At 0 the stream starts over.
    const int opens = engine.opens.size();
    slider->setValue(0);
    emit slider->sliderReleased();
    QCOMPARE(engine.opens.size(), opens + 1);
    QCOMPARE(engine.startPositions.last(), qint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(pageMessages(m_server).contains("{\"oper\":\"play-seek\",\"time\":0}"), 10000);
}

void TstReplayEvents::positionGuards_data()
{
    // Each row names one condition under which a position change must leave both the stored
    // position and the time label alone.
    QTest::addColumn<QString>("guard");
    QTest::newRow("ignore flag") << "ignore";
    QTest::newRow("repeated value") << "repeat";
    QTest::newRow("negative") << "negative";
    QTest::newRow("no engine") << "engine";
    QTest::newRow("duration 0") << "duration";
    QTest::newRow("not playing") << "status";
}

void TstReplayEvents::positionGuards()
{
    QFETCH(QString, guard);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    startPlaying(stage, engine);
    // The baseline the probe must still show after the guarded change.
    emit stage.player.positionChanged(7000);
    QCOMPARE(stage.probe->position(), qint64(7000));
    // 8000 differs from the baseline, so only the row's guard can be what keeps it out.
    qint64 next = 8000;
    if (guard == QLatin1String("ignore"))
        stage.player.m_ignorePosition = true;
    else if (guard == QLatin1String("repeat"))
        next = 7000;
    else if (guard == QLatin1String("negative"))
        next = -5;
    else if (guard == QLatin1String("engine"))
        stage.player.m_curPlayer = nullptr;
    else if (guard == QLatin1String("duration"))
        engine.durationMs = 0;
    else if (guard == QLatin1String("status"))
        emit stage.player.playerstatuschange(PS_Paused);
    // A sentinel label text; any time update from the guarded position would overwrite it.
    stage.child<QLabel>("timeLabel")->setText(QStringLiteral("unchanged"));
    emit stage.player.positionChanged(next);
    QCOMPARE(stage.probe->position(), qint64(7000));
    QCOMPARE(stage.child<QLabel>("timeLabel")->text(), QStringLiteral("unchanged"));
    // Points the player back at the engine for the "engine" row, before stage and engine are
    // destroyed.
    stage.player.m_curPlayer = &engine;
}

void TstReplayEvents::markerRequests_data()
{
    // Ordinary lessons pause at a marker while primary ones play on; both still ask for the event.
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("pauses");
    QTest::newRow("ordinary") << "1" << true;
    QTest::newRow("primary") << "2" << false;
}

void TstReplayEvents::markerRequests()
{
    QFETCH(QString, teachType);
    QFETCH(bool, pauses);
    loadLesson(teachType);
    // One time line item: event type 2 at 5000 ms for object 44, which the request query below
    // must carry.
    m_server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(2, "5000", "44")}));
    FakeEngine engine;
    engine.playing = true;
    Stage stage(&engine);
    stage.build();
    // Markers come from the time line reply, which arrives asynchronously after build.
    QTRY_COMPARE_WITH_TIMEOUT(stage.probe->markers().size(), 1, 10000);
    QSignalSpy sheets(stage.frame.data(), &ReplayFrameBase::SidAnswersheetData);
    startPlaying(stage, engine);
    // 4990 is still before the 5000 ms marker, so nothing pauses yet.
    emit stage.player.positionChanged(4990);
    QVERIFY(!engine.paused);
    // 5100 passes the marker; the pause depends on the teach type.
    emit stage.player.positionChanged(5100);
    QCOMPARE(engine.paused, pauses);
    // A further position in the same pass must not ask a second time, as the count at the end
    // shows.
    emit stage.player.positionChanged(5600);
    const auto request = m_server.waitForRequest(SchoolReplayRoutes::eventDataPath());
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    const QUrlQuery query = request->urlQuery();
    // Lesson id, course id and lesson token come from the lesson loaded by loadLesson; event type
    // and object id come from the marker.
    QCOMPARE(query.queryItemValue("lesson_id"), QStringLiteral("12"));
    QCOMPARE(query.queryItemValue("student_course_id"), QStringLiteral("5"));
    QCOMPARE(query.queryItemValue("event_type"), QStringLiteral("2"));
    QCOMPARE(query.queryItemValue("event_object_id"), QStringLiteral("44"));
    QCOMPARE(query.queryItemValue("student_lesson_token"), QStringLiteral("lesson-token-12"));
    QTRY_COMPARE_WITH_TIMEOUT(sheets.count(), 1, 10000);
    const QString text = sheets.first().at(0).toString();
    // The sheet text is a JSON object laid out over several lines, not the compact text it came in
    // as.
    QVERIFY2(text.contains(QLatin1Char('\n')), qPrintable(text));
    QVERIFY(QJsonDocument::fromJson(text.toUtf8()).isObject());
    QCOMPARE(sheets.first().at(1).value<QCefWebView *>(), stage.frame->findChild<QCefWebView *>());
    // Once per pass. The sheet came from the first request's answer; guards
    // against a second request sent with the first.
    QTest::qWait(500);
    QCOMPARE(m_server.requests(SchoolReplayRoutes::eventDataPath()).size(), 1);
}

void TstReplayEvents::speedRule_data()
{
    // Whether an answer sheet reply opens the sheet depends on the teach type and speed; a speed
    // left over from before the frame existed is reset.
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("earlierLesson");
    QTest::addColumn<bool>("shown");
    QTest::newRow("ordinary at 1.5") << "1" << 1.5 << false << false;
    QTest::newRow("primary at 1.5") << "2" << 1.5 << false << true;
    QTest::newRow("new frame after 1.5") << "1" << 1.5 << true << true;
}

void TstReplayEvents::speedRule()
{
    QFETCH(QString, teachType);
    QFETCH(double, speed);
    QFETCH(bool, earlierLesson);
    QFETCH(bool, shown);
    loadLesson(teachType);
    if (earlierLesson)
        ctx()->m_playSpeed = speed;
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    if (earlierLesson)
        QCOMPARE(ctx()->m_playSpeed, 1.0);
    else
        ctx()->m_playSpeed = speed;
    // Paused first, so a reply that is not shown visibly resumes the video.
    engine.paused = true;
    QSignalSpy sheets(stage.frame.data(), &ReplayFrameBase::SidAnswersheetData);
    // Hands in an answer sheet reply (type 2, object 44) directly, without a marker or a request.
    stage.frame->SltResThread(2, json(SchoolReplayRoutes::eventBody(2, QStringLiteral("44"))));
    QCOMPARE(sheets.count(), shown ? 1 : 0);
    // Not shown: the video goes on at once.
    QCOMPARE(engine.paused, shown);
    // Returns the shared speed to 1.0 so no later case starts at 1.5.
    ctx()->m_playSpeed = 1.0;
}

void TstReplayEvents::results_data()
{
    // op is the reply type given to SltResThread (0 time line, 1 red packet, 2 answer sheet, 3
    // lesson test, 4 effect, 5 H5), signal names the one signal expected, and box is text the
    // error modal must show, empty when none.
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("pausedAfter");
    QTest::addColumn<QString>("box");
    const QJsonObject packet{{"red_packet_id", "rp-9"}, {"teacher_name", "王老师"}, {"teacher_avatar", "a.png"}};
    QTest::newRow("red packet") << 1 << json(ok(packet)) << "red" << true << "";
    // An empty red packet reply means it was already grabbed: no signal, and the video resumes.
    QTest::newRow("red packet already grabbed") << 1 << json(ok(QJsonObject())) << "" << false << "";
    QTest::newRow("answer sheet without data") << 2 << json(ok(QJsonObject())) << "" << true << "";
    QTest::newRow("lesson test") << 3 << json(ok(QJsonObject{{"integral_num", "5"}, {"is_right", "1"}}))
                                 << "question" << true << "";
    QTest::newRow("h5 courseware") << 5 << json(ok(QJsonObject{{"id", "h5-1"}, {"mode_url", "http://x/y"}}))
                                   << "h5" << true << "";
    QTest::newRow("h5 without data") << 5 << json(ok(QJsonObject())) << "" << true << "";
    QTest::newRow("red packet 400") << 1 << json(kFailure) << "" << true << "红包数据获取失败.";
    QTest::newRow("answer sheet 400") << 2 << json(kFailure) << "" << true << "答题卡数据获取失败.";
    QTest::newRow("lesson test 400") << 3 << json(kFailure) << "" << true << "课堂测数据获取失败.";
    QTest::newRow("effect 400") << 4 << json(kFailure) << "" << true << "特效数据获取失败.";
    QTest::newRow("h5 400") << 5 << json(kFailure) << "" << true << "H5数据获取失败.";
    QTest::newRow("time line 400") << 0 << json(kFailure) << "" << true << "时间轴数据获取失败.";
    // A body that is not JSON at all fails the same way as a 400 time line.
    QTest::newRow("time line Error") << 0 << "Error" << "" << true << "时间轴数据获取失败.";
}

void TstReplayEvents::results()
{
    QFETCH(int, op);
    QFETCH(QString, body);
    QFETCH(QString, signal);
    QFETCH(bool, pausedAfter);
    QFETCH(QString, box);
    FakeEngine engine;
    Stage stage(&engine);
    // Log offset taken before build, so the wait below finds only lines this frame wrote.
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    ReplayFrameBase *frame = stage.frame;
    // The frame's own time line has come (empty) before the test's.
    QVERIFY(m_server.waitForRequest(SchoolReplayRoutes::timeLinePath()));
    // The log line shows the frame has handled its own time line reply, not only that the request
    // went out, so that reply cannot replace the markers set below.
    QVERIFY(kavolo::test::waitForLog(logStart, QByteArrayLiteral("ReplayFrameBase::SltResThread -- iOpType:0")));
    // A marker from before stays when a time line fails.
    PlayBackStc kept;
    kept.eventType = 3;
    kept.videoMillisecond = 9000;
    stage.probe->setMarkers({kept});
    // Paused first, so pausedAfter false proves the reply resumed playback.
    engine.paused = true;
    QSignalSpy red(frame, &ReplayFrameBase::SidRedpacketData);
    QSignalSpy question(frame, &ReplayFrameBase::signalQuestion);
    QSignalSpy h5(frame, &ReplayFrameBase::SigH5CourseRecEvent);
    QSignalSpy sheet(frame, &ReplayFrameBase::SidAnswersheetData);
    QString shown;
    // The modal is answered by a callback registered before the call, since the error box opens
    // inside SltResThread; its label text is kept for the check.
    if (!box.isEmpty())
        kavolo::test::answerNextModal([&shown](QWidget *modal) {
            shown = shownText(modal);
            modal->close();
        });
    frame->SltResThread(op, body);
    if (!box.isEmpty())
        QVERIFY2(shown.contains(box), qPrintable(shown));
    QCOMPARE(red.count(), signal == QLatin1String("red") ? 1 : 0);
    QCOMPARE(question.count(), signal == QLatin1String("question") ? 1 : 0);
    QCOMPARE(h5.count(), signal == QLatin1String("h5") ? 1 : 0);
    // None of these rows opens an answer sheet, including the one whose reply has no data.
    QCOMPARE(sheet.count(), 0);
    QCOMPARE(engine.paused, pausedAfter);
    if (signal == QLatin1String("red")) {
        const QJsonObject object = red.first().at(0).toJsonValue().toObject();
        QCOMPARE(object.value("red_packet_id").toString(), QStringLiteral("rp-9"));
        QCOMPARE(object.value("teacher_name").toString(), QStringLiteral("王老师"));
        QCOMPARE(object.value("teacher_avatar").toString(), QStringLiteral("a.png"));
        QCOMPARE(red.first().at(1).value<QCefWebView *>(), frame->findChild<QCefWebView *>());
    }
    if (signal == QLatin1String("question"))
        QCOMPARE(question.first().at(0).toJsonValue().toObject().value("integral_num").toString(), QStringLiteral("5"));
    if (signal == QLatin1String("h5"))
        QCOMPARE(h5.first().at(0).toJsonObject().value("id").toString(), QStringLiteral("h5-1"));
    // The marker set before the failed time line is still the only one.
    if (op == 0) {
        QCOMPARE(stage.probe->markers().size(), 1);
        QCOMPARE(stage.probe->markers().first().videoMillisecond, qint64(9000));
    }
}

void TstReplayEvents::effects_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("sound");
    // Remote URLs are never fetched; the local effect file name follows the uuid, not the URL, as
    // praise.wav for clap-2.wav?v=3 shows.
    const QString base = QStringLiteral("http://cdn.example.invalid/fx/");
    QTest::newRow("good answer") << "1" << "good_answer" << 2 << "" << "宝贝答得不错哦～" << "good_answer.gif" << "";
    QTest::newRow("good answer primary") << "2" << "good_answer" << 2 << "" << "宝贝答得不错哦～" << "good_answer.png"
                                         << "";
    QTest::newRow("praise") << "1" << "praise" << 1 << base + "clap-2.wav?v=3" << "老师给 你 一个大大的 赞！"
                            << "praise.gif" << "praise.wav";
    // For primary, praise shows a picture from the Qt resources instead of the stored gif, while
    // the sound still comes from the effects folder.
    QTest::newRow("praise primary, theme picture") << "2" << "praise" << 1 << base + "clap.wav"
                                                   << "老师给你一个大大的赞！" << ":/icon/playres/praise.png"
                                                   << "praise.wav";
    // A uuid that climbs out of the effects folder, and a sound name with a slash in it, both
    // produce no overlay.
    QTest::newRow("parent folder") << "1" << "../x" << 1 << "" << "" << "" << "";
    QTest::newRow("bad sound name") << "1" << "praise" << 1 << base + "clap.w/av" << "" << "" << "";
}

void TstReplayEvents::effects()
{
    QFETCH(QString, teachType);
    QFETCH(QString, uuid);
    QFETCH(int, type);
    QFETCH(QString, audio);
    QFETCH(QString, tip);
    QFETCH(QString, picture);
    QFETCH(QString, sound);
    loadLesson(teachType);
    FakeEngine engine;
    engine.playing = true;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    startPlaying(stage, engine);
    // The effect payload with the logged-in user as student; type, uuid and audio vary by row.
    const QJsonObject effect{{"uuid", uuid},
                             {"gif_url", "http://cdn.example.invalid/fx/" + uuid + ".gif"},
                             {"audio_url", audio},
                             {"type", type},
                             {"student_user_id", kUserId},
                             {"student_name", "小明"}};
    // Log offset taken before the effect, so the picture and sound line found below was written
    // for this effect.
    const qint64 logStart = logSize();
    stage.frame->SltResThread(4, json(ok(effect)));
    QWidget *overlay = nullptr;
    QString tipText;
    // Ordinary lessons use SEffectDialog and primary lessons SEffectDialogPri; whichever is found
    // is the overlay checked below.
    if (auto *ordinary = stage.frame->findChild<zorv::SEffectDialog *>()) {
        overlay = ordinary;
        tipText = ordinary->tipText;
    } else if (auto *primary = stage.frame->findChild<zorv::SEffectDialogPri *>()) {
        overlay = primary;
        tipText = primary->tipText;
    }
    // In every row the effect leaves the video playing.
    QVERIFY(!engine.paused);
    // An empty picture marks the rows where the effect is refused and no overlay may exist.
    if (picture.isEmpty()) {
        QVERIFY(!overlay);
        return;
    }
    QVERIFY(overlay);
    QCOMPARE(tipText, tip);
    // The overlay is placed in the frame's main grid layout rather than opened as a separate
    // window.
    QVERIFY(stage.child<QGridLayout>("mainlayout")->indexOf(overlay) >= 0);
    const QString log = logText(logStart);
    const QString effectsDir = ctx()->m_effectsDir;
    // Resource paths starting with ':' are logged as they are; other pictures are expected in the
    // effects folder.
    const QString picturePath = picture.startsWith(QLatin1Char(':')) ? picture : QDir(effectsDir).filePath(picture);
    const QString soundPath = sound.isEmpty() ? QString() : QDir(effectsDir).filePath(sound);
    // The frame logs "picture : sound", with an empty sound for good_answer; the last part of the
    // log is shown on failure.
    QVERIFY2(log.contains(picturePath + " : " + soundPath), qPrintable(log.right(1500)));
    // Only the ordinary good_answer row takes a screenshot.
    if (uuid == QLatin1String("good_answer") && teachType == QLatin1String("1")) {
        // The overlay's layout and first paint requests have run.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replayevents_effect")));
    }
    // The overlay goes by itself.
    QPointer<QWidget> gone(overlay);
    QTRY_VERIFY_WITH_TIMEOUT(!gone, 15000);
}

void TstReplayEvents::resumeTip_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("text");
    // 65000 ms is 1 min 5 s: ordinary shows mm:ss as 01:05, primary shows hh:mm:ss as 00:01:05.
    QTest::newRow("ordinary") << "1" << " 上次播放至：01:05";
    QTest::newRow("primary") << "2" << " 上次播放至：00:01:05";
}

void TstReplayEvents::resumeTip()
{
    QFETCH(QString, teachType);
    QFETCH(QString, text);
    loadLesson(teachType);
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    QWidget *tip = stage.child<QWidget>("widgetSkipP");
    // The tip stays 5 s, counted in the frame's 100 ms ticks: measured from
    // the call that shows it, it goes no sooner than 4.5 s later (ticks may
    // come a little early, a loaded machine only makes them late).
    QElapsedTimer sinceShown;
    // -1 means not hidden yet; only the first sigDisplaySkip is timed.
    qint64 hiddenAfterMs = -1;
    const QMetaObject::Connection hiding =
        connect(stage.frame.data(), &ReplayFrameBase::sigDisplaySkip, this, [&] {
            if (hiddenAfterMs < 0)
                hiddenAfterMs = sinceShown.elapsed();
        });
    sinceShown.start();
    stage.frame->TipLastPlayRecord(65000);
    QCOMPARE(stage.child<QLabel>("label_lastTime")->text(), text);
    QVERIFY(!tip->isHidden());
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), teachType == QLatin1String("2")
                                                               ? QStringLiteral("replayevents_tip_primary")
                                                               : QStringLiteral("replayevents_tip")));
    // Waits well beyond 5 s so a slow machine still passes; the lower bound is checked below.
    QTRY_VERIFY_WITH_TIMEOUT(tip->isHidden(), 30000);
    disconnect(hiding);
    QVERIFY2(hiddenAfterMs >= 4500, qPrintable(QString::number(hiddenAfterMs)));

    // Closed by hand: the countdown's end changes nothing visible.
    stage.frame->TipLastPlayRecord(65000);
    QSignalSpy ended(stage.frame.data(), &ReplayFrameBase::sigDisplaySkip);
    stage.child<QPushButton>("BtnCloseSkip")->click();
    QVERIFY(tip->isHidden());
    // The countdown still finishes and signals once, but the tip stays hidden.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QVERIFY(tip->isHidden());
}

void TstReplayEvents::tipOnSwitch_data()
{
    QTest::addColumn<qint64>("saved");
    QTest::addColumn<bool>("tip");
    // The tip is offered only for a saved position earlier than one second before the clip's end:
    // at the limit nothing is shown, one millisecond before it the tip appears, and 0 never shows
    // it.
    const qint64 limit = qint64(SchoolRecordedLesson::kClipSeconds) * 1000 - 1000;
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("at the limit") << limit << false;
    QTest::newRow("one ms before") << limit - 1 << true;
}

void TstReplayEvents::tipOnSwitch()
{
    QFETCH(qint64, saved);
    QFETCH(bool, tip);
    loadLesson(QStringLiteral("1"), {"major_first", "assistant_first"});
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Saved position for stage 1, the assistant stage the button switches to.
    stage.probe->setSavedPosition(1, saved);
    stage.child<QPushButton>("btnAssistantO")->click();
    QCOMPARE(!stage.child<QWidget>("widgetSkipP")->isHidden(), tip);
    // Even with a tip, the switched stage opens at position 0; the tip only offers the jump.
    QCOMPARE(engine.startPositions.last(), qint64(0));
}

void TstReplayEvents::continueWatching()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    startPlaying(stage, engine);
    stage.frame->TipLastPlayRecord(65000);
    // The position the tip offers: what "继续观看" goes to.
    stage.probe->setResumePosition(65000);
    QPushButton *jump = stage.child<QPushButton>("pbtnJump");

    // While playing: the position moves, the clip is not asked for again.
    engine.playing = true;
    const int opens = engine.opens.size();
    jump->click();
    QCOMPARE(engine.opens.size(), opens);
    // The jump sets the position directly on the playing engine.
    QCOMPARE(engine.positions.last(), qint64(65000));
    QVERIFY(stage.child<QWidget>("widgetSkipP")->isHidden());

    // While stopped: the clip opens at the position; older positions that
    // still come in are ignored until it opened.
    engine.playing = false;
    stage.frame->TipLastPlayRecord(65000);
    jump->click();
    // Stopped, the jump opens the clip again with 65000 as its start position.
    QCOMPARE(engine.opens.size(), opens + 1);
    const qint64 target = engine.startPositions.last();
    QCOMPARE(target, qint64(65000));
    // A position 3 s before the target arrives before opened and is not taken.
    emit stage.player.positionChanged(target - 3000);
    QVERIFY(stage.probe->position() != target - 3000);
    emit stage.player.positionChanged(target + 500);
    // opened ends the ignoring; from then on positions are taken as they come, even ones that go
    // backwards.
    emit stage.player.opened();
    emit stage.player.positionChanged(target + 1500);
    QCOMPARE(stage.probe->position(), target + 1500);
    emit stage.player.positionChanged(target - 2000);
    QCOMPARE(stage.probe->position(), target - 2000);
}

void TstReplayEvents::endAndAgain_data()
{
    QTest::addColumn<QString>("teachType");
    // Replay type 1, the tutoring video, ends without a review check; the lecture rows expect
    // exactly one.
    QTest::addColumn<int>("replayType");
    QTest::addColumn<bool>("reviewCheck");
    QTest::newRow("ordinary lecture") << "1" << 0 << true;
    QTest::newRow("primary lecture") << "2" << 0 << true;
    QTest::newRow("tutoring video") << "1" << 1 << false;
}

void TstReplayEvents::endAndAgain()
{
    QFETCH(QString, teachType);
    QFETCH(int, replayType);
    QFETCH(bool, reviewCheck);
    const bool primary = teachType == QLatin1String("2");
    loadLesson(teachType);
    // A lesson test event (type 3) at 5000 ms for object 61, and a review that is offered.
    m_server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(3, "5000", "61")}));
    m_server.setRoute(SchoolRoute::json(reviewPath(), ok(QJsonObject{{"is_show", "1"}})));
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    stage.waitForPage(m_server);
    QTRY_COMPARE_WITH_TIMEOUT(stage.probe->markers().size(), 1, 10000);
    // Construction asks once whether a review is offered, but opens no modal.
    QVERIFY(m_server.waitForRequest(reviewPath()));
    // The construction check only learns that the review is offered.
    QVERIFY(kavolo::test::waitForLog(logStart, QByteArrayLiteral("检查是否需要显示课程评价 -- 请求结果:")));
    QVERIFY(!QApplication::activeModalWidget());
    startPlaying(stage, engine);
    // 5200 passes the marker, so the lesson test is requested once in this pass.
    emit stage.player.positionChanged(5200);
    QVERIFY(m_server.waitForRequest(SchoolReplayRoutes::eventDataPath()));
    stage.probe->setReplayType(replayType);
    // Cleared after the marker request, so the counts below see only the end check and the
    // replay's requests.
    m_server.clearRequests();

    int reviews = 0;
    // The review modal is answered by callback, with up to 15 s for it to appear after the end.
    if (reviewCheck)
        kavolo::test::answerNextModal([&reviews](QWidget *modal) {
            ++reviews;
            modal->close();
        }, 15000);
    const int stops = engine.stops;
    // A position near the 120000 ms duration, then the probe's play-over and the engine's end
    // status; the engine is stopped exactly once.
    emit stage.player.positionChanged(119200);
    stage.probe->playOver();
    emit stage.player.playerstatuschange(PS_End);
    QCOMPARE(engine.stops, stops + 1);
    // Primary shows its end panel widget_10, with its own text and an exit button; ordinary shows
    // label_Over.
    QWidget *panel = stage.child<QWidget>(primary ? "widget_10" : "label_Over");
    QVERIFY(!panel->isHidden());
    QVERIFY(!stage.child<QPushButton>("btnPlayAgain")->isHidden());
    if (primary) {
        QCOMPARE(stage.child<QLabel>("label_Over")->text(), QStringLiteral("本课次回放学习已完成"));
        QVERIFY(!stage.child<QPushButton>("btnOut")->isHidden());
    }
    if (reviewCheck) {
        QTRY_COMPARE_WITH_TIMEOUT(reviews, 1, 15000);
        // The check at the end is the only review request after the clear.
        QCOMPARE(m_server.requests(reviewPath()).size(), 1);
    } else {
        // The end was handled above (the panel is up); guards against a
        // check it sent that is still on its way.
        QTest::qWait(1000);
        QCOMPARE(m_server.requests(reviewPath()).size(), 0);
    }
    // Guards against a second review (or a late first one).
    QTest::qWait(500);
    QCOMPARE(reviews, reviewCheck ? 1 : 0);

    // Again from the start, in the same quality; the lesson test already
    // re-enacted stays silent.
    stage.probe->setReplayType(0);
    // Playing again must reopen the same URL, that is the same quality, from 0.
    const QString url = engine.opens.last();
    stage.child<QPushButton>("btnPlayAgain")->click();
    QVERIFY(panel->isHidden());
    QCOMPARE(engine.opens.last(), url);
    QCOMPARE(engine.startPositions.last(), qint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(pageMessages(m_server).contains("{\"oper\":\"play-seek\",\"time\":0}"), 10000);
    emit stage.player.playerstatuschange(PS_Playing);
    // Positions pass 5000 again; the lesson test already handled must not be requested a second
    // time.
    for (qint64 ms : {4000, 5100, 5500})
        emit stage.player.positionChanged(ms);
    // The heartbeat goes through the same request thread, so once it arrives any queued event
    // request would have arrived before it.
    QVERIFY(requestMarker(stage, engine, m_server));
    QCOMPARE(m_server.requests(SchoolReplayRoutes::eventDataPath()).size(), 0);
}

void TstReplayEvents::pauseToggles()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(!engine.paused);
    // The small test handler toggles pause: the first call pauses, the second resumes.
    stage.frame->hanldeMinTest(QStringLiteral("60"), QStringLiteral("小测"));
    QVERIFY(engine.paused);
    stage.frame->hanldeMinTest(QStringLiteral("60"), QStringLiteral("小测"));
    QVERIFY(!engine.paused);
    engine.paused = true;
    // Closing the question resumes and sets the play button's status to "play"; closing again
    // while playing keeps it playing.
    stage.frame->hanldeCloseQues();
    QVERIFY(!engine.paused);
    QCOMPARE(stage.child<QPushButton>("playAndPauseBtn")->property("status").toString(), QStringLiteral("play"));
    stage.frame->hanldeCloseQues();
    QVERIFY(!engine.paused);
}

void TstReplayEvents::effectOverPlayingClip()
{
    // No fake engine: the stage plays the generated clip with the real player.
    Stage stage;
    stage.host->show();
    stage.build();
    zorv::QPlayerBase *engine = stage.player.m_curPlayer;
    // Up to 60 s for the real player to start and pass its first second.
    QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying() && engine->position() > 1000, 60000);
    const QJsonObject effect{{"uuid", "good_answer"},
                             {"gif_url", "http://cdn.example.invalid/fx/good_answer.gif"},
                             {"audio_url", ""},
                             {"type", 2},
                             {"student_user_id", kUserId}};
    stage.frame->SltResThread(4, json(ok(effect)));
    // The overlay exists as soon as the effect reply is handled; showing it can take longer.
    QVERIFY(stage.frame->findChild<zorv::SEffectDialog *>());
    QTRY_VERIFY_WITH_TIMEOUT(stage.frame->findChild<zorv::SEffectDialog *>()->isVisible(), 15000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replayevents_effect_playing")));
    // The video goes on under the effect.
    const qint64 before = engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > before + 500, 10000);
    // The effect never pauses the real player.
    QVERIFY(!engine->isPaused());
}

// Entry point for the page view tests, running TstReplayEvents.
KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayEvents)
#include "tst_replayevents.moc"
