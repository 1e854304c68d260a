// The live-lesson frame's room messages, layout and leaving against the local
// school server: live start, end and unpushed streams, flowers and the
// kick-out, chat pictures and the picture viewer, the chat page's login
// cookies, the size table, full screen and the control bar, folding the right
// panel, and leaving the lesson once whichever way it is asked for. Room
// actions go through the page dispatcher as the chat page sends them; data that
// is no object (the dispatcher never forwards it) is handed to the slots.
#include "cefview/qcefwebview.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "faketrtccloud.h"
#include "home/homewidget.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/qhttpclient.h"
#include "lesson/qvidedlg.h"
#include "lesson/qwindowtitle.h"
#include "lesson/videoform.h"
#include "live/liveplayerframe.h"
#include "live/speakvideoframe.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_liveplayerframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using kavolo::test::ctx;
using kavolo::test::iconImage;
using kavolo::test::lesson;
using kavolo::test::logSince;
using kavolo::test::logSize;
using kavolo::test::pngBytes;
using kavolo::test::requestsLeft;
using kavolo::test::resourceImage;
using kavolo::test::FakeRtcScript;
using kavolo::test::FakeTRTCCloud;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LivePlayerFrame;
using zorv::ServerContext;

namespace {

// Drives a LivePlayerFrame built by a LiveStage against the local SchoolServer and the fake
// real-time cloud, and checks its widgets, signals, recorded requests and members after each room
// message or user action. initTestCase starts the lesson context with the login token and opens a
// second server on another host. init then resets the live test, clears that second server's
// requests, installs a quiet fake cloud and loads a default lesson, so a case that needs other
// lesson options loads again before building its stage. Room data reaches the frame through
// deliver, and modal notices are accepted by a polling timer while fromEventLoop runs the work.
// enterSeatRoom puts the seat panel into a fake room, so leaving can be followed through exitRoom
// calls.
const QString kToken = QStringLiteral("login-token-room");
// Handed to resetLiveTest in init as the chat page's name, so texts can be queued for that page
// and what it receives can be read back.
const QString kForumPage = QStringLiteral("forum");

// Builds a GET route that answers with a PNG of one colour. delayMs holds the reply back so that a
// later request can overtake it; chatPictureReplaced delays the old picture by 1500 ms this way.
SchoolRoute pngRoute(const QString &path, const QColor &colour, int delayMs = 0)
{
    SchoolRoute route;
    route.method = "GET";
    route.path = path;
    route.reply = SchoolReply::text(pngBytes(colour), "image/png");
    route.reply.delayMs = delayMs;
    return route;
}

// Object data goes through the dispatcher; anything else straight to the slot.
void deliver(LivePlayerFrame *frame, const char *slot, bool returnsBool, const QString &action, const QJsonValue &data)
{
    // The dispatcher path is taken whenever the data allows it. On that path the action picks the
    // handler, and slot and returnsBool are read only on the direct path below.
    if (data.isObject()) {
        zorv::JsMessageListenerImpl::instance()->onMessage(kavolo::test::SchoolPageBridge::roomMessage(action, data));
        return;
    }
    // The slot's bool answer is received but not checked. Only that the call found a matching slot
    // is verified.
    bool result = false;
    const bool invoked = returnsBool
                             ? QMetaObject::invokeMethod(frame, slot, Q_RETURN_ARG(bool, result), Q_ARG(QJsonValue, data))
                             : QMetaObject::invokeMethod(frame, slot, Q_ARG(QJsonValue, data));
    // On failure QVERIFY returns from this helper only. The failure is still recorded against the
    // running case.
    QVERIFY(invoked);
}

// Runs `work` from inside an event loop, as the client's handlers run: what
// they delete later then waits for that loop, not for a dialog's own loop.
void fromEventLoop(const std::function<void()> &work)
{
    // exec returns only after work has finished, including any modal dialog that work runs and
    // that the caller's timer accepts, because quit is called only after work returns.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        work();
        loop.quit();
    });
    loop.exec();
}

// Builds the exact style sheet expected on the player for a theme picture: "border-image: url(",
// then the theme's resource path for that name as a png, then ");". liveEnd compares it character
// for character.
QString themePicture(const QString &name)
{
    return QStringLiteral("border-image: url(") + zorv::QThemePath::instance()->resourcePath(name, QStringLiteral("png"))
           + QStringLiteral(");");
}

using Stage = kavolo::test::LiveStage;

// Turns off local frames and the first-frame answer, so neither callback reaches a frame unless a
// case fires it. goBackFromSeat and leavingOnce also turn off the answer to exitRoom.
FakeRtcScript quietScript()
{
    FakeRtcScript script;
    script.sendLocalFrames = false;
    script.answerFirstFrame = false;
    return script;
}

// Puts the frame's seat panel into a room of the fake real-time backend.
bool enterSeatRoom(LivePlayerFrame *frame)
{
    // Needs the seat panel the frame built and a fake cloud installed by init. If either is
    // missing it returns false, and every caller turns that into a failed QVERIFY.
    SpeakVideoFrame *panel = frame->m_pSpeakFrame;
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    if (!panel || !fake)
        return false;
    // The invite is filled in on the panel before joinRoom, so the join has an invite id, user
    // ids, a room and a signature to enter the fake room with.
    zorv::QInviteSpeakData &invite = panel->m_inviteData;
    invite.invite_id = QStringLiteral("I");
    invite.teacher_rtc_user_id = QStringLiteral("teacher-rtc");
    invite.web_rtc.rtc_user_id = QStringLiteral("pupil-rtc");
    invite.web_rtc.room_id = QStringLiteral("90017");
    invite.web_rtc.user_sign = QStringLiteral("sig");
    invite.web_rtc.sdk_app_id = QStringLiteral("1400188366");
    panel->joinRoom();
    // The room is entered once the panel has answered the entry on the GUI thread.
    return fake->waitForCall(QStringLiteral("startLocalAudio"), 10000);
}

// The lesson's chat-picture list answers right after the frame is built and
// replaces the list: the room's pictures are delivered after it.
void waitForChatList(LivePlayerFrame *frame)
{
    // The spy is made right after the frame is built. QTRY_COMPARE waits up to ten seconds for
    // exactly one list answer, and it fails if a second answer is already counted when the check
    // passes.
    QSignalSpy list(frame->m_pClient, &zorv::QHttpClient::SigChatImg);
    QTRY_COMPARE_WITH_TIMEOUT(list.size(), 1, 10000);
}

} // namespace

// Each private slot is a Qt Test case, and init runs before every case. A slot ending in _data
// feeds rows to the case of the same name, and QFETCH reads the current row by column name.
class TstLiveRoom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void liveStart();
    void mainTeacherStart();
    void liveEnd_data();
    void liveEnd();
    void unpushed_data();
    void unpushed();
    void flower_data();
    void flower();
    void outSide_data();
    void outSide();
    void chatPictures();
    void chatPreview();
    void chatPictureReplaced();
    void entryLogsRedacted();
    void forumCookiesAndVolume();
    void teachingLayouts_data();
    void teachingLayouts();
    void resize_data();
    void resize();
    void fullScreen();
    void fold_data();
    void fold();
    void goBack();
    void goBackFromSeat_data();
    void goBackFromSeat();
    void leavingOnce();
    void leavingTheLessonWindow_data();
    void leavingTheLessonWindow();
    void screenshot();

private:
    // Reloads the shared lesson with the given options. It must come before Stage::build, because
    // teachingLayouts shows the frame taking teach mode and teacher type from the lesson as it is
    // built.
    void loadLesson(const SchoolLiveLesson::Options &options);
    // Counts this lesson's review checks on the main server. liveEnd uses it, after the build and
    // again after an end that closes the class.
    int commentChecks() const;

    // The server the lesson context talks to. Cases set routes on it, wait for requests and read
    // the recorded requests back.
    SchoolServer m_server;
    // A second server, so a chat picture on another host can be checked to get only its position
    // in the query.
    SchoolServer m_foreign;
};

void TstLiveRoom::initTestCase()
{
    // The lesson context is started once for the whole run with kToken. forumCookiesAndVolume
    // later expects this token in the chat page's cookie.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QVERIFY(m_foreign.listen());
    // A fake cloud is present before the first case, and init installs one again before every
    // case.
    FakeTRTCCloud::install(quietScript());
}

void TstLiveRoom::init()
{
    // The chat page is named so that texts can be queued for it and what it
    // receives can be read back.
    kavolo::test::resetLiveTest(m_server, kForumPage);
    // The foreign server's recorded requests are cleared so that chatPictures counts only its own
    // foreign picture request.
    m_foreign.clearRequests();
    // Installed again with the quiet script, so a case that changed the script, as goBackFromSeat
    // does, does not carry its exit-room behaviour into the next case.
    FakeTRTCCloud::install(quietScript());
    // Every case starts from the default lesson. Cases that need a teach mode, teacher type or
    // hand-up id call loadLesson again before building their stage.
    loadLesson(SchoolLiveLesson::Options());
}

void TstLiveRoom::loadLesson(const SchoolLiveLesson::Options &options)
{
    kavolo::test::loadLiveLesson(m_server, options);
}

// The review checks of the lesson now loaded: a frame of an earlier case may
// still have one on its way, which can arrive after the requests were cleared.
int TstLiveRoom::commentChecks() const
{
    // Only checks that carry this lesson's token are counted. For that reason liveEnd gives each
    // row its own token made from the data tag.
    const QString lessonToken = lesson()->student_lesson_token;
    // The path is read from the context's configured address for checkIsShowComment, so the count
    // follows wherever that configuration points.
    const QVector<kavolo::test::SchoolRequest> checks =
        m_server.requests(QUrl(ctx()->confValue(QStringLiteral("checkIsShowComment"))).path());
    // A check whose body has no token, or another lesson's token, is not counted.
    return int(std::count_if(checks.cbegin(), checks.cend(), [&](const kavolo::test::SchoolRequest &check) {
        return check.bodyJson().value(QStringLiteral("student_lesson_token")).toString() == lessonToken;
    }));
}

void TstLiveRoom::liveStart()
{
    // The assistant's name is set for the tutor's info, and status 5 is set so the start can be
    // seen to change it to 6.
    lesson()->lesson_assistant_teacher_info.teacher_name = QStringLiteral("欧阳老师李四五六");
    lesson()->lesson_video_status = 5;
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    QSignalSpy panel(frame, &LivePlayerFrame::HideRightCtrl);
    const QString tutorUrl = m_server.url(QStringLiteral("/live/tutor.flv"));
    // teacher_type and flower_num arrive as text here. pull_info carries one flv address at hd
    // definition, and the frame opens that address.
    const QJsonObject start{
        {QStringLiteral("teacher_type"), QStringLiteral("2")},
        {QStringLiteral("flower_num"), QStringLiteral("12")},
        {QStringLiteral("pull_info"),
         QJsonObject{{QStringLiteral("flv"),
                      QJsonArray{QJsonObject{{QStringLiteral("play_url"), tutorUrl},
                                             {QStringLiteral("definition"), QStringLiteral("hd")}}}}}}};

    // An object, so the message goes through the dispatcher. The slot name and the bool flag are
    // unused on this path.
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"), start);
    QCOMPARE(lesson()->lesson_video_status, 6);
    QCOMPARE(ui->flowerNum->text(), QStringLiteral("12"));
    QCOMPARE(ui->flowerNum_2->text(), QStringLiteral("12"));
    QCOMPARE(stage.engine.opens.last(), tutorUrl);
    QCOMPARE(panel.count(), 1);
    QCOMPARE(panel.at(0), QVariantList({true, true}));
    QCOMPARE(ui->player->styleSheet(), QStringLiteral("background:transparent;"));
    QVERIFY(!ui->notesBtn->isHidden());
    QVERIFY(!ui->widget_get_event->isHidden());
    QVERIFY(ui->widgetTechInfo->isHidden());
    // Here the eight-character name keeps its first four characters and its last, with one star
    // between them.
    QCOMPARE(ui->teacherName->text(), QStringLiteral("欧阳老师*六"));
    // The text "2" is stored as the number 2.
    QCOMPARE(lesson()->live_data->teacher_type, 2);

    // The tutor again: the layout stays as it is, the panel is opened again.
    ui->teachVideo->hide();
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"), start);
    QCOMPARE(panel.count(), 2);
    QCOMPARE(panel.at(1), QVariantList({true, true}));
    QVERIFY(ui->teachVideo->isHidden());

    // A start without pull addresses plays nothing, not even the last stream.
    const int opened = stage.engine.opens.size();
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"),
            QJsonObject{{QStringLiteral("teacher_type"), 2}, {QStringLiteral("flower_num"), QStringLiteral("3")}});
    QCOMPARE(stage.engine.opens.size(), opened);
    QCOMPARE(ui->flowerNum->text(), QStringLiteral("3"));
    // The stored address list is emptied, not kept from the earlier start.
    QVERIFY(lesson()->live_data->play_urls.isEmpty());

    // Data that is no object still opens the live view and sets the status.
    lesson()->lesson_video_status = 7;
    ui->notesBtn->hide();
    ui->player->setStyleSheet(QStringLiteral("background:black;"));
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"), QJsonValue(QStringLiteral("x")));
    QCOMPARE(lesson()->lesson_video_status, 6);
    QVERIFY(!ui->notesBtn->isHidden());
    QCOMPARE(ui->player->styleSheet(), QStringLiteral("background:transparent;"));
    // Without an object no stream is opened.
    QCOMPARE(stage.engine.opens.size(), opened);
}

void TstLiveRoom::mainTeacherStart()
{
    SchoolLiveLesson::Options options;
    // Teach mode 1 with a hand-up id. In this layout the main teacher's start shows the teacher
    // info bar and the right control widget.
    options.teachMode = 1;
    options.handUpId = QStringLiteral("h7");
    loadLesson(options);
    lesson()->lesson_major_teacher_info.teacher_name = QStringLiteral("司马老师张三李四");
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    QSignalSpy panel(frame, &LivePlayerFrame::HideRightCtrl);

    // Tutor first, then the main teacher of the standing layout.
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"),
            QJsonObject{{QStringLiteral("teacher_type"), 2}});
    QVERIFY(ui->widgetTechInfo->isHidden());
    deliver(frame, "handleLiveStart", true, QStringLiteral("live_start"),
            QJsonObject{{QStringLiteral("teacher_type"), 1}});
    QVERIFY(!ui->widgetTechInfo->isHidden());
    QVERIFY(!ui->widgetCtrRight->isHidden());
    // As in liveStart, the eight-character name keeps its first four characters and its last,
    // joined by a star.
    QCOMPARE(ui->teacherName->text(), QStringLiteral("司马老师*四"));
    // Of these two starts, only one asks for the right panel.
    QCOMPARE(panel.count(), 1);
    // The hand-up id of the lesson shows the raise button; hand-up itself is closed.
    QVERIFY(!ui->handWidget->isHidden());
    QVERIFY(!frame->m_bHandUpOpen);
    QCOMPARE(frame->m_iTeacherType, 1);
}

void TstLiveRoom::liveEnd_data()
{
    // assistant is the lesson's has_assistant_teacher text. screenState is written to the context
    // before the end, picture names the theme picture the player should show, leaveFullScreen
    // counts signalFullScreen emissions, and classOver is the frame's m_bLiveEnded afterwards.
    QTest::addColumn<QString>("assistant");
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<QJsonValue>("teacherType");
    QTest::addColumn<int>("screenState");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("foldButtonHidden");
    QTest::addColumn<int>("leaveFullScreen");
    QTest::addColumn<bool>("classOver");

    // Traced over the rows: the fold button hides only where assistant is "2". The tutor's end,
    // whether sent as the number 2 or the text "2", marks the class over. The liveEndSd picture
    // appears only for the tutor with assistant "2" in teach mode 1. Full screen is left once only
    // for screen states 1 and 2.
    QTest::newRow("main teacher, with assistant, normal") << "1" << 2 << QJsonValue(1) << 0 << "liveEnd" << false
                                                          << 0 << false;
    QTest::newRow("tutor as text, teach mode 1, full screen")
        << "2" << 1 << QJsonValue(QStringLiteral("2")) << 1 << "liveEndSd" << true << 1 << true;
    QTest::newRow("main teacher, teach mode 2, whole screen")
        << "2" << 2 << QJsonValue(1) << 2 << "liveEnd" << true << 1 << false;
    QTest::newRow("tutor, with assistant, minimised") << "1" << 1 << QJsonValue(2) << 3 << "liveEnd" << false << 0
                                                      << true;
    // A null teacherType makes the case hand a null value straight to the slot, since it is no
    // object.
    QTest::newRow("no object") << "1" << 2 << QJsonValue() << 0 << "liveEnd" << false << 0 << false;
}

void TstLiveRoom::liveEnd()
{
    QFETCH(QString, assistant);
    QFETCH(int, teachMode);
    QFETCH(QJsonValue, teacherType);
    QFETCH(int, screenState);
    QFETCH(QString, picture);
    QFETCH(bool, foldButtonHidden);
    QFETCH(int, leaveFullScreen);
    QFETCH(bool, classOver);

    SchoolLiveLesson::Options options;
    options.teachMode = teachMode;
    loadLesson(options);
    lesson()->has_assistant_teacher = assistant;
    // For example, the row "no object" uses the token SLT-no object, so a check still on its way
    // from an earlier row's frame is not counted here.
    lesson()->student_lesson_token = QStringLiteral("SLT-") + QString::fromUtf8(QTest::currentDataTag());
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    // The frame asks the review check once when it is built.
    QTRY_COMPARE_WITH_TIMEOUT(commentChecks(), 1, 15000);
    // Hand-up, invitation, screen state and a hidden waiting picture are set up first, so the end
    // can be seen to change each of them.
    ui->handWidget->show();
    frame->m_bInvited = true;
    frame->m_bHandUpOpen = true;
    ctx()->m_screenState = screenState;
    frame->showVideoLoading(false);
    QSignalSpy fullScreen(frame, &LivePlayerFrame::signalFullScreen);

    // The object wraps teacher_type exactly as the row gives it, number or text.
    deliver(frame, "handleLiveEnd", true, QStringLiteral("live_end"),
            teacherType.isNull() ? QJsonValue() : QJsonValue(QJsonObject{{QStringLiteral("teacher_type"), teacherType}}));
    QCOMPARE(ui->player->styleSheet(), themePicture(picture));
    // The picture file must also exist, so a style sheet that names a missing theme resource still
    // fails.
    QVERIFY(QFile::exists(zorv::QThemePath::instance()->resourcePath(picture, QStringLiteral("png"))));
    QCOMPARE(ui->BtnCtlRight->isHidden(), foldButtonHidden);
    QCOMPARE(lesson()->lesson_video_status, 7);
    QVERIFY(ui->handWidget->isHidden());
    QVERIFY(ui->widget_get_event->isHidden());
    QVERIFY(ui->notesBtn->isHidden());
    QVERIFY(!frame->m_bInvited);
    QVERIFY(!frame->m_bHandUpOpen);
    // Only the rows with screen state 1 or 2 expect one signal.
    QCOMPARE(fullScreen.count(), leaveFullScreen);
    QCOMPARE(frame->m_bLiveEnded, classOver);

    if (classOver) {
        // The review check is asked again and no waiting picture shows, also
        // after a later unpushed stream.
        QTRY_COMPARE_WITH_TIMEOUT(commentChecks(), 2, 15000);
        QVERIFY(ui->videoLoading->isHidden());
        // The unpushed message uses the stored teacher type, so it matches the stream and would
        // otherwise act.
        deliver(frame, "handleLiveUnpushed", true, QStringLiteral("live_stream_unpushed"),
                QJsonObject{{QStringLiteral("teacher_type"), lesson()->live_data->teacher_type}});
        QVERIFY(ui->videoLoading->isHidden());
    } else {
        // The waiting picture for the main teacher's end; none for data that
        // is no object.
        QCOMPARE(ui->videoLoading->isHidden(), teacherType.isNull());
        QVERIFY(requestsLeft(frame, m_server));
        // Only the check made at build time: an end that does not close the class asks for no
        // second review check.
        QCOMPARE(commentChecks(), 1);
    }
}

void TstLiveRoom::unpushed_data()
{
    // onStream is the teacher type already streaming, and onSeat puts the pupil into the seat room
    // first. status is the lesson's video status, acts says whether the message is handled, and
    // black says whether the player turns black.
    QTest::addColumn<int>("onStream");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("onSeat");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<bool>("black");

    // Wraps a teacher type, number or text, as the message's only field.
    const auto type = [](const QJsonValue &value) { return QJsonValue(QJsonObject{{QStringLiteral("teacher_type"), value}}); };
    // In these rows the message is handled only when its type equals the streaming one, with the
    // text "1" matching 1. No object matches only a stream of type 0. After the end (status 7) the
    // ended picture stays in place instead of black.
    QTest::newRow("main teacher's stream while the tutor streams") << 2 << type(1) << true << 6 << false << false;
    QTest::newRow("matching type on the seat") << 1 << type(QStringLiteral("1")) << true << 6 << true << true;
    QTest::newRow("matching type after the end") << 2 << type(2) << false << 7 << true << false;
    QTest::newRow("no object matches no teacher") << 0 << QJsonValue(QStringLiteral("x")) << false << 6 << true
                                                  << true;
    QTest::newRow("no object while a teacher streams") << 1 << QJsonValue() << false << 6 << false << false;
}

void TstLiveRoom::unpushed()
{
    QFETCH(int, onStream);
    QFETCH(QJsonValue, data);
    QFETCH(bool, onSeat);
    QFETCH(int, status);
    QFETCH(bool, acts);
    QFETCH(bool, black);

    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    // On the seat the panel enters the fake room and the frame is marked invited, so a handled
    // message must also leave the room and clear the invitation.
    if (onSeat) {
        QVERIFY(enterSeatRoom(frame));
        frame->m_bInvited = true;
    }
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QVERIFY(fake);
    // Calls made while entering are cleared, so exitRoom counts only what the message causes.
    fake->clearCalls();
    lesson()->live_data->teacher_type = onStream;
    lesson()->lesson_video_status = status;
    // A recognisable ended picture, so it can be told whether the style sheet was replaced by
    // black or kept.
    const QString ended = QStringLiteral("border-image: url(ended);");
    ui->player->setStyleSheet(ended);
    // The notice and the user video are shown and the waiting picture hidden, so a handled message
    // can be seen to flip all three.
    ui->notificationWidget->show();
    ui->usrVideoWidget->show();
    frame->showVideoLoading(false);

    deliver(frame, "handleLiveUnpushed", true, QStringLiteral("live_stream_unpushed"), data);
    QCOMPARE(ui->notificationWidget->isHidden(), acts);
    QCOMPARE(ui->usrVideoWidget->isHidden(), acts);
    QCOMPARE(ui->videoLoading->isHidden(), !acts);
    QCOMPARE(ui->player->styleSheet(), black ? QStringLiteral("background:black;") : ended);
    QCOMPARE(frame->m_bInvited, onSeat && !acts);
    // Leaving the room may complete after the slot returns, so the call is waited for. In every
    // other row no exitRoom may be made at all.
    if (onSeat && acts)
        QVERIFY(fake->waitForCall(QStringLiteral("exitRoom")));
    else
        QCOMPARE(fake->count(QStringLiteral("exitRoom")), 0);
}

void TstLiveRoom::flower_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("shown");

    // Only a count sent as text is shown. A number gives an empty label, and data that is no
    // object leaves the 12 shown at build.
    QTest::newRow("text") << QJsonValue(QJsonObject{{QStringLiteral("flower_num"), QStringLiteral("30")}}) << "30";
    QTest::newRow("number") << QJsonValue(QJsonObject{{QStringLiteral("flower_num"), 30}}) << "";
    QTest::newRow("no object") << QJsonValue(QStringLiteral("30")) << "12";
}

void TstLiveRoom::flower()
{
    QFETCH(QJsonValue, data);
    QFETCH(QString, shown);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // The default lesson shows 12 at build, which the "no object" row expects to stay.
    QCOMPARE(stage.ui()->flowerNum->text(), QStringLiteral("12"));
    deliver(frame, "handleFlower", true, QStringLiteral("flower"), data);
    QCOMPARE(stage.ui()->flowerNum->text(), shown);
    QCOMPARE(stage.ui()->flowerNum_2->text(), shown);
}

void TstLiveRoom::outSide_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("notice");

    // A message gives the notice prefix followed by the reason. An object without a message gives
    // the prefix alone. An empty object or no object shows no notice at all and keeps the pupil in
    // the lesson.
    QTest::newRow("reason") << QJsonValue(QJsonObject{{QStringLiteral("message"), QStringLiteral("扰乱课堂")}})
                            << "踢出原因：扰乱课堂";
    QTest::newRow("no message") << QJsonValue(QJsonObject{{QStringLiteral("teacher_name"), QStringLiteral("王")}})
                                << "踢出原因：";
    QTest::newRow("empty object") << QJsonValue(QJsonObject()) << "";
    QTest::newRow("no object") << QJsonValue(QStringLiteral("扰乱课堂")) << "";
}

void TstLiveRoom::outSide()
{
    QFETCH(QJsonValue, data);
    QFETCH(QString, notice);
    Stage stage;
    // The host is shown first, so the chat view's visibility can be read while the notice is open.
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    QPointer<QCefWebView> forum = frame->findChild<QCefWebView *>();
    QVERIFY(forum);
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);

    // What the pupil sees while the notice is open, and the answer.
    QString shownText;
    bool forumClosedMeanwhile = false;
    // -1 stays if the dialog was never seen, which then fails the comparison with 0.
    int homeMeanwhile = -1;
    QTimer answer;
    answer.setInterval(50);
    // The notice runs its own modal loop, so a 50 ms timer polls for it. State is recorded at that
    // moment and a screenshot saved before the notice is accepted.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("踢出原因")))
                shownText = label->text();
        }
        // A chat view that is deleted and one that is hidden both count as closed.
        forumClosedMeanwhile = !forum || !forum->isVisible();
        homeMeanwhile = home.count();
        QVERIFY(kavolo::test::saveScreenshot(dialog, QStringLiteral("liveroom_outside")));
        dialog->accept();
    });
    answer.start();

    fromEventLoop([&] { deliver(frame, "handleOutSide", true, QStringLiteral("out_side"), data); });
    answer.stop();
    // Without a notice nothing changes: home is not told and both the chat view and the frame stay
    // visible.
    if (notice.isEmpty()) {
        QVERIFY(shownText.isEmpty());
        QCOMPARE(home.count(), 0);
        QVERIFY(forum && forum->isVisible());
        QVERIFY(frame->isVisible());
        return;
    }
    QCOMPARE(shownText, notice);
    QVERIFY(forumClosedMeanwhile);
    // Home was not told while the notice was open, only after it was accepted, and then exactly
    // once.
    QCOMPARE(homeMeanwhile, 0);
    QCOMPARE(home.count(), 1);
    // The container goes once control is back in the event loop.
    QTRY_VERIFY(!stage.host);
    QVERIFY(!stage.frame);
    QCOMPARE(home.count(), 1);
}

void TstLiveRoom::chatPictures()
{
    // Red from the school server and blue from the foreign one, so the loaded pixel shows which
    // answer was taken.
    m_server.setRoute(pngRoute(QStringLiteral("/c1.png"), Qt::red));
    m_foreign.setRoute(pngRoute(QStringLiteral("/f1.png"), Qt::blue));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    waitForChatList(frame);
    // message_type picks picture or text; it is sent either as text or as a number in the calls
    // below.
    const auto chat = [](const QJsonValue &type, const QString &message) {
        return QJsonObject{{QStringLiteral("message_type"), type}, {QStringLiteral("message"), message}};
    };

    // A picture message: fetched with the lesson's identity at its position.
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            chat(QStringLiteral("2"), m_server.url(QStringLiteral("/c1.png"))));
    const auto request = m_server.waitForRequest(QStringLiteral("/c1.png"), 15000);
    QVERIFY(request);
    // The query carries the default lesson's ids and token, then index=0 for the first position in
    // the list. No Authorization header is sent.
    QCOMPARE(request->query, QStringLiteral("lesson_id=123&student_course_id=5&student_lesson_token=SLT&index=0"));
    QVERIFY(request->header("Authorization").isEmpty());
    QCOMPARE(frame->m_vecChatImgs.size(), 1);
    QTRY_VERIFY(frame->m_vecChatImgs.at(0)->loaded);
    // Pixel (3, 3) is read from the stored picture, not from the viewer.
    QCOMPARE(frame->m_vecChatImgs.at(0)->picture->toImage().pixelColor(3, 3), QColor(Qt::red));

    // A text message adds nothing; data that is no object neither.
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            chat(1, m_server.url(QStringLiteral("/c1.png"))));
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"), QJsonValue(2));
    QCOMPARE(frame->m_vecChatImgs.size(), 1);

    // Addresses that are no web addresses stay in the list, never requested.
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            chat(2, QStringLiteral("file:///etc/passwd")));
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"), chat(2, QStringLiteral("/etc/passwd")));
    // Both addresses are kept as items 1 and 2, so they still count when later positions are
    // numbered.
    QCOMPARE(frame->m_vecChatImgs.size(), 3);
    QVERIFY(frame->m_chatRequests.isEmpty());

    // Another host gets the position alone.
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            chat(2, m_foreign.url(QStringLiteral("/f1.png"))));
    const auto foreign = m_foreign.waitForRequest(QStringLiteral("/f1.png"), 15000);
    QVERIFY(foreign);
    // index=3, because the two unrequested entries hold positions 1 and 2.
    QCOMPARE(foreign->query, QStringLiteral("index=3"));
    QTRY_VERIFY(frame->m_vecChatImgs.at(3)->loaded);
    // Nothing was asked for them (the list of requests under way was empty), and the replies
    // queued so far have been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(!frame->m_vecChatImgs.at(1)->loaded);
    QVERIFY(!frame->m_vecChatImgs.at(2)->loaded);
    QCOMPARE(m_server.requests(QStringLiteral("/etc/passwd")).size(), 0);
}

void TstLiveRoom::chatPreview()
{
    m_server.setRoute(pngRoute(QStringLiteral("/c1.png"), Qt::red));
    m_server.setRoute(pngRoute(QStringLiteral("/p1.png"), Qt::blue));
    // e1.png answers 404 with an empty JSON body. The route is later replaced by a picture to show
    // that a failed item is fetched again.
    SchoolRoute missing = SchoolRoute::json(QStringLiteral("/e1.png"), QJsonObject(), 404);
    m_server.setRoute(missing);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    waitForChatList(frame);
    PictureViewer &viewer = frame->m_picViewer;
    auto *label = viewer.findChild<QLabel *>(QStringLiteral("labelPicture"));
    QVERIFY(label);
    // Reads the centre pixel of the viewer's label, or an invalid colour while no pixmap is shown.
    const auto shownColour = [label] {
        const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // Calls handlePreview directly, without the dispatcher.
    const auto preview = [frame](const QString &url) {
        QVERIFY(QMetaObject::invokeMethod(frame, "handlePreview", Q_ARG(QString, url)));
    };

    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            QJsonObject{{QStringLiteral("message_type"), 2},
                        {QStringLiteral("message"), m_server.url(QStringLiteral("/c1.png"))}});
    QTRY_VERIFY(frame->m_vecChatImgs.at(0)->loaded);

    // A picture the frame did not know: appended, shown at the end, fetched.
    preview(m_server.url(QStringLiteral("/p1.png")));
    QCOMPARE(frame->m_vecChatImgs.size(), 2);
    QTRY_VERIFY(viewer.isVisible());
    QCOMPARE(viewer.currentIndex(), 1);
    QTRY_COMPARE(shownColour(), QColor(Qt::blue));

    // A picture of another position does not change the view; one of the
    // shown position does.
    QVERIFY(QMetaObject::invokeMethod(frame, "SltDownloadChatImg", Q_ARG(QByteArray, pngBytes(Qt::green)),
                                      Q_ARG(int, 0), Q_ARG(int, 0)));
    QCOMPARE(shownColour(), QColor(Qt::blue));
    QCOMPARE(frame->m_vecChatImgs.at(0)->picture->toImage().pixelColor(3, 3), QColor(Qt::green));
    QVERIFY(QMetaObject::invokeMethod(frame, "SltDownloadChatImg", Q_ARG(QByteArray, pngBytes(Qt::yellow)),
                                      Q_ARG(int, 0), Q_ARG(int, 1)));
    QCOMPARE(shownColour(), QColor(Qt::yellow));

    // A known, loaded picture is shown without a request.
    const int c1Requests = m_server.requests(QStringLiteral("/c1.png")).size();
    preview(m_server.url(QStringLiteral("/c1.png")));
    QCOMPARE(viewer.currentIndex(), 0);
    // Green, because item 0 was given the green picture directly above.
    QCOMPARE(shownColour(), QColor(Qt::green));

    // A failed download is asked for again by the next preview.
    preview(m_server.url(QStringLiteral("/e1.png")));
    QVERIFY(m_server.waitForRequest(QStringLiteral("/e1.png"), 15000));
    // That request left after anything the preview of the loaded picture asked for.
    QCOMPARE(m_server.requests(QStringLiteral("/c1.png")).size(), c1Requests);
    // The failed request must have left the list of requests under way, with its item still
    // unloaded, before the route is changed.
    QTRY_VERIFY(frame->m_chatRequests.isEmpty());
    QVERIFY(!frame->m_vecChatImgs.at(2)->loaded);
    m_server.setRoute(pngRoute(QStringLiteral("/e1.png"), Qt::cyan));
    preview(m_server.url(QStringLiteral("/e1.png")));
    QTRY_VERIFY(frame->m_vecChatImgs.at(2)->loaded);
    // Two requests in all, the failure and the retry. The list still has three items, so the known
    // address was found and not appended again.
    QCOMPARE(m_server.requests(QStringLiteral("/e1.png")).size(), 2);
    QCOMPARE(frame->m_vecChatImgs.size(), 3);
    QTRY_COMPARE(shownColour(), QColor(Qt::cyan));
}

void TstLiveRoom::chatPictureReplaced()
{
    // The first picture answers late; meanwhile its position gets another
    // picture (as when the room's picture list is read anew).
    m_server.setRoute(pngRoute(QStringLiteral("/old.png"), Qt::red, 1500));
    m_server.setRoute(pngRoute(QStringLiteral("/new.png"), Qt::green));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    waitForChatList(frame);
    // Counts every picture reply from the client, including the late one for the item that was
    // removed.
    QSignalSpy pictureReplies(frame->m_pClient, &zorv::QHttpClient::SigDownloadChatImg);
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            QJsonObject{{QStringLiteral("message_type"), 2},
                        {QStringLiteral("message"), m_server.url(QStringLiteral("/old.png"))}});
    QVERIFY(m_server.waitForRequest(QStringLiteral("/old.png"), 15000));
    // The item is swapped by hand, and the viewer gets the new list before the old item is
    // deleted.
    PictureItem *old = frame->m_vecChatImgs.at(0);
    auto *fresh = new PictureItem;
    fresh->url = m_server.url(QStringLiteral("/new.png"));
    frame->m_vecChatImgs[0] = fresh;
    frame->m_picViewer.setPixmapList(frame->m_vecChatImgs);
    delete old;

    // The late answer is not taken for the new picture, which is fetched.
    QVERIFY(m_server.waitForRequest(QStringLiteral("/new.png"), 15000));
    QTRY_VERIFY(fresh->loaded);
    QCOMPARE(fresh->picture->toImage().pixelColor(3, 3), QColor(Qt::green));
    // The late answer has come and been handled (the frame takes replies queued).
    QTRY_VERIFY_WITH_TIMEOUT(pictureReplies.count() >= 2, 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    // Still green after the late red reply was handled.
    QCOMPARE(fresh->picture->toImage().pixelColor(3, 3), QColor(Qt::green));
}

void TstLiveRoom::entryLogsRedacted()
{
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // Flushing and then seeking to the end makes readAll return only what the three calls below
    // write.
    el::Loggers::flushAll();
    QFile log(QStringLiteral("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    log.seek(log.size());

    // Room messages are logged on entry with their secrets masked.
    deliver(frame, "handleLiveEnd", true, QStringLiteral("live_end"),
            QJsonObject{{QStringLiteral("teacher_type"), 1}, {QStringLiteral("socket_token"), QStringLiteral("LEAK-A")}});
    deliver(frame, "handlePublicChat", false, QStringLiteral("public_chat"),
            QJsonObject{{QStringLiteral("message_type"), 1},
                        {QStringLiteral("message"), QStringLiteral("x.png?student_lesson_token=LEAK-B")}});
    QVERIFY(QMetaObject::invokeMethod(frame, "handlePreview",
                                      Q_ARG(QString, QStringLiteral("file:///p.png?user_sign=LEAK-C"))));
    el::Loggers::flushAll();
    const QString written = QString::fromUtf8(log.readAll());
    QVERIFY(written.contains(QStringLiteral("进入 handleLiveEnd")));
    QVERIFY(written.contains(QStringLiteral("进入 handlePublicChat")));
    QVERIFY(written.contains(QStringLiteral("进入 handlePreview")));
    // On failure the whole written text is printed, so it shows where a value appeared.
    QVERIFY2(!written.contains(QStringLiteral("LEAK-")), qPrintable(written));
}

void TstLiveRoom::forumCookiesAndVolume()
{
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    auto *view = frame->findChild<QCefWebView *>();
    QVERIFY(view);
    // The chat view must have loaded its page before its requests can be expected to carry the
    // cookie.
    QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 30000);

    // After the load the chat page's requests carry the login cookie.
    const QByteArray cookie = "zorv_edu_user_storage_token=" + kToken.toUtf8();
    const auto withCookie = [this, &cookie] {
        for (const auto &request : m_server.requests(kavolo::test::SchoolPageBridge::receivedPath())) {
            if (request.header("Cookie").contains(cookie))
                return true;
        }
        return false;
    };
    // Each try sends a ping from the page and waits 300 ms, then searches every recorded request
    // for the cookie. The whole try is repeated until it succeeds or 30 s pass.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            view->sendJsonToWeb(QStringLiteral("{\"oper\":\"ping\"}"));
            QTest::qWait(300);
            return withCookie();
        }(),
        30000);

    // An opened stream gets the saved volume.
    stage.engine.volumes.clear();
    ctx()->setSound(65);
    // opened is emitted by hand on the stage's player, as if a stream had just opened.
    emit stage.player.opened();
    QCOMPARE(stage.engine.volumes, QVector<int>{65});
}

void TstLiveRoom::teachingLayouts_data()
{
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<int>("videoColumns");
    QTest::addColumn<bool>("teacherVideo");

    // Only the standing teacher (teach mode 1, teacher type 1) gives the player one column and
    // hides the teacher video. The other two layouts use two columns and show it.
    QTest::newRow("standing teacher") << 1 << 1 << 1 << false;
    QTest::newRow("teach mode 1, tutor on the stream") << 1 << 2 << 2 << true;
    QTest::newRow("teach mode 2") << 2 << 1 << 2 << true;
}

void TstLiveRoom::teachingLayouts()
{
    QFETCH(int, teachMode);
    QFETCH(int, teacherType);
    QFETCH(int, videoColumns);
    QFETCH(bool, teacherVideo);
    SchoolLiveLesson::Options options;
    options.teachMode = teachMode;
    options.teacherType = teacherType;
    loadLesson(options);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    // Returns row, column, row span and column span of a widget in the main grid.
    const auto place = [ui](QWidget *widget) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        ui->mainlayout->getItemPosition(ui->mainlayout->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        return QList<int>{row, column, rowSpan, columnSpan};
    };

    QCOMPARE(frame->m_iTeachMode, teachMode);
    QCOMPARE(frame->m_iTeacherType, teacherType);
    // -1 spans to the last row of the form's grid.
    const int rows = ui->mainlayout->rowCount();
    QCOMPARE(place(ui->player), (QList<int>{0, 0, rows, videoColumns}));
    QCOMPARE(place(ui->topControlWidget), (QList<int>{0, 0, 1, 1}));
    QCOMPARE(place(ui->audioStreamWidget), (QList<int>{2, 0, 1, 1}));
    QCOMPARE(place(ui->videoContrl), (QList<int>{3, 0, 1, 1}));
    QCOMPARE(place(ui->rightWidget), (QList<int>{0, 1, rows, 1}));
    QCOMPARE(place(ui->mainWidget), (QList<int>{0, 0, 3, 1}));
    QCOMPARE(ui->teachVideo->isHidden(), !teacherVideo);
    // None of these may show on a freshly built live frame.
    for (QWidget *hidden : std::initializer_list<QWidget *>{ui->widRate, ui->notificationWidget, ui->usrVideoWidget, ui->audioSlider,
                            ui->invCloseNoteWidget, ui->liveEndLable})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    QVERIFY(!ui->streamControl->isHidden());
    // A live stream has no time line.
    QVERIFY(ui->timeLabel->isHidden());
    QVERIFY(ui->seekControl->isHidden());
    QVERIFY(ui->durationLabel->isHidden());
    // The expanding spacer takes up the room left by the hidden time line.
    QCOMPARE(ui->horizontalSpacer_time->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui->hand->iconSize(), QSize(37, 37));
}

void TstLiveRoom::resize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("screenState");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("videoColumn");
    QTest::addColumn<int>("panelColumn");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("teacherHeight");
    QTest::addColumn<int>("noticeHeight");

    // In every row the two column minimums add up to the width, e.g. 1555 + 365 = 1920. Each
    // noticeHeight is the height divided by 18, rounded down (1080 → 60, 800 → 44). teacherHeight
    // is three quarters of panelWidth, rounded down (355 → 266), except for 600x400, which keeps
    // 177.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 0 << 13 << 0 << 1555 << 365 << 355 << 266 << 60;
    // Full screen changes only the teach layout's row minimum; all other values match the windowed
    // 1920x1080 row.
    QTest::newRow("1920x1080 full screen") << QSize(1920, 1080) << 1 << 13 << 0 << 1555 << 365 << 355 << 266 << 60;
    QTest::newRow("1280x800") << QSize(1280, 800) << 0 << 9 << 40 << 1036 << 244 << 236 << 177 << 44;
    QTest::newRow("1366x768") << QSize(1366, 768) << 0 << 9 << 0 << 1106 << 260 << 252 << 189 << 42;
    QTest::newRow("600x400") << QSize(600, 400) << 0 << 4 << 31 << 486 << 114 << 111 << 177 << 22;
}

void TstLiveRoom::resize()
{
    QFETCH(QSize, size);
    QFETCH(int, screenState);
    QFETCH(int, margin);
    QFETCH(int, offset);
    QFETCH(int, videoColumn);
    QFETCH(int, panelColumn);
    QFETCH(int, panelWidth);
    QFETCH(int, teacherHeight);
    QFETCH(int, noticeHeight);

    // A lesson name is set so the title signal can be checked to carry it.
    lesson()->lesson_name = QStringLiteral("第3讲 分数的认识");
    ctx()->m_screenState = screenState;
    Stage stage;
    LivePlayerFrame *frame = stage.buildLoose(size);
    Ui_LivePlayerFrame *ui = stage.ui();
    QSignalSpy title(frame, &LivePlayerFrame::SigSetTitleText);
    // The old size only needs to differ from the new one. The event is sent twice, so a repeated
    // resize must emit the title again and leave the same layout.
    QResizeEvent event(size, QSize(1140, 1080));
    QApplication::sendEvent(frame, &event);
    QApplication::sendEvent(frame, &event);

    QCOMPARE(title.count(), 2);
    QCOMPARE(title.at(1).at(0).toString(), lesson()->lesson_name);
    QCOMPARE(frame->m_iTeacherViewMargin, margin);
    QCOMPARE(frame->m_iVideoOffsetY, offset);
    // The top margin is offset plus margin, e.g. 40 + 9 = 49 at 1280x800; the bottom margin is
    // always 10.
    QCOMPARE(ui->verticalLayout->contentsMargins(), QMargins(0, offset + margin, 0, 10));
    QCOMPARE(ui->verticalLayout->spacing(), margin);
    QCOMPARE(ui->mainlayout->columnMinimumWidth(0), videoColumn);
    QCOMPARE(ui->mainlayout->columnMinimumWidth(1), panelColumn);
    QCOMPARE(ui->rightWidget->minimumWidth(), panelWidth);
    QCOMPARE(ui->rightWidget->maximumWidth(), panelWidth);
    QCOMPARE(ui->teachVideo->minimumHeight(), teacherHeight);
    QCOMPARE(ui->teachVideo->maximumHeight(), teacherHeight);
    QCOMPARE(ui->usrVideoWidget->maximumHeight(), teacherHeight);
    QCOMPARE(ui->notificationWidget->maximumHeight(), noticeHeight);
    // The corner radius is half the notice height, e.g. 30px for 60.
    QVERIFY(ui->notificationWidget->styleSheet().endsWith(
        QStringLiteral("border-radius:%1px;").arg(noticeHeight / 2)));
    // The teach layout's third row is 14 high in full screen and 2 otherwise.
    QCOMPARE(ui->teachLayout->rowMinimumHeight(2), screenState == zorv::ScreenFull ? 14 : 2);
}

void TstLiveRoom::fullScreen()
{
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    // Contents margins of the four control-bar layouts, read in a fixed order.
    const auto margins = [ui] {
        return QList<QMargins>{ui->horizontalLayout_10->contentsMargins(), ui->horizontalLayout_17->contentsMargins(),
                               ui->horizontalLayout_18->contentsMargins(), ui->horizontalLayout_15->contentsMargins()};
    };
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    // Full screen hides the control bar, marks it not shown and sets the public player to watch.
    frame->setFullScreen(true);
    QVERIFY(ui->videoContrl->isHidden());
    QVERIFY(!frame->m_bCtrlBarShown);
    QVERIFY(frame->m_publicPlayer.m_watching);
    QCOMPARE(margins(), (QList<QMargins>{{9, 9, 0, 9}, {0, 0, 35, 30}, {0, 0, 30, 16}, {0, 0, 35, 16}}));
    // In full screen the pointer's moves decide, not entering the frame.
    QApplication::sendEvent(frame, &enter);
    QVERIFY(ui->videoContrl->isHidden());
    // SltEnter and SltLeave are called directly. In full screen they show or hide the bar and
    // switch the pointer between arrow and blank.
    QVERIFY(QMetaObject::invokeMethod(frame, "SltEnter"));
    QVERIFY(!ui->videoContrl->isHidden());
    QCOMPARE(frame->cursor().shape(), Qt::ArrowCursor);
    QApplication::sendEvent(frame, &leave);
    QVERIFY(!ui->videoContrl->isHidden());
    QVERIFY(QMetaObject::invokeMethod(frame, "SltLeave"));
    QVERIFY(ui->videoContrl->isHidden());
    QCOMPARE(frame->cursor().shape(), Qt::BlankCursor);

    // Out of full screen the bar is shown, the pointer is an arrow, watching stops, and plain
    // Enter and Leave events drive the bar again.
    frame->setFullScreen(false);
    QVERIFY(!ui->videoContrl->isHidden());
    QCOMPARE(frame->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!frame->m_publicPlayer.m_watching);
    // Windowed margins are narrower on the right and have no bottom space in the second layout.
    QCOMPARE(margins(), (QList<QMargins>{{9, 9, 0, 9}, {0, 0, 24, 0}, {0, 0, 20, 16}, {0, 0, 24, 16}}));
    QApplication::sendEvent(frame, &leave);
    QVERIFY(ui->videoContrl->isHidden());
    QApplication::sendEvent(frame, &enter);
    QVERIFY(!ui->videoContrl->isHidden());
}

void TstLiveRoom::fold_data()
{
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<bool>("seatModel");
    QTest::addColumn<int>("unfoldedWidth");

    // seatModel is the second flag of HideRightCtrl in this mode, and unfoldedWidth is the video's
    // maximum width once the panel is back at 1280x720.
    QTest::newRow("teach mode 1") << 1 << false << 1043;
    QTest::newRow("teach mode 2") << 2 << true << 1280;
}

void TstLiveRoom::fold()
{
    QFETCH(int, teachMode);
    QFETCH(bool, seatModel);
    QFETCH(int, unfoldedWidth);
    SchoolLiveLesson::Options options;
    options.teachMode = teachMode;
    loadLesson(options);
    Stage stage;
    LivePlayerFrame *frame = stage.buildLoose(QSize(1280, 720));
    Ui_LivePlayerFrame *ui = stage.ui();
    QSignalSpy panel(frame, &LivePlayerFrame::HideRightCtrl);
    // The video widget of the stage's engine, whose fixed width shows how the fold is applied.
    QWidget *video = stage.engine.widget();
    const auto columnSpan = [ui](QWidget *widget) {
        int row = 0, column = 0, rowSpan = 0, span = 0;
        ui->mainlayout->getItemPosition(ui->mainlayout->indexOf(widget), &row, &column, &rowSpan, &span);
        return span;
    };

    // The first call folds the panel: the button shows Expand and the signal carries false.
    QVERIFY(QMetaObject::invokeMethod(frame, "handleRightControl"));
    QVERIFY(ui->rightWidget->isHidden());
    QCOMPARE(iconImage(ui->BtnCtlRight, ui->BtnCtlRight->size()), resourceImage(QStringLiteral("Expand"), ui->BtnCtlRight->size()));
    QCOMPARE(panel.count(), 1);
    QCOMPARE(panel.at(0), QVariantList({false, seatModel}));
    // Folded, the video is fixed to the whole 1280 width, and the control bar and main widget span
    // both columns.
    QCOMPARE(video->minimumWidth(), 1280);
    QCOMPARE(video->maximumWidth(), 1280);
    QCOMPARE(columnSpan(ui->videoContrl), 2);
    QCOMPARE(columnSpan(ui->mainWidget), 2);

    // The second call unfolds the panel: the button shows shrink and the signal carries true.
    QVERIFY(QMetaObject::invokeMethod(frame, "handleRightControl"));
    QVERIFY(!ui->rightWidget->isHidden());
    QCOMPARE(iconImage(ui->BtnCtlRight, ui->BtnCtlRight->size()), resourceImage(QStringLiteral("shrink"), ui->BtnCtlRight->size()));
    QCOMPARE(panel.count(), 2);
    QCOMPARE(panel.at(1), QVariantList({true, seatModel}));
    // 1043 in teach mode 1 and 1280 in teach mode 2, at this 1280x720 size.
    QCOMPARE(video->maximumWidth(), unfoldedWidth);
    QCOMPARE(columnSpan(ui->videoContrl), 1);
    QCOMPARE(columnSpan(ui->audioStreamWidget), 1);
}

void TstLiveRoom::goBack()
{
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    QPointer<QCefWebView> forum = frame->findChild<QCefWebView *>();
    QPointer<SpeakVideoFrame> panel = frame->m_pSpeakFrame;
    QVERIFY(forum && panel);
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    // Baseline of stop calls, so the go-back is seen to stop playing exactly once.
    const int stops = stage.engine.stops;

    // Off the seat the go-back acts at once: frame and chat view hidden, one stop, one go-back to
    // home, the container hidden.
    frame->handleGoBack();
    QVERIFY(frame->isHidden());
    QVERIFY(!forum || !forum->isVisible());
    QCOMPARE(stage.engine.stops, stops + 1);
    QCOMPARE(home.count(), 1);
    QVERIFY(stage.host && !stage.host->isVisible());
    // Asked again before the container is gone: nothing more happens.
    frame->handleGoBack();
    // handleClose is another way of leaving. Its result is not checked, only that it adds nothing.
    QMetaObject::invokeMethod(frame, "handleClose");
    QCOMPARE(home.count(), 1);
    QCOMPARE(stage.engine.stops, stops + 1);

    // With the container deleted later, the frame, the chat view and the seat panel are all gone.
    QTRY_VERIFY(!stage.host);
    QVERIFY(!stage.frame);
    QVERIFY(!forum);
    QVERIFY(!panel);
    QCOMPARE(home.count(), 1);
}

void TstLiveRoom::goBackFromSeat_data()
{
    QTest::addColumn<bool>("invited");
    QTest::addColumn<QString>("hasSpeak");

    // Either an invitation or has_speak "1" makes the go-back wait for the room exit.
    QTest::newRow("on the seat") << true << "0";
    QTest::newRow("has_speak 1") << false << "1";
}

void TstLiveRoom::goBackFromSeat()
{
    QFETCH(bool, invited);
    QFETCH(QString, hasSpeak);
    FakeRtcScript script = quietScript();
    // The fake records exitRoom without answering, so the lesson stays open until the case fires
    // onExitRoom.
    script.answerExitRoom = false;
    FakeTRTCCloud::install(script);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QVERIFY(enterSeatRoom(frame));
    frame->m_bInvited = invited;
    lesson()->live_data->has_speak = hasSpeak;
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    // Calls made while entering are cleared, so exitRoom counts only what the go-backs cause.
    fake->clearCalls();
    QPointer<QCefWebView> forum = frame->findChild<QCefWebView *>();
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    const int stops = stage.engine.stops;

    // Only the room is left; the lesson waits for the panel's word.
    frame->handleGoBack();
    QVERIFY(frame->isHidden());
    QCOMPARE(fake->count(QStringLiteral("exitRoom")), 1);
    // A second go-back while the room is being left makes no second exitRoom.
    frame->handleGoBack();
    // The second go-back's queued work has run too.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(fake->count(QStringLiteral("exitRoom")), 1);
    QCOMPARE(home.count(), 0);
    QCOMPARE(stage.engine.stops, stops);
    // The chat view and the seat panel are still alive while the room exit is pending.
    QVERIFY(forum && frame->m_pSpeakFrame);

    // The room is left: now the lesson is.
    fake->fire([](ITRTCCloudCallback *callback) { callback->onExitRoom(0); });
    QTRY_COMPARE(home.count(), 1);
    // Home is told once and the player stopped once, only after the exit.
    QCOMPARE(stage.engine.stops, stops + 1);
    QTRY_VERIFY(!stage.host);
    QVERIFY(!forum);
}

void TstLiveRoom::leavingOnce()
{
    // On the seat, with a home window that deletes the lesson's container as
    // soon as it is told, as the real one deletes the lesson window: two
    // go-backs, a kick-out while the room is being left, the room's exit after.
    FakeRtcScript script = quietScript();
    script.answerExitRoom = false;
    FakeTRTCCloud::install(script);
    auto stage = std::make_unique<Stage>();
    stage->host->show();
    LivePlayerFrame *frame = stage->build();
    QVERIFY(QTest::qWaitForWindowExposed(stage->host.data()));
    QVERIFY(enterSeatRoom(frame));
    frame->m_bInvited = true;
    QPointer<SpeakVideoFrame> panel = frame->m_pSpeakFrame;
    zorv::HomeWidget *homeWindow = ctx()->getHomeWidget();
    QSignalSpy home(homeWindow, &zorv::HomeWidget::SigHandleGoback);
    QPointer<QWidget> host = stage->host;
    // Deletes the container as soon as home is told, so later steps run with the frame's host
    // already gone.
    const QMetaObject::Connection deleting =
        connect(homeWindow, &zorv::HomeWidget::SigHandleGoback, this, [host] { delete host.data(); });

    // Both go-backs on the seat only start leaving the room, because the exit is not answered.
    frame->handleGoBack();
    frame->handleGoBack();
    QTimer answer;
    answer.setInterval(50);
    // Accepts the kick-out notice while the fromEventLoop work is waiting in it.
    connect(&answer, &QTimer::timeout, this, [&answer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            answer.stop();
            dialog->accept();
        }
    });
    answer.start();
    // The kick-out goes through the dispatcher with an object, as the chat page sends it.
    fromEventLoop([] {
        zorv::JsMessageListenerImpl::instance()->onMessage(kavolo::test::SchoolPageBridge::roomMessage(
            QStringLiteral("out_side"), QJsonObject{{QStringLiteral("message"), QStringLiteral("扰乱课堂")}}));
    });
    answer.stop();
    // The kick-out while leaving tells home once, and the connection has deleted the container at
    // once.
    QCOMPARE(home.count(), 1);
    QVERIFY(!host);
    // The late exit is fired only if a fake is still current.
    if (FakeTRTCCloud *fake = FakeTRTCCloud::current())
        fake->fire([](ITRTCCloudCallback *callback) { callback->onExitRoom(0); });
    QTRY_VERIFY(!panel);
    // What the room's exit queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());
    // The late exit adds no second go-back.
    QCOMPARE(home.count(), 1);
    // Disconnected so that later cases' go-backs do not delete anything, before the stage is
    // destroyed.
    disconnect(deleting);
    stage.reset();
}

void TstLiveRoom::leavingTheLessonWindow_data()
{
    QTest::addColumn<int>("engine");
    // The stored player setting values 0 and 1 pick the two engines, and leaving is checked with
    // each.
    QTest::newRow("second engine") << 0;
    QTest::newRow("library engine") << 1;
}

void TstLiveRoom::leavingTheLessonWindow()
{
    QFETCH(int, engine);
    // Written to the settings before the lesson window is made, so its frame is built with that
    // player.
    ctx()->m_settings->setValue(zorv::SettingsKey::kPlayer, engine);
    // The lesson window as the client opens it for a live lesson, and the home
    // window's own answer to the go-back: the lesson view retires its frame and
    // the window goes once control is back in the event loop.
    lesson()->course_mode = 1;
    auto *dlg = new zorv::QVideDlg;
    QPointer<zorv::QVideDlg> window = dlg;
    zorv::HomeWidget *home = ctx()->getHomeWidget();
    // The home window is given this lesson window, so its own answer to the go-back retires it.
    home->m_lessonWindow = dlg;
    QSignalSpy goback(home, &zorv::HomeWidget::SigHandleGoback);
    // Home is hidden first, so it can be seen to come back.
    home->hide();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QPointer<QWidget> frame = dlg->videoForm()->frame();
    QVERIFY(qobject_cast<LivePlayerFrame *>(frame.data()));
    // The frame's queued start-up work has run.
    QVERIFY(kavolo::test::flushPostedEvents());

    // The title bar's go-back button is clicked from inside an event loop, as a user click would
    // run.
    fromEventLoop([dlg] { dlg->titleBar()->findChild<QPushButton *>(QStringLiteral("gobackBtn"))->click(); });
    QTRY_VERIFY(!window);
    QCOMPARE(goback.count(), 1);
    QVERIFY(!frame);
    // Home has dropped its pointer to the lesson window.
    QVERIFY(!home->m_lessonWindow);
    // The home window comes back in its place.
    QVERIFY(home->isVisible());
    QVERIFY(kavolo::test::flushPostedEvents());
    // Home is hidden again and the setting removed, so later cases use the default player.
    home->hide();
    ctx()->m_settings->remove(zorv::SettingsKey::kPlayer);
}

void TstLiveRoom::screenshot()
{
    SchoolLiveLesson::Options options;
    options.teachMode = 1;
    loadLesson(options);
    // As in the liveEnd row showing liveEndSd: teach mode 1, assistant value "2" and the tutor's
    // end.
    lesson()->has_assistant_teacher = QStringLiteral("2");
    Stage stage;
    stage.host->resize(1920, 1080);
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    // Waits until the layout gives the frame the host's full size before anything is sent.
    QTRY_COMPARE(frame->size(), QSize(1920, 1080));
    deliver(frame, "handleLiveEnd", true, QStringLiteral("live_end"),
            QJsonObject{{QStringLiteral("teacher_type"), 2}});
    // The panel is folded after the end, so the screenshot shows the ended picture across the full
    // width.
    QVERIFY(QMetaObject::invokeMethod(frame, "handleRightControl"));
    QVERIFY(stage.ui()->rightWidget->isHidden());
    // The folded layout has been applied and painted.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("liveroom_ended_folded")));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLiveRoom)
#include "tst_liveroom.moc"
