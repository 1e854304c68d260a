// The speaking-seat panel against the scripted real-time backend (and the
// local one) and the local school server: what it asks of the layer, what it
// reports to the server, what it tells its owner and what it shows.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "entity/qlessoninfoent.h"
#include "faketrtccloud.h"
#include "live/speakvideoframe.h"
#include "platform/rtc/trtccloud.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_speakvideoframe.h"

using namespace kavolo::test;

namespace {

const QString kReportPath = QStringLiteral("/api/live/responseInvite");
const QString kToken = QStringLiteral("login-tok-7f3a91");
const QString kLessonToken = QStringLiteral("lesson-tok-55e2c8");
const QString kUserSign = QStringLiteral("SIG-b0d7e1-secret");
const QString kTeacher = QStringLiteral("teacher-rtc");
const QString kPupil = QStringLiteral("pupil-rtc");

// The pairs every report carries, in the order of the join report.
const QString kJoinPairs = QStringLiteral("lesson_id=L&student_lesson_token=%1&invite_id=I&is_agree=%2"
                                          "&student_course_id=C&student_device_status=2\r\n\r\n");

FakeRtcScript quietScript()
{
    FakeRtcScript script;
    script.sendLocalFrames = false;
    return script;
}

// Proof that the panel has handled every room event the backend delivered before the call: the
// backend calls its callbacks in order, so once a marker event reached one of ours, the panel's
// adapter has queued all earlier ones to this thread, and flushing the queue runs them.
constexpr int kMarkerWarning = 4711;

bool panelCaughtUp(FakeTRTCCloud *fake)
{
    struct Marker : ITRTCCloudCallback
    {
        void onError(int, const char *, void *) override {}
        void onWarning(int code, const char *, void *) override
        {
            if (code == kMarkerWarning)
                seen = true;
        }
        void onEnterRoom(int) override {}
        void onExitRoom(int) override {}
        std::atomic<bool> seen{false};
    } marker;
    fake->addCallback(&marker);
    fake->fire([](ITRTCCloudCallback *c) { c->onWarning(kMarkerWarning, "marker", nullptr); });
    const bool seen = QTest::qWaitFor([&] { return marker.seen.load(); }, 30000);
    fake->removeCallback(&marker);
    return seen && kavolo::test::flushPostedEvents();
}

// The picture the panel shows for the pupil's camera (null when none).
QImage shownPicture(SpeakVideoFrame *panel)
{
    return panel->ui->video->pixmap(Qt::ReturnByValue).toImage();
}

QRgb centre(const QImage &image)
{
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

QImage filled(QRgb colour)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestSpeakVideoFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void joinReportsAfterFirstFrame_data();
    void joinReportsAfterFirstFrame();
    void failedEntryReportsRefusal();
    void errorReportedOncePerInvitation_data();
    void errorReportedOncePerInvitation();
    void leavingTheRoom_data();
    void leavingTheRoom();
    void lateLeaveAnswerAfterEnteringAgain_data();
    void lateLeaveAnswerAfterEnteringAgain();
    void twoLeavesAnsweredAfterBoth();
    void leaveAskedTwiceAnsweredOnce_data();
    void leaveAskedTwiceAnsweredOnce();
    void framesRoutedByUser();
    void teacherVideoOffGivesTransparentPicture();
    void deletingInRoomDestroysInstance();
    void localBackendCannotEnter();
    void screenshotShowsCameraAndName();
    void logHoldsNoSecrets();

private:
    std::unique_ptr<SpeakVideoFrame> makePanel();
    // The fake layer playing `script`, and m_panel on it, its pictures dropped.
    FakeTRTCCloud *installPanel(const FakeRtcScript &script);
    // m_panel in a first room, left without an answer yet (the fake answers
    // nothing by itself), then in a second room whose pictures it shows.
    void enterAgainBeforeLeaveAnswer();
    // The pupil's own leave answered: the lesson is let go once (nothing more
    // comes once the panel has caught up) and the views are stopped once.
    void roomLeftOnce(FakeTRTCCloud *fake, const QSignalSpy &exited);
    QVector<SchoolRequest> reports() const { return m_server.requests(kReportPath); }
    bool waitForReports(int count, int timeoutMs = 30000) const
    {
        return m_server.waitFor([&] { return m_server.requests(kReportPath).size() >= count; }, timeoutMs);
    }

    SchoolServer m_server;
    std::unique_ptr<SpeakVideoFrame> m_panel;
};

void TestSpeakVideoFrame::initTestCase()
{
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(m_server.listen());
    m_server.setRoute(SchoolRoute::json(kReportPath, QJsonObject{{QStringLiteral("status_code"), 200}}));

    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    QCOMPARE(context->confValue(QStringLiteral("InvSpeak")), m_server.url(kReportPath));
    context->m_loginStorage.user.user_access_token = kToken;
    context->m_lessonInfo->lesson_id = QStringLiteral("L");
    context->m_lessonInfo->student_lesson_token = kLessonToken;
    context->m_lessonInfo->student_course_id = QStringLiteral("C");
    FakeTRTCCloud::install();
}

void TestSpeakVideoFrame::init()
{
    m_server.clearRequests();
    FakeTRTCCloud::install(FakeRtcScript());
    zorv::ServerContext::instance()->m_settings->remove(zorv::SettingsKey::kCameraName);
    zorv::ServerContext::instance()->micName.clear();
}

void TestSpeakVideoFrame::cleanup()
{
    m_panel.reset();
    // A panel's end destroys the instance; nothing must be left for the next test.
    QVERIFY(!zorv::rtc::cachedCloud());
    QVERIFY(!FakeTRTCCloud::current());
}

FakeTRTCCloud *TestSpeakVideoFrame::installPanel(const FakeRtcScript &script)
{
    FakeTRTCCloud::install(script);
    m_panel = makePanel();
    m_panel->m_pictureCallback = [](QImage) {};
    return FakeTRTCCloud::current();
}

std::unique_ptr<SpeakVideoFrame> TestSpeakVideoFrame::makePanel()
{
    auto panel = std::make_unique<SpeakVideoFrame>();
    zorv::QInviteSpeakData &invite = panel->m_inviteData;
    invite.invite_id = QStringLiteral("I");
    invite.teacher_rtc_user_id = kTeacher;
    invite.web_rtc.rtc_user_id = kPupil;
    invite.web_rtc.room_id = QStringLiteral("90017");
    invite.web_rtc.user_sign = kUserSign;
    invite.web_rtc.sdk_app_id = QStringLiteral("1400188366");
    return panel;
}

void TestSpeakVideoFrame::roomLeftOnce(FakeTRTCCloud *fake, const QSignalSpy &exited)
{
    QTRY_COMPARE(exited.size(), 1);
    QVERIFY(panelCaughtUp(fake));
    QCOMPARE(exited.size(), 1);
    QCOMPARE(exited.first().first().toString(), QStringLiteral("主动调用 exitRoom 退房"));
    QVERIFY(m_panel->m_bExitRoom);
    QCOMPARE(fake->count("stopAllRemoteView"), 1);
}

void TestSpeakVideoFrame::enterAgainBeforeLeaveAnswer()
{
    FakeRtcScript script = quietScript();
    script.answerExitRoom = false; // the test hands the answers out itself
    FakeTRTCCloud::install(script);
    m_panel = makePanel();
    m_panel->resize(348, 267);
    m_panel->m_pictureCallback = [](QImage) {};
    FakeTRTCCloud *fake = FakeTRTCCloud::current();

    // First room: entered, then left; its answer is still on its way.
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    m_panel->closeInv(false);
    QCOMPARE(fake->count("exitRoom"), 1);

    // Second room, entered as a new invitation does.
    m_panel->m_bExitRoom = false;
    m_panel->joinRoom();
    QVERIFY(waitForReports(2));
    QCOMPARE(fake->count("enterRoom"), 2);
    fake->sendFrame(QString(), filled(qRgb(30, 160, 220)));
    QTRY_COMPARE(centre(shownPicture(m_panel.get())), qRgb(30, 160, 220));
}

void TestSpeakVideoFrame::joinReportsAfterFirstFrame_data()
{
    QTest::addColumn<QString>("storedCamera");
    QTest::addColumn<QString>("micName");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("mic");

    QTest::newRow("first devices") << "" << "" << "/dev/cam-a" << "mic-a";
    QTest::newRow("stored camera, named microphone") << "/dev/cam-b" << "Headset 耳机" << "/dev/cam-b" << "mic-b";
    QTest::newRow("unknown ones fall back to the first") << "/dev/gone" << "Gone" << "/dev/cam-a" << "mic-a";
}

void TestSpeakVideoFrame::joinReportsAfterFirstFrame()
{
    QFETCH(QString, storedCamera);
    QFETCH(QString, micName);
    QFETCH(QString, camera);
    QFETCH(QString, mic);

    FakeRtcScript script = quietScript();
    script.cameras = {{QStringLiteral("Cam A"), QStringLiteral("/dev/cam-a")},
                      {QStringLiteral("Cam B"), QStringLiteral("/dev/cam-b")}};
    script.mics = {{QStringLiteral("Built-in"), QStringLiteral("mic-a")},
                   {QStringLiteral("Headset 耳机"), QStringLiteral("mic-b")}};
    FakeTRTCCloud::install(script);
    zorv::ServerContext *context = zorv::ServerContext::instance();
    if (!storedCamera.isEmpty())
        context->m_settings->setValue(zorv::SettingsKey::kCameraName, storedCamera);
    context->micName = micName;

    m_panel = makePanel();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QVERIFY(fake);
    QCOMPARE(fake->callbackCount(), 1);
    m_panel->joinRoom();

    QVERIFY(waitForReports(1));
    const QVector<kavolo::test::RtcCall> calls = fake->calls();
    QStringList names;
    for (const auto &call : calls)
        names << call.name;
    const QStringList expected{
        "addCallback", "setVideoEncoderParam", "setNetworkQosParam", "enterRoom", "startLocalPreview",
        "setLocalVideoRenderCallback", "startLocalAudio", "getCameraDevicesList", "setCurrentCameraDevice",
        "getMicDevicesList", "setCurrentMicDevice"};
    QCOMPARE(names, expected);
    QCOMPARE(calls[1].args, QVariantList({56, 0, 15, 100, false}));
    QCOMPARE(calls[2].args, QVariantList({1, 1}));
    const QVariantMap room = calls[3].args.at(0).toMap();
    QCOMPARE(room.value("sdkAppId").toUInt(), 1400188366u);
    QCOMPARE(room.value("roomId").toUInt(), 90017u);
    QCOMPARE(room.value("userId").toString(), kPupil);
    QCOMPARE(room.value("userSig").toString(), kUserSign);
    QCOMPARE(room.value("role").toInt(), 20);
    QCOMPARE(room.value("streamIdIsNull").toBool(), false);
    QCOMPARE(room.value("streamId").toString(), QString());
    QCOMPARE(room.value("nullTexts").toInt(), 3);
    QCOMPARE(calls[3].args.at(1).toInt(), 0);
    QCOMPARE(calls[4].args, QVariantList({true}));
    QCOMPARE(calls[5].args, QVariantList({3, 1, true}));
    QCOMPARE(calls[8].args, QVariantList({camera}));
    QCOMPARE(calls[10].args, QVariantList({mic}));

    const SchoolRequest report = reports().first();
    QCOMPARE(report.method, QByteArray("POST"));
    QCOMPARE(report.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(report.header("Authorization"), kToken.toUtf8());
    QCOMPARE(report.header("ZORV-ONLINE-VERSION"), context->getApiVersion().toUtf8());
    QCOMPARE(report.header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    QCOMPARE(QString::fromUtf8(report.body), kJoinPairs.arg(kLessonToken, "1"));

    // One report per first local frame: nothing follows. Every room event so far has been handled;
    // a report one of them posted would reach the server within this window.
    QVERIFY(panelCaughtUp(fake));
    QTest::qWait(300);
    QCOMPARE(reports().size(), 1);
}

void TestSpeakVideoFrame::failedEntryReportsRefusal()
{
    FakeRtcScript script = quietScript();
    script.enterResult = -1;
    FakeTRTCCloud::install(script);
    m_panel = makePanel();
    QSignalSpy closed(m_panel.get(), &SpeakVideoFrame::signalVideoClose);
    m_panel->joinRoom();

    QVERIFY(waitForReports(1));
    QCOMPARE(QString::fromUtf8(reports().first().body),
             QStringLiteral("student_cancel_reason=加入房间失败&") + kJoinPairs.arg(kLessonToken, "2"));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(FakeTRTCCloud::current()->count("startLocalPreview"), 0);
    // Every room event so far has been handled; a report one of them posted would reach the
    // server within this window.
    QVERIFY(panelCaughtUp(FakeTRTCCloud::current()));
    QTest::qWait(300);
    QCOMPARE(reports().size(), 1);
}

void TestSpeakVideoFrame::errorReportedOncePerInvitation_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");

    QTest::newRow("camera") << -1301 << "打开摄像头失败" << 1;
    QTest::newRow("microphone busy") << -1319 << "麦克风正在被占用中" << 0;
    QTest::newRow("room") << -3301 << "进入房间失败" << 3;
    QTest::newRow("unknown code keeps the layer's text") << -9999 << "layer: 设备 gone" << 3;
}

void TestSpeakVideoFrame::errorReportedOncePerInvitation()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, status);

    FakeTRTCCloud::install(quietScript());
    m_panel = makePanel();
    QSignalSpy shown(m_panel.get(), &SpeakVideoFrame::sigRTCErrToParent);
    QSignalSpy closed(m_panel.get(), &SpeakVideoFrame::signalVideoClose);
    m_panel->joinRoom();
    QVERIFY(waitForReports(1)); // the join report
    m_server.clearRequests();

    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    fake->fire([code](ITRTCCloudCallback *c) { c->onError(code, "layer: 设备 gone", nullptr); });
    QVERIFY(waitForReports(1));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toString(), text);
    const QString expected =
        QStringLiteral("student_cancel_reason=%1&lesson_id=L&student_lesson_token=%2&invite_id=I"
                       "&student_course_id=C&is_agree=2&student_device_status=%3")
            .arg(text, kLessonToken)
            .arg(status);
    QCOMPARE(QString::fromUtf8(reports().first().body), expected);
    QCOMPARE(reports().first().header("Authorization"), kToken.toUtf8());
    // onError and the queued report both close the seat.
    QTRY_COMPARE(closed.count(), 2);

    // A second error is shown and closes again, but posts nothing.
    fake->fire([code](ITRTCCloudCallback *c) { c->onError(code, "again", nullptr); });
    QTRY_COMPARE(closed.count(), 4);
    QCOMPARE(shown.count(), 2);
    // The error report's step has run (its close is the fourth); a report it posted would reach
    // the server within this window.
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(300);
    QCOMPARE(reports().size(), 1);
    QVERIFY(m_panel->m_bErrorSent);
    m_panel->joinRoom(); // refused while the error stands
    QCOMPARE(fake->count("enterRoom"), 1);
}

void TestSpeakVideoFrame::leavingTheRoom_data()
{
    QTest::addColumn<bool>("enter");
    QTest::addColumn<bool>("goBack");
    QTest::addColumn<int>("exitReason");
    QTest::addColumn<int>("exitRoomCalls");
    QTest::addColumn<QStringList>("exitSignals");

    QTest::newRow("go back without room") << false << true << 0 << 0 << QStringList{""};
    QTest::newRow("stay, without room") << false << false << 0 << 1 << QStringList{};
    QTest::newRow("stay, in room") << true << false << 0 << 1 << QStringList{};
    QTest::newRow("go back, in room") << true << true << 0 << 1 << QStringList{"主动调用 exitRoom 退房"};
    QTest::newRow("kicked") << true << true << 1 << 1 << QStringList{"被服务器踢出当前房间"};
    QTest::newRow("dissolved") << true << true << 2 << 1 << QStringList{"当前房间整个被解散"};
    QTest::newRow("other reason") << true << true << 5 << 1 << QStringList{"主动离开房间"};
}

void TestSpeakVideoFrame::leavingTheRoom()
{
    QFETCH(bool, enter);
    QFETCH(bool, goBack);
    QFETCH(int, exitReason);
    QFETCH(int, exitRoomCalls);
    QFETCH(QStringList, exitSignals);

    FakeRtcScript script = quietScript();
    script.exitReason = exitReason;
    FakeTRTCCloud *fake = installPanel(script);
    if (enter) {
        m_panel->joinRoom();
        QVERIFY(waitForReports(1));
    }
    QSignalSpy exited(m_panel.get(), &SpeakVideoFrame::sigExitRoom);
    fake->clearCalls();
    m_panel->closeInv(goBack);
    if (!enter && goBack) {
        // At once, without the layer.
        QCOMPARE(exited.count(), 1);
    } else {
        // The room-left answer undoes the preview and the views.
        QTRY_COMPARE(fake->count("stopAllRemoteView"), 1);
        QStringList names;
        for (const auto &call : fake->calls())
            names << call.name;
        QCOMPARE(names, QStringList({"exitRoom", "startLocalPreview", "setLocalVideoRenderCallback",
                                     "stopLocalPreview", "stopAllRemoteView"}));
        QCOMPARE(fake->calls("setLocalVideoRenderCallback").first().args, QVariantList({0, 0, false}));
    }
    // The fake's callbacks and what they queued here have run.
    QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(fake->count("exitRoom"), exitRoomCalls);
    QStringList texts;
    for (const QList<QVariant> &args : exited)
        texts << args.first().toString();
    QCOMPARE(texts, exitSignals);
}

void TestSpeakVideoFrame::lateLeaveAnswerAfterEnteringAgain_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("newRoomLeft");

    // The answer to leaving the first room belongs to that room.
    QTest::newRow("own leave answered late") << 0 << false;
    // A removal by the server concerns the room the pupil is in.
    QTest::newRow("removed by the server") << 1 << true;
}

void TestSpeakVideoFrame::lateLeaveAnswerAfterEnteringAgain()
{
    QFETCH(int, reason);
    QFETCH(bool, newRoomLeft);

    enterAgainBeforeLeaveAnswer();
    if (QTest::currentTestFailed())
        return;
    FakeTRTCCloud *fake = FakeTRTCCloud::current();

    fake->clearCalls();
    QSignalSpy exited(m_panel.get(), &SpeakVideoFrame::sigExitRoom);
    fake->fire([reason](ITRTCCloudCallback *c) { c->onExitRoom(reason); });
    // A later callback on the same road proves the answer has been handled.
    fake->fire([](ITRTCCloudCallback *c) { c->onRemoteUserEnterRoom("teacher-rtc"); });
    QTRY_COMPARE(fake->count("setRemoteVideoRenderCallback"), 1);

    const QStringList leaveCalls{"startLocalPreview", "setLocalVideoRenderCallback", "stopLocalPreview",
                                 "stopAllRemoteView"};
    QCOMPARE(m_panel->m_bExitRoom, newRoomLeft);
    QVERIFY(exited.isEmpty());
    if (newRoomLeft) {
        for (const QString &name : leaveCalls)
            QCOMPARE(fake->count(name), 1);
        return;
    }
    for (const QString &name : leaveCalls)
        QCOMPARE(fake->count(name), 0);

    // The second room is still live: its pictures keep coming ...
    fake->sendFrame(QString(), filled(qRgb(240, 120, 40)));
    QTRY_COMPARE(centre(shownPicture(m_panel.get())), qRgb(240, 120, 40));

    // ... and leaving the lesson leaves it, then waits for its own answer.
    m_panel->closeInv(true);
    QCOMPARE(fake->count("exitRoom"), 1);
    QVERIFY(exited.isEmpty());
    fake->fire([](ITRTCCloudCallback *c) { c->onExitRoom(0); });
    QTRY_COMPARE(exited.size(), 1);
    QCOMPARE(exited.first().first().toString(), QStringLiteral("主动调用 exitRoom 退房"));
    QVERIFY(m_panel->m_bExitRoom);
    for (const QString &name : leaveCalls)
        QCOMPARE(fake->count(name), 1);
}

void TestSpeakVideoFrame::twoLeavesAnsweredAfterBoth()
{
    // Room 1 entered and left (the seat closes); room 2 entered and left as
    // the lesson is left. Neither answer has come yet.
    enterAgainBeforeLeaveAnswer();
    if (QTest::currentTestFailed())
        return;
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QSignalSpy exited(m_panel.get(), &SpeakVideoFrame::sigExitRoom);
    m_panel->closeInv(true);
    QCOMPARE(fake->count("exitRoom"), 2);
    QVERIFY(panelCaughtUp(fake));
    QVERIFY(exited.isEmpty());

    // Room 1's answer: room 2's leave is still awaited, so the lesson may not go yet.
    fake->clearCalls();
    fake->fire([](ITRTCCloudCallback *c) { c->onExitRoom(0); });
    QVERIFY(panelCaughtUp(fake));
    QVERIFY(exited.isEmpty());
    QVERIFY(!m_panel->m_bExitRoom);
    QCOMPARE(fake->count("stopAllRemoteView"), 0);

    // Room 2's answer: now the room is left, once.
    fake->fire([](ITRTCCloudCallback *c) { c->onExitRoom(0); });
    roomLeftOnce(fake, exited);
}

void TestSpeakVideoFrame::leaveAskedTwiceAnsweredOnce_data()
{
    QTest::addColumn<bool>("answerOnce");
    QTest::newRow("the layer answers the first leave only") << true;
    QTest::newRow("the layer answers every leave") << false;
}

void TestSpeakVideoFrame::leaveAskedTwiceAnsweredOnce()
{
    // The seat closes, then the lesson is left before the layer has answered:
    // one room, asked to be left twice, which the layer answers once or twice.
    QFETCH(bool, answerOnce);
    FakeRtcScript script = quietScript();
    script.answerExitOncePerRoom = answerOnce;
    FakeTRTCCloud *fake = installPanel(script);
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    QSignalSpy exited(m_panel.get(), &SpeakVideoFrame::sigExitRoom);
    m_panel->closeInv(false);
    m_panel->closeInv(true);
    QCOMPARE(fake->count("exitRoom"), 2);

    // The first answer lets the lesson go, once.
    roomLeftOnce(fake, exited);
    if (QTest::currentTestFailed())
        return;

    // Nothing of that room is still awaited: the next room entered and left
    // goes on its own answer.
    m_panel->m_bExitRoom = false;
    m_panel->joinRoom();
    QVERIFY(waitForReports(2));
    QCOMPARE(fake->count("enterRoom"), 2);
    m_panel->closeInv(true);
    QTRY_COMPARE(exited.size(), 2);
    QCOMPARE(exited.last().first().toString(), QStringLiteral("主动调用 exitRoom 退房"));
    QCOMPARE(fake->count("stopAllRemoteView"), 2);
}

void TestSpeakVideoFrame::framesRoutedByUser()
{
    FakeTRTCCloud::install(quietScript());
    m_panel = makePanel();
    m_panel->resize(348, 267);
    QVector<QImage> teacher;
    m_panel->m_pictureCallback = [&teacher](QImage picture) { teacher.append(picture); };
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    FakeTRTCCloud *fake = FakeTRTCCloud::current();

    // The teacher enters: view, fill mode and render callback.
    fake->fire([](ITRTCCloudCallback *c) { c->onRemoteUserEnterRoom("teacher-rtc"); });
    QTRY_COMPARE(fake->count("setRemoteVideoRenderCallback"), 1);
    QCOMPARE(fake->calls("setRemoteViewFillMode").first().args, QVariantList({kTeacher, 1}));
    QCOMPARE(fake->calls("startRemoteView").first().args, QVariantList({kTeacher, true}));
    QCOMPARE(fake->calls("setRemoteVideoRenderCallback").first().args, QVariantList({kTeacher, 3, 1, true}));

    fake->sendFrame(kTeacher, filled(qRgb(200, 10, 10)));
    QTRY_VERIFY(!teacher.isEmpty());
    QCOMPARE(teacher.last().pixel(1, 1), qRgb(200, 10, 10));
    QVERIFY(centre(shownPicture(m_panel.get())) != qRgb(200, 10, 10));

    // Own frames go to the panel's picture, not to the teacher's.
    fake->sendFrame(QString(), filled(qRgb(10, 200, 10)));
    QTRY_COMPARE(centre(shownPicture(m_panel.get())), qRgb(10, 200, 10));
    teacher.clear();

    // Another user gets a view and a render callback, but its frames show nowhere.
    fake->fire([](ITRTCCloudCallback *c) { c->onRemoteUserEnterRoom("visitor"); });
    QTRY_COMPARE(fake->count("setRemoteVideoRenderCallback"), 2);
    fake->sendFrame(QStringLiteral("visitor"), filled(qRgb(10, 10, 200)));
    // The frame was handed over and what it queued here has run.
    QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(teacher.isEmpty());
    QCOMPARE(centre(shownPicture(m_panel.get())), qRgb(10, 200, 10));

    // A user leaving: view stopped, render callback cleared.
    fake->fire([](ITRTCCloudCallback *c) { c->onRemoteUserLeaveRoom("visitor", 0); });
    QTRY_COMPARE(fake->calls("setRemoteVideoRenderCallback").size(), 3);
    QCOMPARE(fake->calls("setRemoteVideoRenderCallback").last().args,
             QVariantList({QStringLiteral("visitor"), 0, 0, false}));
    QCOMPARE(fake->calls("stopRemoteView").last().args, QVariantList({QStringLiteral("visitor")}));
}

void TestSpeakVideoFrame::teacherVideoOffGivesTransparentPicture()
{
    FakeTRTCCloud::install(quietScript());
    m_panel = makePanel();
    QVector<QImage> teacher;
    m_panel->m_pictureCallback = [&teacher](QImage picture) { teacher.append(picture); };
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    fake->fire([](ITRTCCloudCallback *c) { c->onRemoteUserEnterRoom("teacher-rtc"); });
    QTRY_COMPARE(fake->count("startRemoteView"), 1);

    // Only the last remote user that entered counts.
    fake->fire([](ITRTCCloudCallback *c) { c->onUserVideoAvailable("someone", false); });
    fake->fire([](ITRTCCloudCallback *c) { c->onUserVideoAvailable("teacher-rtc", false); });
    QTRY_COMPARE(teacher.size(), 1);
    QCOMPARE(teacher.first().size(), QSize(100, 100));
    QCOMPARE(qAlpha(teacher.first().pixel(10, 10)), 0);

    fake->fire([](ITRTCCloudCallback *c) { c->onUserVideoAvailable("teacher-rtc", true); });
    QTRY_COMPARE(fake->count("startRemoteView"), 2);
    QCOMPARE(fake->calls("setRemoteVideoRenderCallback").last().args, QVariantList({kTeacher, 3, 1, true}));
}

void TestSpeakVideoFrame::deletingInRoomDestroysInstance()
{
    FakeRtcScript script;
    script.remoteUser = kTeacher;
    script.frameIntervalMs = 5;
    script.answerExitRoom = true;
    FakeTRTCCloud::install(script);
    const int made = FakeTRTCCloud::createdCount();
    m_panel = makePanel();
    int teacherFrames = 0;
    m_panel->m_pictureCallback = [&teacherFrames](QImage) { ++teacherFrames; };
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    QTRY_VERIFY(teacherFrames > 0);

    // Frames and callbacks keep coming while the panel goes.
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    for (int i = 0; i < 20; ++i)
        fake->fire([](ITRTCCloudCallback *c) { c->onWarning(1, "busy", nullptr); });
    m_panel.reset();
    QVERIFY(!FakeTRTCCloud::current());
    QVERIFY(!zorv::rtc::cachedCloud());
    // Queued records of the old panel must go nowhere: they have run.
    QVERIFY(kavolo::test::flushPostedEvents());

    // A new panel gets a new instance.
    m_panel = makePanel();
    QCOMPARE(FakeTRTCCloud::createdCount(), made + 2);
    QVERIFY(FakeTRTCCloud::current() != nullptr);
    QCOMPARE(FakeTRTCCloud::current()->callbackCount(), 1);
}

void TestSpeakVideoFrame::localBackendCannotEnter()
{
    zorv::rtc::setCloudFactory({});
    m_panel = makePanel();
    ITRTCCloud *cloud = zorv::rtc::cachedCloud();
    QVERIFY(cloud);
    QVERIFY(!FakeTRTCCloud::current());

    QSignalSpy shown(m_panel.get(), &SpeakVideoFrame::sigRTCErrToParent);
    QSignalSpy exited(m_panel.get(), &SpeakVideoFrame::sigExitRoom);
    m_panel->joinRoom();
    QVERIFY(waitForReports(1));
    // The room error has been handled; a second report it or the failed entry posted would reach
    // the server within this window.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(300);
    QCOMPARE(reports().size(), 1);
    const QString body = QString::fromUtf8(reports().first().body);
    QVERIFY2(body.startsWith(QStringLiteral("student_cancel_reason=进入房间失败&")), qPrintable(body));
    QVERIFY(body.contains(QStringLiteral("&is_agree=2&")));
    QVERIFY(body.endsWith(QStringLiteral("&student_device_status=3")));
    QVERIFY(!body.contains(QStringLiteral("is_agree=1")));
    QCOMPARE(shown.count(), 1);

    // Leaving is always answered, so going back never waits.
    m_panel->closeInv(true);
    QTRY_COMPARE(exited.count(), 1);
    QCOMPARE(exited.first().first().toString(), QStringLiteral("主动调用 exitRoom 退房"));

    m_panel.reset();
    QVERIFY(!zorv::rtc::cachedCloud());
    m_panel = makePanel();
    QVERIFY(zorv::rtc::cachedCloud());
}

void TestSpeakVideoFrame::screenshotShowsCameraAndName()
{
    FakeRtcScript script;
    script.remoteUser = kTeacher;
    FakeTRTCCloud::install(script);
    m_panel = makePanel();
    QImage teacher;
    m_panel->m_pictureCallback = [&teacher](QImage picture) { teacher = picture; };
    m_panel->ui->lblInviteSpeakStudent->setText(zorv::ServerContext::maskPhone(QStringLiteral("13812345678")));
    m_panel->resize(348, 267);
    m_panel->setStyleSheet(m_panel->styleSheet() + QStringLiteral("#SpeakVideoFrame{background:#1b1f2a;}"));
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    m_panel->joinRoom();

    // The camera's picture, not the cleared one a loaded machine may show first (as wide, but
    // transparent): the test pattern's bars, yellow near the left.
    const QImage pattern = FakeTRTCCloud::testPattern(script.frameSize);
    const auto barAt = [](const QImage &image) {
        return QColor(image.pixel(image.width() * 3 / 14, image.height() / 2)).name();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownPicture(m_panel.get()).width() > 100
                                 && barAt(shownPicture(m_panel.get())) == barAt(pattern),
                             30000);
    QTRY_VERIFY(!teacher.isNull());
    QCOMPARE(m_panel->ui->lblInviteSpeakStudent->text(), QStringLiteral("138****5678"));

    QVERIFY(saveScreenshot(m_panel.get(), QStringLiteral("speakvideoframe_camera")));
    // The test pattern's bars are in the picture: yellow near the left, blue at the right.
    const QImage grabbed = m_panel->grab().toImage();
    const QImage shown = shownPicture(m_panel.get());
    QCOMPARE(QColor(shown.pixel(shown.width() * 3 / 14, shown.height() / 2)).name(),
             QColor(pattern.pixel(pattern.width() * 3 / 14, pattern.height() / 2)).name());
    QVERIFY(!grabbed.isNull());
}

// Tokens and signatures went through the log only as "***".
void TestSpeakVideoFrame::logHoldsNoSecrets()
{
    const QString log = QString::fromUtf8(readFile(QStringLiteral("log.txt")));
    QVERIFY(log.contains(QStringLiteral("student_lesson_token=***")));
    QVERIFY(log.contains(QStringLiteral("user_sign=***")));
    QVERIFY(!log.contains(kToken));
    QVERIFY(!log.contains(kLessonToken));
    QVERIFY(!log.contains(kUserSign));
}

QTEST_MAIN(TestSpeakVideoFrame)
#include "tst_speakvideoframe.moc"
