// The speaking seat on the live-lesson frame against the local school server
// and the fake real-time backend: this pupil's invitation and its end, another
// pupil on the seat with the avatar request, the seat messages, the panel's
// errors and give-ups, the teacher's picture, and the unfolded seat on screen.
// Room actions go through the page dispatcher as the chat page sends them.
#include "classroom/samplenoteframe.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "faketrtccloud.h"
#include "heldclock.h"
#include "live/liveplayerframe.h"
#include "live/speakvideoframe.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "timersdue.h"
#include "ui_liveplayerframe.h"
#include "ui_speakvideoframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using kavolo::test::ctx;
using kavolo::test::FakeRtcScript;
using kavolo::test::FakeTRTCCloud;
using kavolo::test::HeldClock;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LivePlayerFrame;

namespace {

// Put into every invitation as the teacher's room id. teacherPicture and screenshot also make it
// the fake's remote user, so the fake's frames count as the teacher's.
const QString kTeacherRtc = QStringLiteral("teacher-rtc");
// How long the frame's seat notes show.
constexpr int kNoteMs = 3000;

// Returns once every note timer started before the call has fired (a timer
// falling due past them, with the tenth a coarse timer may fire late, has
// fired) and what they queued has run.
bool pastNoteTimers()
{
    // Runs timers due within 3300 ms, the note time plus a tenth, then flushes posted events; both
    // must succeed.
    return kavolo::test::runTimersDueWithin(kNoteMs + kNoteMs / 10) && kavolo::test::flushPostedEvents();
}

// Answers GET on the path with a 64 by 64 red PNG; the avatar checks rely on its red to test the
// drawn centre.
SchoolRoute pngRoute(const QString &path)
{
    SchoolRoute route;
    route.method = "GET";
    route.path = path;
    route.reply = SchoolReply::text(kavolo::test::pngBytes(Qt::red, QSize(64, 64)), "image/png");
    return route;
}

void send(const QString &action, const QJsonObject &data)
{
    // Delivers a room message through the page dispatcher's instance, as the chat page would send
    // it.
    zorv::JsMessageListenerImpl::instance()->onMessage(SchoolLiveLesson::roomMessage(action, data));
}

QJsonObject invitation(const QString &userSign = QStringLiteral("S"))
{
    // Only user_sign varies between invitations. invite checks these values against the enterRoom
    // call; for example, room_id "1234" arrives there as roomId 1234.
    return QJsonObject{{QStringLiteral("invite_id"), QStringLiteral("inv-1")},
                       {QStringLiteral("teacher_rtc_user_id"), kTeacherRtc},
                       {QStringLiteral("teacher_name"), QStringLiteral("王老师")},
                       {QStringLiteral("web_rtc"),
                        QJsonObject{{QStringLiteral("rtc_user_id"), QStringLiteral("u1")},
                                    {QStringLiteral("room_id"), QStringLiteral("1234")},
                                    {QStringLiteral("user_sign"), userSign},
                                    {QStringLiteral("sdk_app_id"), QStringLiteral("1400")}}}};
}

// Lets the fake's callbacks of earlier calls reach the panel.
void settle()
{
    // Waits up to 30 seconds for the fake to go idle, and only when a fake is installed.
    if (FakeTRTCCloud *fake = FakeTRTCCloud::current())
        QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    // What those callbacks queued here has run.
    QVERIFY(kavolo::test::flushPostedEvents());
}

FakeRtcScript quietScript()
{
    // No local frames and no first-frame answer, so a test gets no frame callbacks it did not ask
    // for; teacherPicture and screenshot install scripts of their own.
    FakeRtcScript script;
    script.sendLocalFrames = false;
    script.answerFirstFrame = false;
    return script;
}

// One lesson view's worth: the facade with the engine double and a container
// holding the frame.
struct Stage : kavolo::test::LiveStage
{
    // The host is sized before build, so the frame is laid out at that size, 1280 by 720 unless
    // given.
    explicit Stage(const QSize &size = QSize(1280, 720))
    {
        host->resize(size);
        build();
    }
    // inviteAfterClose relies on this pointer turning null after handleClose.
    SpeakVideoFrame *panel() const { return frame->m_pSpeakFrame; }
};

// Calls the frame's handleInviteSpeakResponse through the meta-object system, with the data
// wrapped in a QJsonValue, and returns its bool. A failed invoke ends the run through qFatal, not
// as a test failure.
bool callResponse(LivePlayerFrame *frame, const QJsonObject &data)
{
    bool result = true;
    if (!QMetaObject::invokeMethod(frame, "handleInviteSpeakResponse", Q_RETURN_ARG(bool, result),
                                   Q_ARG(QJsonValue, QJsonValue(data))))
        qFatal("handleInviteSpeakResponse not invoked");
    return result;
}

} // namespace

class TstLiveSeat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void invite_data();
    void invite();
    void seatEnd_data();
    void seatEnd();
    void otherPupil();
    void avatarAddress_data();
    void avatarAddress();
    void seatMessage_data();
    void seatMessage();
    void panelError();
    void panelGivesUp_data();
    void panelGivesUp();
    void teacherPicture();
    void deletedDuringClosingNote();
    void inviteLogRedacted();
    void inviteAfterClose();
    void screenshot();

private:
    // m_server is the school server the lesson context talks to; m_foreign listens on its own and
    // stands for a host outside the school.
    SchoolServer m_server;
    SchoolServer m_foreign;
};

void TstLiveSeat::initTestCase()
{
    // The lesson context is started once for all tests, with the login token login-token-seat.
    QVERIFY(kavolo::test::startLessonContext(m_server, QStringLiteral("login-token-seat")));
    QVERIFY(m_foreign.listen());
}

void TstLiveSeat::init()
{
    m_foreign.clearRequests();
    // Each test starts from a reset server with the forum route, an avatar route on both servers,
    // the same pupil, a loaded lesson and a freshly installed quiet fake.
    kavolo::test::resetLiveTest(m_server, SchoolLiveLesson::forumName());
    m_server.setRoute(pngRoute(QStringLiteral("/avatar/a.png")));
    m_foreign.setRoute(pngRoute(QStringLiteral("/avatar/a.png")));
    zorv::QStudentInfo &user = ctx()->m_loginStorage.user;
    // user_id 7 is what seatMessage's self rows match, as a number or as text.
    user.student_name = QStringLiteral("13812345678");
    user.real_name = QStringLiteral("张三");
    user.user_id = QStringLiteral("7");
    kavolo::test::loadLiveLesson(m_server);
    FakeTRTCCloud::install(quietScript());
}

void TstLiveSeat::cleanup()
{
    // Deletes what deleteLater queued, so one test's frame is gone before the next begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstLiveSeat::invite_data()
{
    QTest::addColumn<QString>("studentName");
    QTest::addColumn<QString>("shown");
    // A phone number shows with its middle four digits masked, 13812345678 as 138****5678. An
    // empty student_name falls back to the real name.
    QTest::newRow("phone number") << "13812345678" << "138****5678";
    QTest::newRow("no name: real name") << "" << "张三";
}

void TstLiveSeat::invite()
{
    QFETCH(QString, studentName);
    QFETCH(QString, shown);
    ctx()->m_loginStorage.user.student_name = studentName;
    Stage stage;
    // The seat starts hidden and the strip shown, so the checks below see the invitation swap
    // them.
    stage.ui()->usrVideoWidget->hide();
    stage.ui()->notificationWidget->show();
    const int volumes = stage.engine.volumes.size();

    send(QStringLiteral("invite_speak"), invitation());
    // The invitation mutes the player once and moves the volume slider to 0.
    QCOMPARE(stage.engine.mutes, 1);
    QCOMPARE(stage.ui()->volumSlider->value(), 0);
    QVERIFY(stage.frame->m_bInvited);
    QVERIFY(!stage.ui()->usrVideoWidget->isHidden());
    QVERIFY(stage.ui()->notificationWidget->isHidden());
    QVERIFY(!stage.ui()->techerVideoView->isHidden());
    QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), shown);
    QVERIFY(stage.panel()->ui->pushButton->isHidden());
    QVERIFY(!stage.panel()->ui->lblInviteSpeakStudent->isHidden());
    // The seat panel must sit in cell (0, 0) of the seat layout.
    QCOMPARE(stage.ui()->usrVideoLayout->itemAtPosition(0, 0)->widget(), stage.panel());
    // The slider's move reached the engine.
    QVERIFY(stage.engine.volumes.size() > volumes);
    QCOMPARE(stage.engine.volumes.last(), 0);

    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QVERIFY(fake);
    // Exactly one enterRoom, carrying the invitation's values; sdkAppId and roomId are sent as
    // text and arrive as numbers.
    const QVector<kavolo::test::RtcCall> entries = fake->calls(QStringLiteral("enterRoom"));
    QCOMPARE(entries.size(), 1);
    const QVariantMap params = entries.first().args.first().toMap();
    QCOMPARE(params.value(QStringLiteral("sdkAppId")).toUInt(), 1400u);
    QCOMPARE(params.value(QStringLiteral("userId")).toString(), QStringLiteral("u1"));
    QCOMPARE(params.value(QStringLiteral("userSig")).toString(), QStringLiteral("S"));
    QCOMPARE(params.value(QStringLiteral("roomId")).toUInt(), 1234u);
    QCOMPARE(params.value(QStringLiteral("role")).toInt(), 20);
    QCOMPARE(stage.panel()->m_inviteData.teacher_rtc_user_id, kTeacherRtc);

    // A second invitation joins again, with its own room.
    QJsonObject second = invitation(QStringLiteral("S2"));
    QJsonObject room = second.value(QStringLiteral("web_rtc")).toObject();
    room.insert(QStringLiteral("room_id"), QStringLiteral("5678"));
    second.insert(QStringLiteral("web_rtc"), room);
    send(QStringLiteral("invite_speak"), second);
    QTRY_COMPARE(fake->count(QStringLiteral("enterRoom")), 2);
    const QVariantMap again = fake->calls(QStringLiteral("enterRoom")).last().args.first().toMap();
    QCOMPARE(again.value(QStringLiteral("roomId")).toUInt(), 5678u);
    QCOMPARE(again.value(QStringLiteral("userSig")).toString(), QStringLiteral("S2"));
    // Each invitation mutes again, so the count reaches 2.
    QCOMPARE(stage.engine.mutes, 2);
}

void TstLiveSeat::seatEnd_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("note");

    // The note column holds only in the confirm row. A type "2" seat message ends the seat just as
    // invite_speak_close does.
    QTest::newRow("confirmed, close") << "confirm" << "invite_speak_close" << true;
    QTest::newRow("confirmed, message type 2") << "confirm" << "invite_speak_message" << true;
    QTest::newRow("unconfirmed") << "" << "invite_speak_close" << false;
    // live_end closed the last seat with the acceptance still set: the next
    // seat starts unconfirmed.
    QTest::newRow("after live_end") << "liveEnd" << "invite_speak_close" << false;
    QTest::newRow("after unpushed stream") << "unpushed" << "invite_speak_close" << false;
}

void TstLiveSeat::seatEnd()
{
    QFETCH(QString, before);
    QFETCH(QString, end);
    QFETCH(bool, note);
    Stage stage;
    stage.host->show();
    // The host is shown and exposed so that isVisible below reflects the real window.
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();

    send(QStringLiteral("invite_speak"), invitation());
    if (before == QLatin1String("confirm")) {
        const bool wasNotified = ui->notificationWidget->isVisible();
        const bool wasSeat = ui->usrVideoWidget->isVisible();
        const QString strip = ui->invUsrName->text();
        const QString label = stage.panel()->ui->lblInviteSpeakStudent->text();
        // A response naming another pupil while this pupil is invited returns false. It changes
        // neither visibility, text nor the fold button.
        QVERIFY(!callResponse(stage.frame, QJsonObject{{QStringLiteral("student_name"), QStringLiteral("小明")}}));
        QCOMPARE(ui->notificationWidget->isVisible(), wasNotified);
        QCOMPARE(ui->usrVideoWidget->isVisible(), wasSeat);
        QCOMPARE(ui->invUsrName->text(), strip);
        QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), label);
        QVERIFY(stage.panel()->ui->pushButton->isHidden());
    } else if (before == QLatin1String("liveEnd") || before == QLatin1String("unpushed")) {
        QVERIFY(!callResponse(stage.frame, QJsonObject{{QStringLiteral("student_name"), QStringLiteral("x")}}));
        if (before == QLatin1String("liveEnd"))
            send(QStringLiteral("live_end"), QJsonObject{{QStringLiteral("teacher_type"), 1}});
        else
            send(QStringLiteral("live_stream_unpushed"), QJsonObject{{QStringLiteral("teacher_type"), 1}});
        // live_end and live_stream_unpushed both end the seat at once.
        QVERIFY(!stage.frame->m_bInvited);
        // The room's answer to the exit comes before the next invitation.
        settle();
        send(QStringLiteral("invite_speak"), invitation());
    }

    settle();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    // Calls are cleared and the unmute count taken here, so the checks below see only what the end
    // causes.
    fake->clearCalls();
    QSignalSpy closing(stage.frame.data(), &LivePlayerFrame::SigCloseNoteWidget);
    const int unmutes = stage.engine.unmutes;
    // The note's time on a clock that moves only when moved here.
    HeldClock clock;
    const qint64 ended = clock.now();
    if (end == QLatin1String("invite_speak_close"))
        send(end, QJsonObject());
    else
        send(end, QJsonObject{{QStringLiteral("type"), QStringLiteral("2")}});

    // The end leaves the room once and unmutes once. It puts the slider and the engine volume back
    // to 80 and hides the seat, strip and teacher view.
    QCOMPARE(fake->count(QStringLiteral("exitRoom")), 1);
    // closeInvVideo runs first: it stops the local preview before the exit.
    const QVector<kavolo::test::RtcCall> calls = fake->calls();
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.first().name, QStringLiteral("stopLocalPreview"));
    QCOMPARE(stage.engine.unmutes, unmutes + 1);
    QCOMPARE(ui->volumSlider->value(), 80);
    QCOMPARE(stage.engine.volumes.last(), 80);
    QVERIFY(!stage.frame->m_bInvited);
    QVERIFY(!stage.frame->m_bInviteAccepted);
    QVERIFY(ui->usrVideoWidget->isHidden());
    QVERIFY(ui->notificationWidget->isHidden());
    QVERIFY(ui->techerVideoView->isHidden());
    QVERIFY(!stage.panel()->ui->pushButton->isHidden());
    QCOMPARE(ui->label_2->text(), QStringLiteral("你与老师的互动结束了哟~"));

    // Without a note, moving the clock a full note time and running due timers must still not fire
    // SigCloseNoteWidget.
    if (!note) {
        QVERIFY(ui->invCloseNoteWidget->isHidden());
        // A note's three-second timer the end had started would have fired by now.
        clock.advance(kNoteMs);
        QVERIFY(pastNoteTimers());
        QCOMPARE(closing.count(), 0);
        return;
    }
    QVERIFY(ui->invCloseNoteWidget->isVisible());
    // Three seconds from the end.
    QVERIFY(clock.stopShortOf(ended + kNoteMs, kNoteMs));
    QCOMPARE(closing.count(), 0);
    QVERIFY(ui->invCloseNoteWidget->isVisible());
    clock.set(ended + kNoteMs);
    QVERIFY(closing.wait(30000));
    QCOMPARE(closing.count(), 1);
    QVERIFY(ui->invCloseNoteWidget->isHidden());
}

void TstLiveSeat::otherPupil()
{
    Stage stage;
    Ui_LivePlayerFrame *ui = stage.ui();
    // The avatar is served by the school server, so its request can be checked against the lesson
    // query.
    const QString avatar = m_server.url(QStringLiteral("/avatar/a.png"));
    const int volumes = stage.engine.volumes.size();

    send(QStringLiteral("invite_speak_response"),
         QJsonObject{{QStringLiteral("student_name"), QStringLiteral("小明")},
                     {QStringLiteral("student_avatar"), avatar}});
    // Another pupil's response puts name plus 上提问席 on the strip and the bare name on the panel,
    // with the fold button shown.
    QCOMPARE(ui->invUsrName->text(), QStringLiteral("小明上提问席"));
    QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), QStringLiteral("小明"));
    QVERIFY(!ui->usrVideoWidget->isHidden());
    QVERIFY(ui->notificationWidget->isHidden());
    QVERIFY(!stage.panel()->ui->pushButton->isHidden());

    // The avatar loads asynchronously. Once it is drawn, one GET has been made, carrying the same
    // query as the lesson's ToLessonQuery.
    QTRY_VERIFY(!ui->invUsrIMG->pixmap(Qt::ReturnByValue).isNull());
    const QVector<kavolo::test::SchoolRequest> gets = m_server.requests(QStringLiteral("/avatar/a.png"));
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().method, QByteArray("GET"));
    QCOMPARE(gets.first().urlQuery().toString(), ctx()->m_lessonInfo->ToLessonQuery().toString());
    // The label is 20 by 20, and 40 by 40 in full screen.
    QCOMPARE(ui->invUsrIMG->size(), QSize(20, 20));
    // Round: the corner is transparent, the centre red.
    const QImage round = ui->invUsrIMG->pixmap(Qt::ReturnByValue).toImage();
    // Alpha 0 at the corner and red at (10, 10) show the 64 by 64 picture was scaled down and
    // clipped round.
    QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
    QCOMPARE(QColor(round.pixel(10, 10)), QColor(Qt::red));
    stage.frame->setFullScreen(true);
    QCOMPARE(ui->invUsrIMG->size(), QSize(40, 40));
    stage.frame->setFullScreen(false);

    // Folding shows the strip with name and avatar.
    emit stage.panel()->ui->pushButton->clicked();
    QVERIFY(ui->usrVideoWidget->isHidden());
    QVERIFY(!ui->notificationWidget->isHidden());

    // The other pupil's seat ends: nothing on the player, no note.
    QSignalSpy closing(stage.frame.data(), &LivePlayerFrame::SigCloseNoteWidget);
    // Ending another pupil's seat touches neither mute nor volume and starts no note.
    send(QStringLiteral("invite_speak_close"), QJsonObject());
    QCOMPARE(stage.engine.mutes, 0);
    QCOMPARE(stage.engine.unmutes, 0);
    QCOMPARE(stage.engine.volumes.size(), volumes);
    QVERIFY(ui->invCloseNoteWidget->isHidden());
    QVERIFY(ui->notificationWidget->isHidden());
    // A note's three-second timer the end had started would have fired by now.
    QVERIFY(pastNoteTimers());
    QCOMPARE(closing.count(), 0);
}

void TstLiveSeat::avatarAddress_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("lessonQuery");
    // Only the school host's request carries the lesson token and the Authorization header. A
    // foreign host is still asked, without them; a file address or an empty one is refused with a
    // log line and no request.
    QTest::newRow("school host") << "school" << true;
    QTest::newRow("other host: no lesson identity") << "foreign" << false;
    QTest::newRow("local file: not asked") << "file" << false;
    QTest::newRow("no address") << "" << false;
}

void TstLiveSeat::avatarAddress()
{
    QFETCH(QString, where);
    QFETCH(bool, lessonQuery);
    Stage stage;
    QString address;
    if (where == QLatin1String("school"))
        address = m_server.url(QStringLiteral("/avatar/a.png"));
    else if (where == QLatin1String("foreign"))
        address = m_foreign.url(QStringLiteral("/avatar/a.png"));
    else if (where == QLatin1String("file"))
        address = QStringLiteral("file:///etc/hostname");

    // The seat message asks exactly as the response does.
    const qint64 logStart = kavolo::test::logSize();
    send(QStringLiteral("invite_speak_message"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("1")},
                     {QStringLiteral("student_user_id"), 99},
                     {QStringLiteral("student_name"), QStringLiteral("小红")},
                     {QStringLiteral("student_avatar"), address}});
    // Requests are read from whichever server the address pointed at.
    SchoolServer &server = where == QLatin1String("foreign") ? m_foreign : m_server;
    if (where == QLatin1String("school") || where == QLatin1String("foreign")) {
        QTRY_VERIFY(!stage.ui()->invUsrIMG->pixmap(Qt::ReturnByValue).isNull());
        const QVector<kavolo::test::SchoolRequest> gets = server.requests(QStringLiteral("/avatar/a.png"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().urlQuery().hasQueryItem(QStringLiteral("student_lesson_token")), lessonQuery);
        QCOMPARE(gets.first().hasHeader("Authorization"), lessonQuery);
    } else {
        // The address was turned down where a request would have left.
        QVERIFY(kavolo::test::waitForLog(logStart, "头像地址不是网页地址，不请求："));
        // Once the refusal is logged and posted events have run, neither a request nor a picture
        // has appeared.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(m_server.requests(QStringLiteral("/avatar/a.png")).isEmpty());
        QVERIFY(stage.ui()->invUsrIMG->pixmap(Qt::ReturnByValue).isNull());
    }
    QCOMPARE(stage.ui()->invUsrName->text(), QStringLiteral("小红上提问席"));
}

void TstLiveSeat::seatMessage_data()
{
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QJsonValue>("studentId");
    QTest::addColumn<QString>("outcome");

    // Type "2" as text ends this pupil's seat, while the number 2 shows another pupil on the seat.
    // Type "1" with student_user_id 7, as number or text, is this pupil.
    QTest::newRow("text 2 ends the seat") << QJsonValue(QStringLiteral("2")) << QJsonValue(99) << "end";
    QTest::newRow("number 2 is a pupil on the seat") << QJsonValue(2) << QJsonValue(99) << "other";
    QTest::newRow("this pupil, number id") << QJsonValue(QStringLiteral("1")) << QJsonValue(7) << "self";
    QTest::newRow("this pupil, text id") << QJsonValue(QStringLiteral("1")) << QJsonValue(QStringLiteral("7"))
                                         << "self";
}

void TstLiveSeat::seatMessage()
{
    QFETCH(QJsonValue, type);
    QFETCH(QJsonValue, studentId);
    QFETCH(QString, outcome);
    Stage stage;
    Ui_LivePlayerFrame *ui = stage.ui();
    send(QStringLiteral("invite_speak"), invitation());
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    fake->clearCalls();
    // A marker text lets the end row show that the message left the strip untouched.
    ui->invUsrName->setText(QStringLiteral("before"));
    const bool seatShown = !ui->usrVideoWidget->isHidden();
    const bool stripShown = !ui->notificationWidget->isHidden();
    const QString label = stage.panel()->ui->lblInviteSpeakStudent->text();

    send(QStringLiteral("invite_speak_message"),
         QJsonObject{{QStringLiteral("type"), type},
                     {QStringLiteral("student_user_id"), studentId},
                     {QStringLiteral("student_name"), QStringLiteral("13900001111")},
                     {QStringLiteral("student_avatar"), m_server.url(QStringLiteral("/avatar/a.png"))}});
    if (outcome == QLatin1String("end")) {
        QCOMPARE(fake->count(QStringLiteral("exitRoom")), 1);
        QVERIFY(!stage.frame->m_bInvited);
        QVERIFY(ui->usrVideoWidget->isHidden());
        QCOMPARE(ui->invUsrName->text(), QStringLiteral("before"));
        return;
    }
    // In the other and self rows the strip shows the masked name with 上提问席, and the room is kept.
    QCOMPARE(ui->invUsrName->text(), QStringLiteral("139****1111上提问席"));
    QCOMPARE(fake->count(QStringLiteral("exitRoom")), 0);
    QVERIFY(stage.frame->m_bInvited);
    if (outcome == QLatin1String("other")) {
        QVERIFY(!ui->usrVideoWidget->isHidden());
        QVERIFY(ui->notificationWidget->isHidden());
        QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), QStringLiteral("139****1111"));
        QVERIFY(!stage.panel()->ui->pushButton->isHidden());
        QVERIFY(m_server.waitForRequest(QStringLiteral("/avatar/a.png"), 30000));
        return;
    }
    // For this pupil's own message, the seat, strip, label and fold button stay as the invitation
    // left them.
    QCOMPARE(!ui->usrVideoWidget->isHidden(), seatShown);
    QCOMPARE(!ui->notificationWidget->isHidden(), stripShown);
    QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), label);
    QVERIFY(stage.panel()->ui->pushButton->isHidden());
    // Another pupil's seat message afterwards asks for its avatar through the same client: once
    // that has arrived, an avatar request of the pupil's own message would have too.
    send(QStringLiteral("invite_speak_message"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("1")},
                     {QStringLiteral("student_user_id"), 77},
                     {QStringLiteral("student_name"), QStringLiteral("小刚")},
                     {QStringLiteral("student_avatar"), m_server.url(QStringLiteral("/avatar/marker.png"))}});
    QVERIFY(m_server.waitForRequest(QStringLiteral("/avatar/marker.png"), 30000));
    QVERIFY(m_server.requests(QStringLiteral("/avatar/a.png")).isEmpty());
}

void TstLiveSeat::panelError()
{
    Stage stage;
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    HeldClock clock;
    const qint64 shownAt = clock.now();
    // A panel error shows one note, a child of the frame, with the error text, centred on the
    // frame within one pixel.
    emit stage.panel()->sigRTCErrToParent(QStringLiteral("打开摄像头失败"));
    const QList<zorv::SampleNoteFrame *> notes = stage.frame->findChildren<zorv::SampleNoteFrame *>();
    QCOMPARE(notes.size(), 1);
    QPointer<zorv::SampleNoteFrame> note = notes.first();
    QVERIFY(note->isVisible());
    QCOMPARE(note->label()->text(), QStringLiteral("打开摄像头失败"));
    QCOMPARE(note->parentWidget(), stage.frame.data());
    const QPoint centre = note->geometry().center();
    QVERIFY(qAbs(centre.x() - stage.frame->width() / 2) <= 1);
    QVERIFY(qAbs(centre.y() - stage.frame->height() / 2) <= 1);

    // Shown for three seconds from the error, then gone.
    QVERIFY(clock.stopShortOf(shownAt + kNoteMs, kNoteMs));
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(note);
    QVERIFY(note->isVisible());
    clock.set(shownAt + kNoteMs);
    QTRY_VERIFY_WITH_TIMEOUT(!note, 30000);
}

void TstLiveSeat::panelGivesUp_data()
{
    QTest::addColumn<bool>("onSeat");
    QTest::newRow("on the seat") << true;
    QTest::newRow("not on the seat") << false;
}

void TstLiveSeat::panelGivesUp()
{
    QFETCH(bool, onSeat);
    Stage stage;
    Ui_LivePlayerFrame *ui = stage.ui();
    if (onSeat)
        send(QStringLiteral("invite_speak"), invitation());
    // The closing note is shown first, so the give-up can be seen hiding it.
    ui->invCloseNoteWidget->show();
    const int volumes = stage.engine.volumes.size();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    fake->clearCalls();

    // The panel gives up twice (its error and its error report), queued.
    emit stage.panel()->signalVideoClose();
    emit stage.panel()->signalVideoClose();
    // Nothing exits at the emits themselves; the two queued give-ups each leave the room later, so
    // the count reaches 2.
    QCOMPARE(fake->count(QStringLiteral("exitRoom")), 0);
    QTRY_COMPARE(fake->count(QStringLiteral("exitRoom")), 2);
    QVERIFY(ui->invCloseNoteWidget->isHidden());
    QVERIFY(ui->usrVideoWidget->isHidden());
    QVERIFY(!stage.frame->m_bInvited);
    // Only on the seat is the player unmuted once and the volume put back to 80.
    QCOMPARE(stage.engine.unmutes, onSeat ? 1 : 0);
    QCOMPARE(stage.engine.volumes.size(), volumes + (onSeat ? 1 : 0));
    if (onSeat)
        QCOMPARE(ui->volumSlider->value(), 80);
}

void TstLiveSeat::teacherPicture()
{
    FakeRtcScript script;
    // The fake sends 640 by 360 frames as the teacher.
    script.remoteUser = kTeacherRtc;
    script.frameSize = QSize(640, 360);
    script.sendLocalFrames = false;
    FakeTRTCCloud::install(script);
    Stage stage;
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    // The view is cleared, so the wait below sees only a picture drawn after the invitation.
    ui->techerVideoView->setPixmap(QPixmap());

    send(QStringLiteral("invite_speak"), invitation());
    const int margin = stage.frame->m_iTeacherViewMargin;
    QSize expected;
    // The picture follows the area, which the layout may still settle.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The expected size is recomputed on each try: 640 by 360 scaled to fit the teacher
            // area less the margin on each side. For example, an area of 600 by 400 gives 600 by
            // 337.
            const QPixmap shown = ui->techerVideoView->pixmap(Qt::ReturnByValue);
            const QSize area(ui->teachVideo->width() - 2 * margin, ui->teachVideo->height() - 2 * margin);
            expected = QSize(640, 360).scaled(area, Qt::KeepAspectRatio);
            return !shown.isNull() && shown.size() == expected;
        }(),
        10000);
    // The picture was scaled down, and its ratio stays within 0.02 of 640 to 360.
    QVERIFY(expected.width() < 640);
    QVERIFY(qAbs(double(expected.width()) / expected.height() - 640.0 / 360.0) < 0.02);
    QCOMPARE(ui->techerVideoView->alignment(), Qt::AlignCenter);

    // A transparent picture when the teacher's video stops is drawn as any other.
    QImage clear(100, 100, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    zorv::paintTeacherPicture(clear);
    QVERIFY(!ui->techerVideoView->pixmap(Qt::ReturnByValue).isNull());

    // Null pictures and pictures after the frame is gone change nothing.
    const QImage before = ui->techerVideoView->pixmap(Qt::ReturnByValue).toImage();
    // A null picture leaves the view as it was.
    zorv::paintTeacherPicture(QImage());
    QCOMPARE(ui->techerVideoView->pixmap(Qt::ReturnByValue).toImage(), before);
    send(QStringLiteral("invite_speak_close"), QJsonObject());
    // Once the frame is deleted s_pCurrent is null, and painting a picture afterwards must return
    // without touching it.
    delete stage.host.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!LivePlayerFrame::s_pCurrent);
    zorv::paintTeacherPicture(FakeTRTCCloud::testPattern(QSize(640, 360)));
}

void TstLiveSeat::deletedDuringClosingNote()
{
    // Held in a unique_ptr so the stage can be destroyed partway through.
    auto stage = std::make_unique<Stage>();
    send(QStringLiteral("invite_speak"), invitation());
    // The response makes the close show the closing note; the panel error below starts a second
    // note.
    QVERIFY(!callResponse(stage->frame, QJsonObject()));
    send(QStringLiteral("invite_speak_close"), QJsonObject());
    QVERIFY(stage->ui()->invCloseNoteWidget->isVisibleTo(stage->frame));
    emit stage->panel()->sigRTCErrToParent(QStringLiteral("打开麦克风失败"));
    QVERIFY(kavolo::test::flushPostedEvents());
    stage.reset();
    // Both timers would have fired by now.
    QVERIFY(pastNoteTimers());
    QVERIFY(!LivePlayerFrame::s_pCurrent);
}

void TstLiveSeat::inviteLogRedacted()
{
    Stage stage;
    // The handler's name is logged but the user signature must not be.
    send(QStringLiteral("invite_speak"), invitation(QStringLiteral("SIG-LEAK-1234")));
    QTRY_VERIFY(FakeTRTCCloud::current()->count(QStringLiteral("enterRoom")) == 1);
    const QString written = QString::fromUtf8(kavolo::test::logSince(0));
    QVERIFY(written.contains(QStringLiteral("handleInviteSpeak")));
    QVERIFY(!written.contains(QStringLiteral("SIG-LEAK-1234")));
}

void TstLiveSeat::inviteAfterClose()
{
    // The lesson is being left (its page, player and seat are closed): an
    // invitation that still arrives does not put the pupil on camera.
    Stage stage;
    // The frame's container goes once control is back in the event loop.
    QVERIFY(QMetaObject::invokeMethod(stage.frame, "handleClose"));
    QVERIFY(!stage.panel());
    send(QStringLiteral("invite_speak"), invitation());
    QVERIFY(!stage.panel());
    QVERIFY(!stage.frame->m_bInvited);
    QCOMPARE(stage.engine.mutes, 0);
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    // The fake may be gone after the close; if it is present, it has had no enterRoom.
    QVERIFY(!fake || fake->count(QStringLiteral("enterRoom")) == 0);
}

void TstLiveSeat::screenshot()
{
    FakeRtcScript script;
    script.remoteUser = kTeacherRtc;
    script.frameSize = QSize(640, 360);
    FakeTRTCCloud::install(script);
    // A 1920 by 1080 host, and the frame must reach that size before the invitation.
    Stage stage(QSize(1920, 1080));
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    QTRY_COMPARE(stage.frame->size(), QSize(1920, 1080));
    send(QStringLiteral("invite_speak"), invitation());
    // This script leaves local frames on, so both the seat preview and the teacher view must get a
    // picture.
    QTRY_VERIFY_WITH_TIMEOUT(!stage.panel()->ui->video->pixmap(Qt::ReturnByValue).isNull()
                                 && !stage.ui()->techerVideoView->pixmap(Qt::ReturnByValue).isNull(),
                             10000);
    // Both pictures are refreshed from the fake's frames.
    const qint64 seatShown = stage.panel()->ui->video->pixmap(Qt::ReturnByValue).cacheKey();
    const qint64 teacherShown = stage.ui()->techerVideoView->pixmap(Qt::ReturnByValue).cacheKey();
    QTRY_VERIFY_WITH_TIMEOUT(stage.panel()->ui->video->pixmap(Qt::ReturnByValue).cacheKey() != seatShown
                                 && stage.ui()->techerVideoView->pixmap(Qt::ReturnByValue).cacheKey() != teacherShown,
                             30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(stage.panel()->isVisible());
    // The default student name shows masked.
    QCOMPARE(stage.panel()->ui->lblInviteSpeakStudent->text(), QStringLiteral("138****5678"));
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("liveseat_unfolded")));
    QVERIFY(QFile::exists(QDir(kavolo::test::artifactsDir()).filePath(QStringLiteral("liveseat_unfolded.png"))));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLiveSeat)
#include "tst_liveseat.moc"
