// The live-lesson frame's playback against the local school server: the
// quality and volume pop-ups, the volume, what the player's start and stop
// show (teacher label, speaking seat, seat avatar, hand-up state), the status
// and buffering notices, the play check and refresh, and a screenshot of the
// quality pop-up over the playing clip. The engine is a scripted double
// except for the screenshot, where the library engine plays the clip.
#include "cefview/qcefwebview.h"
#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "live/liveplayerframe.h"
#include "live/speakvideoframe.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_liveplayerframe.h"
#include "ui_speakvideoframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using kavolo::test::ctx;
using kavolo::test::lesson;
using kavolo::test::logSince;
using kavolo::test::logSize;
using kavolo::test::pngBytes;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LivePlayerFrame;
using zorv::ServerContext;

namespace {

const QString kToken = QStringLiteral("login-token-playback");
// Both servers serve this path, green on the school server and red on the foreign one, so the
// avatar pixel checked in firstStart shows that the school server's image was drawn.
const QString kAvatarPath = QStringLiteral("/avatar/xm.png");

using Stage = kavolo::test::LiveStage;

// Answers the next modal dialog: records its message text and closes it,
// after running `meanwhile` while it is open.
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void()> meanwhile = {})
        : m_meanwhile(std::move(meanwhile))
    {
        // The answer is found by polling every 50 ms rather than by a signal: the timer also fires
        // inside the modal dialog's own event loop, so the object must exist before the code that
        // opens the dialog runs.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Only a zorv::QMsgDlg counts; any other modal widget, or none, leaves the timer
            // running for the next tick.
            auto *dialog = qobject_cast<zorv::QMsgDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The timer stops before anything else, so each ModalAnswer answers exactly one
            // dialog; a later dialog is left open.
            m_timer.stop();
            // If the dialog has no label of that name, `text` stays empty and the test's
            // comparison fails instead of the lookup crashing.
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("label_Txt")))
                text = label->text();
            // `meanwhile` runs while the dialog is still open, which lets a test delete things
            // under the dialog's event loop, as deviceErrorWhileLeaving does.
            if (m_meanwhile)
                m_meanwhile();
            dialog->close();
        });
        m_timer.start();
    }
    // Message text of the answered dialog; empty until one has been seen.
    QString text;

private:
    QTimer m_timer;
    std::function<void()> m_meanwhile;
};

} // namespace

class TstLivePlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void qualityPopup_data();
    void qualityPopup();
    void volumePopup();
    void volume_data();
    void volume();
    void firstStart_data();
    void firstStart();
    void seatAvatarAddress_data();
    void seatAvatarAddress();
    void laterStartAndStop();
    void deviceErrors_data();
    void deviceErrors();
    void deviceErrorWhileLeaving();
    void volumeOnPlaying_data();
    void volumeOnPlaying();
    void videoHold_data();
    void videoHold();
    void playCheck_data();
    void playCheck();
    void refresh();
    void qualityPopupOverClip();

private:
    void loadLesson(const SchoolLiveLesson::Options &options);

    SchoolServer m_server;
    // A second server on its own port, standing for a host other than the school's; it only
    // answers the avatar path and has no lesson context.
    SchoolServer m_foreign;
};

void TstLivePlayback::initTestCase()
{
    // The context is started once for all tests; the login token given here is the one expected in
    // the avatar request's Authorization header.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QVERIFY(m_foreign.listen());
    QString error;
    // The live media is served for the library engine of qualityPopupOverClip; on failure `error`
    // carries the reason into the failure message.
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::LiveMedia, &error), qPrintable(error));
}

// Runs before every test and data row: the foreign server's request log is cleared so the per-row
// request counts in seatAvatarAddress start at zero, and a lesson with default options is loaded
// again after tests that change lesson().
void TstLivePlayback::init()
{
    kavolo::test::resetLiveTest(m_server);
    m_foreign.clearRequests();
    // One route object is reused for both servers; only the reply changes between the two setRoute
    // calls.
    SchoolRoute avatar;
    avatar.method = "GET";
    avatar.path = kAvatarPath;
    avatar.reply = SchoolReply::text(pngBytes(QColor(20, 160, 60)), "image/png");
    m_server.setRoute(avatar);
    avatar.reply = SchoolReply::text(pngBytes(QColor(200, 40, 40)), "image/png");
    m_foreign.setRoute(avatar);
    loadLesson(SchoolLiveLesson::Options());
}

void TstLivePlayback::loadLesson(const SchoolLiveLesson::Options &options)
{
    kavolo::test::loadLiveLesson(m_server, options);
}

void TstLivePlayback::qualityPopup_data()
{
    // Each int is cast to zorv::VideoRateEM; the rows show the mapping: 3 shows srcBtn, 2 hdBtn, 1
    // sdBtn, 0 ldBtn.
    QTest::addColumn<QVector<int>>("rates");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    // A repeated rate still shows its button once; the two rates not offered keep their buttons
    // hidden while the pop-up itself shows.
    QTest::newRow("high twice and low") << QVector<int>{2, 2, 0}
                                        << QStringList{"widRate", "hdBtn", "ldBtn"}
                                        << QStringList{"srcBtn", "sdBtn"};
    QTest::newRow("all four") << QVector<int>{3, 2, 1, 0}
                              << QStringList{"widRate", "srcBtn", "hdBtn", "sdBtn", "ldBtn"} << QStringList{};
    // With no rates at all even the pop-up's container widRate stays hidden.
    QTest::newRow("none offered") << QVector<int>{} << QStringList{}
                                  << QStringList{"widRate", "srcBtn", "hdBtn", "sdBtn", "ldBtn"};
}

void TstLivePlayback::qualityPopup()
{
    QFETCH(QVector<int>, rates);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);

    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    // The rates the build put there are replaced so only the row's rates decide which buttons
    // show.
    frame->m_vecRates.clear();
    for (int rate : rates)
        frame->m_vecRates.append(static_cast<zorv::VideoRateEM>(rate));
    // Hand raising is marked open and the lesson buttons are shown first, so the test can see the
    // pop-up hide them and the second click bring them back.
    frame->m_bHandUpOpen = true;
    ui->handWidget->show();
    ui->notesBtn->show();
    ui->widget_get_event->show();
    auto child = [frame](const QString &name) { return frame->findChild<QWidget *>(name); };

    ui->streamControlBtn->click();
    QVERIFY(frame->m_bPopupShown);
    QVERIFY(!ui->audioStreamWidget->isHidden());
    for (const QString &name : shown)
        QVERIFY2(!child(name)->isHidden(), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(child(name)->isHidden(), qPrintable(name));
    // The volume slider counts among what the quality pop-up hides.
    for (const char *name : {"notesBtn", "handWidget", "widget_get_event", "audioSlider"})
        QVERIFY2(child(QLatin1String(name))->isHidden(), name);

    // A second click closes it and brings the lesson buttons back.
    ui->streamControlBtn->click();
    QVERIFY(!frame->m_bPopupShown);
    QVERIFY(ui->audioStreamWidget->isHidden());
    QVERIFY(ui->widRate->isHidden());
    for (const char *name : {"notesBtn", "handWidget", "widget_get_event"})
        QVERIFY2(!child(QLatin1String(name))->isHidden(), name);
}

void TstLivePlayback::volumePopup()
{
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    // handleEnter is run through the meta-object before the clicks, so the pop-up is opened from
    // the frame's entered state.
    QVERIFY(QMetaObject::invokeMethod(frame, "handleEnter"));
    frame->m_bHandUpOpen = true;
    ui->handWidget->show();
    QVERIFY(!frame->m_bPopupShown);

    // Open: the slider above the control bar, the lesson buttons away.
    ui->audioBtn->click();
    QVERIFY(frame->m_bPopupShown);
    QVERIFY(ui->audioSlider->isVisible());
    QVERIFY(ui->widRate->isHidden());
    QVERIFY(ui->handWidget->isHidden());
    QVERIFY(ui->notesBtn->isHidden());
    QVERIFY(ui->widget_get_event->isHidden());

    // Releasing the slider closes the pop-up but leaves the flag.
    emit ui->volumSlider->sliderReleased();
    QVERIFY(!ui->audioSlider->isVisible());
    QVERIFY(ui->audioStreamWidget->isHidden());
    QVERIFY(frame->m_bPopupShown);
    QVERIFY(!ui->handWidget->isHidden());
    QVERIFY(!ui->notesBtn->isHidden());

    // The next click only clears the flag: the pop-up stays closed.
    ui->audioBtn->click();
    QVERIFY(!frame->m_bPopupShown);
    QVERIFY(ui->audioStreamWidget->isHidden());
    QVERIFY(!ui->audioSlider->isVisible());

    // The one after opens it again.
    ui->audioBtn->click();
    QVERIFY(frame->m_bPopupShown);
    QVERIFY(ui->audioSlider->isVisible());
}

void TstLivePlayback::volume_data()
{
    // Setting the slider alone, without a release, must already apply the value; 0 is the case
    // that switches the button style to silence.
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("released");
    QTest::newRow("30 while dragging") << 30 << false;
    QTest::newRow("30 released") << 30 << true;
    QTest::newRow("silence released") << 0 << true;
    QTest::newRow("full") << 100 << false;
}

void TstLivePlayback::volume()
{
    QFETCH(int, value);
    QFETCH(bool, released);

    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    // The saved volume is on the slider from the set-up.
    QCOMPARE(ui->volumSlider->value(), 40);
    // Engine calls made while building are dropped, so only calls caused by this row are checked.
    stage.engine.volumes.clear();

    ui->volumSlider->setValue(value);
    if (released)
        emit ui->volumSlider->sliderReleased();
    QVERIFY(!stage.engine.volumes.isEmpty());
    QCOMPARE(stage.engine.volumes.last(), value);
    QCOMPARE(ctx()->getSound(), value);
    // Syncing writes the settings file, so the separate QSettings reading that file sees the value
    // the frame stored.
    ctx()->m_settings->sync();
    QSettings saved(ctx()->m_settings->fileName(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("config/sound")).toInt(), value);
    const QString style = ui->audioBtn->styleSheet();
    QCOMPARE(style, zorv::PlayerStyle::audioButton(QStringLiteral("audioBtn"), value));
    QCOMPARE(style.contains(QLatin1String("silence")), value == 0);
    // The frame is built only for its widgets; the checks go through ui and the engine double.
    Q_UNUSED(frame)
}

void TstLivePlayback::firstStart_data()
{
    QTest::addColumn<int>("teacherType");
    // The main teacher's name set in firstStart has eight characters and is expected shortened to
    // its first four, a star and its last one; the tutor's short name is shown whole.
    QTest::addColumn<QString>("teacherName");
    QTest::addColumn<QString>("isHandUp");
    // Name of the resource image the hand button must show: one for a hand already raised ("1"),
    // one for the raise button ("0").
    QTest::addColumn<QString>("handIcon");

    QTest::newRow("main teacher, hand raised") << 1 << QStringLiteral("欧阳老师*六") << QStringLiteral("1")
                                               << QStringLiteral("handAlready");
    QTest::newRow("tutor, hand down") << 2 << QStringLiteral("王助教") << QStringLiteral("0")
                                      << QStringLiteral("raiseButton");
}

void TstLivePlayback::firstStart()
{
    QFETCH(int, teacherType);
    QFETCH(QString, teacherName);
    QFETCH(QString, isHandUp);
    QFETCH(QString, handIcon);

    // Both names are set before the build; the row's teacher_type picks which one the label shows.
    lesson()->lesson_major_teacher_info.teacher_name = QStringLiteral("欧阳老师李四五六");
    lesson()->lesson_assistant_teacher_info.teacher_name = QStringLiteral("王助教");
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    // The live data is filled after the build but before the started signal, because the first
    // start is where the frame reads it.
    zorv::QLiveData *live = lesson()->live_data;
    live->teacher_type = teacherType;
    live->has_speak = QStringLiteral("1");
    live->speak_student_name = QStringLiteral("小明");
    live->speak_student_avatar = m_server.url(kAvatarPath);
    live->hand_up_id = QStringLiteral("h1");
    live->is_hand_up = isHandUp;
    QVERIFY(!ui->videoLoading->isHidden());
    // Log offset taken before the start, so the log checks at the end look only at what the start
    // wrote.
    const qint64 logStart = logSize();

    emit stage.player.started();
    QVERIFY(frame->m_bPlayerStarted);
    QVERIFY(!frame->m_bFirstStart);
    QCOMPARE(ui->player->styleSheet(), QStringLiteral("border-image:null"));
    QCOMPARE(ui->teacherName->text(), teacherName);
    QVERIFY(!ui->teachInfoWidget->isHidden());
    QVERIFY(ui->videoLoading->isHidden());

    // The pupil already on the seat: name, panel and avatar.
    QCOMPARE(ui->invUsrName->text(), QStringLiteral("小明上提问席"));
    QVERIFY(!ui->usrVideoWidget->isHidden());
    QVERIFY(ui->notificationWidget->isHidden());
    QCOMPARE(frame->m_pSpeakFrame->ui->lblInviteSpeakStudent->text(), QStringLiteral("小明"));
    QVERIFY(!frame->m_pSpeakFrame->ui->lblInviteSpeakStudent->isHidden());
    const auto request = m_server.waitForRequest(kAvatarPath, 30000);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    // Toward the school host the avatar request carries the lesson's identity in the query and the
    // login token in the header.
    QCOMPARE(request->query, QStringLiteral("lesson_id=123&student_course_id=5&student_lesson_token=SLT"));
    QCOMPARE(request->header("Authorization"), kToken.toUtf8());
    // The avatar arrives asynchronously; the label's pixmap is polled for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!ui->invUsrIMG->pixmap(Qt::ReturnByValue).isNull(), 10000);
    QCOMPARE(ui->invUsrIMG->size(), QSize(20, 20));
    QImage round = ui->invUsrIMG->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(round.size(), QSize(20, 20));
    // Corner pixel fully transparent and centre pixel the school server's green: the image was cut
    // round and comes from the school host.
    QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
    QCOMPARE(round.pixelColor(10, 10), QColor(20, 160, 60));

    // Full screen: the same avatar twice the size.
    frame->setFullScreen(true);
    QCOMPARE(ui->invUsrIMG->size(), QSize(40, 40));
    round = ui->invUsrIMG->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(round.size(), QSize(40, 40));
    QCOMPARE(qAlpha(round.pixel(1, 1)), 0);
    QCOMPARE(round.pixelColor(20, 20), QColor(20, 160, 60));
    // Back to normal size so the hand-button checks below run in the starting layout.
    frame->setFullScreen(false);

    // Hand-up state of the room.
    QCOMPARE(ui->hand->property("hand_up_id").toString(), QStringLiteral("h1"));
    // Icons are compared as 37×37 images against the resource named in the row.
    QCOMPARE(kavolo::test::iconImage(ui->hand, QSize(37, 37)), kavolo::test::resourceImage(handIcon, QSize(37, 37)));
    QCOMPARE(ui->hand->iconSize(), QSize(37, 37));

    // The token of the avatar request is masked in the log.
    const QByteArray log = logSince(logStart);
    QVERIFY(log.contains("GetToken : ***"));
    QVERIFY(log.contains(" 进入 hasSpeak "));
    QVERIFY(!log.contains(kToken.toUtf8()));
}

void TstLivePlayback::seatAvatarAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("schoolRequests");
    QTest::addColumn<int>("foreignRequests");

    // "school" and "foreign" are placeholders replaced in the test by the servers' real addresses,
    // whose ports are only known at run time.
    QTest::newRow("school host") << QStringLiteral("school") << 1 << 0;
    QTest::newRow("other host") << QStringLiteral("foreign") << 0 << 1;
    // A local file, another scheme and an empty address must all be turned down without any
    // request leaving.
    QTest::newRow("local file") << QStringLiteral("file:///etc/hostname") << 0 << 0;
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/avatar/xm.png") << 0 << 0;
    QTest::newRow("no address") << QString() << 0 << 0;
}

void TstLivePlayback::seatAvatarAddress()
{
    QFETCH(QString, address);
    QFETCH(int, schoolRequests);
    QFETCH(int, foreignRequests);
    if (address == QLatin1String("school"))
        address = m_server.url(kAvatarPath);
    else if (address == QLatin1String("foreign"))
        address = m_foreign.url(kAvatarPath);

    Stage stage;
    LivePlayerFrame *frame = stage.build();
    zorv::QLiveData *live = lesson()->live_data;
    live->has_speak = QStringLiteral("1");
    live->speak_student_name = QStringLiteral("小明");
    live->speak_student_avatar = address;
    // Log offset so waitForLog only sees lines written by this start.
    const qint64 startedAt = logSize();
    emit stage.player.started();
    if (foreignRequests) {
        // Another host gets neither the lesson's identity nor the token.
        const auto request = m_foreign.waitForRequest(kAvatarPath, 30000);
        QVERIFY(request);
        QVERIFY2(request->query.isEmpty(), qPrintable(request->query));
        QVERIFY(!request->hasHeader("Authorization"));
        QTRY_VERIFY_WITH_TIMEOUT(!stage.ui()->invUsrIMG->pixmap(Qt::ReturnByValue).isNull(), 10000);
    } else if (schoolRequests) {
        QVERIFY(m_server.waitForRequest(kAvatarPath, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!stage.ui()->invUsrIMG->pixmap(Qt::ReturnByValue).isNull(), 10000);
    } else {
        // The address was turned down where a request would have left.
        QVERIFY(kavolo::test::waitForLog(startedAt, "头像地址不是网页地址，不请求："));
        // Posted events are flushed so any queued pixmap update would have landed before the
        // pixmap is checked to be still empty.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(stage.ui()->invUsrIMG->pixmap(Qt::ReturnByValue).isNull());
    }
    QCOMPARE(m_server.requests(kAvatarPath).size(), schoolRequests);
    QCOMPARE(m_foreign.requests(kAvatarPath).size(), foreignRequests);
    // The frame keeps image bytes exactly when one of the two hosts was asked.
    QVERIFY(frame->m_byHeadImg.isEmpty() == (schoolRequests + foreignRequests == 0));
}

void TstLivePlayback::laterStartAndStop()
{
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    zorv::QLiveData *live = lesson()->live_data;
    live->has_speak = QStringLiteral("1");
    live->speak_student_name = QStringLiteral("小明");
    live->speak_student_avatar = m_server.url(kAvatarPath);
    emit stage.player.started();
    // Waiting for the first start's avatar request makes the count of exactly one, checked later,
    // mean the later start asked nothing.
    QVERIFY(m_server.waitForRequest(kAvatarPath, 30000));

    // Stopped: the teacher label goes, the waiting animation comes back.
    emit stage.player.stopped();
    QVERIFY(!frame->m_bPlayerStarted);
    QVERIFY(ui->teachInfoWidget->isHidden());
    QVERIFY(!ui->videoLoading->isHidden());

    // A later start leaves the seat and the hand button alone.
    live->hand_up_id = QStringLiteral("h2");
    live->speak_student_name = QStringLiteral("小红");
    ui->invUsrName->setText(QStringLiteral("x"));
    emit stage.player.started();
    QVERIFY(frame->m_bPlayerStarted);
    QVERIFY(!ui->teachInfoWidget->isHidden());
    QVERIFY(ui->videoLoading->isHidden());
    QCOMPARE(ui->invUsrName->text(), QStringLiteral("x"));
    QVERIFY(ui->hand->property("hand_up_id").toString() != QStringLiteral("h2"));
    // A marker avatar the frame asks for after the later start arrives; an avatar request of
    // that start would have left before it through the same client.
    const QJsonValue seat(QJsonObject{{QStringLiteral("student_name"), QStringLiteral("小刚")},
                                      {QStringLiteral("student_avatar"), m_server.url(QStringLiteral("/avatar/marker.png"))}});
    bool handled = false;
    // handleInviteSpeakResponse is called through the meta-object with a seat object and must
    // report it handled.
    QVERIFY(QMetaObject::invokeMethod(frame, "handleInviteSpeakResponse", Q_RETURN_ARG(bool, handled),
                                      Q_ARG(QJsonValue, seat)));
    QVERIFY(handled);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/avatar/marker.png"), 30000));
    QCOMPARE(m_server.requests(kAvatarPath).size(), 1);

    // After the class is over a stop keeps the waiting animation off.
    frame->m_bLiveEnded = true;
    emit stage.player.stopped();
    QVERIFY(ui->teachInfoWidget->isHidden());
    QVERIFY(ui->videoLoading->isHidden());
}

void TstLivePlayback::deviceErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Each device error status must raise a message dialog with its own text.
    QTest::newRow("audio device") << int(PS_AudioDeviceError) << QStringLiteral("声音设备打开失败,请检查。");
    QTest::newRow("video output") << int(PS_VideoRenderError) << QStringLiteral("视频设备打开失败,请检查。");
}

void TstLivePlayback::deviceErrors()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // Created before the emit: the comparison right after the emit relies on the dialog having
    // been shown and answered inside it.
    ModalAnswer answer;
    emit stage.player.playerstatuschange(static_cast<zorvPlayerStatus>(status));
    QCOMPARE(answer.text, message);
    // The status is recorded on the frame even when it is an error.
    QCOMPARE(frame->m_iPlayerStatus, status);
}

void TstLivePlayback::deviceErrorWhileLeaving()
{
    // The lesson window goes while the device message is open: the frame is
    // deleted inside the message's event loop, and its handler must not
    // touch it afterwards (the sanitizer build reports a use after free).
    Stage stage;
    stage.host->show();
    stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    const qint64 logStart = logSize();
    // While the device message is open, the host window and with it the frame are deleted.
    ModalAnswer answer([&stage] { delete stage.host.data(); });
    emit stage.player.playerstatuschange(PS_AudioDeviceError);
    QCOMPARE(answer.text, QStringLiteral("声音设备打开失败,请检查。"));
    // The stage's frame pointer reads null once the frame is gone.
    QVERIFY(!stage.frame);
    const QByteArray log = logSince(logStart);
    // The log must show the deletion was noticed and that the handler's completion line was never
    // written.
    QVERIFY(log.contains("设备提示期间直播页面已删除"));
    QVERIFY(!log.contains("播放器状态处理完成"));
}

void TstLivePlayback::volumeOnPlaying_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("applied");
    // Only these two statuses apply the saved volume to the engine.
    QTest::newRow("playing") << int(PS_Playing) << true;
    QTest::newRow("buffered media") << int(PS_BufferedMedia) << true;
    QTest::newRow("opening") << int(PS_Opening) << false;
    QTest::newRow("stalled") << int(PS_StalledMedia) << false;
}

void TstLivePlayback::volumeOnPlaying()
{
    QFETCH(int, status);
    QFETCH(bool, applied);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // 63 differs from the set-up's 40, so a call with it can only come from this status change.
    ctx()->setSound(63);
    stage.engine.volumes.clear();
    emit stage.player.playerstatuschange(static_cast<zorvPlayerStatus>(status));
    QCOMPARE(frame->m_iPlayerStatus, status);
    // Exactly one engine volume call of 63, or none at all.
    QCOMPARE(stage.engine.volumes, applied ? QVector<int>{63} : QVector<int>{});
}

void TstLivePlayback::videoHold_data()
{
    QTest::addColumn<double>("value");
    // Seconds of the 25-second run at which a hold notice is expected: every 10 s of continuous
    // buffering below 1.0, and none once the value reaches 1.0.
    QTest::addColumn<QVector<int>>("noticesAtSecond");
    QTest::newRow("buffering") << 0.0 << QVector<int>{10, 20};
    QTest::newRow("half filled") << 0.5 << QVector<int>{10, 20};
    QTest::newRow("resumed") << 1.0 << QVector<int>{};
}

void TstLivePlayback::videoHold()
{
    QFETCH(double, value);
    QFETCH(QVector<int>, noticesAtSecond);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // The frame's clock starts at its construction time.
    qint64 now = frame->m_llBufferTime;
    // The frame's clock is replaced by one that moves only when the loop adds 1000 ms, so the 25
    // emits stand for 25 seconds.
    frame->m_clockMs = [&now] { return now; };
    QVector<int> notices;
    int second = 0;
    // The handler records the loop's current second, captured by reference, each time a notice
    // fires.
    QMetaObject::Connection hold = connect(zorv::JsMessageListenerImpl::instance(),
                                           &zorv::JsMessageListenerImpl::signalVideoTensHold, this,
                                           [&] { notices.append(second); });
    for (second = 1; second <= 25; ++second) {
        now += 1000;
        emit stage.player.buffing(value);
    }
    // Disconnected before the locals the handler refers to go out of scope, since the listener is
    // a singleton that outlives the test.
    disconnect(hold);
    QCOMPARE(notices, noticesAtSecond);
}

void TstLivePlayback::playCheck_data()
{
    QTest::addColumn<bool>("engineStopped");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("status");
    // A retry comes when the engine is stopped, the player never started, or the status is
    // stopped, stalled or invalid media; no status yet, playing and buffering leave it alone.
    QTest::addColumn<bool>("retried");

    QTest::newRow("engine stopped") << true << true << int(PS_Playing) << true;
    QTest::newRow("not started") << false << false << int(PS_Playing) << true;
    QTest::newRow("stopped status") << false << true << int(PS_Stopped) << true;
    QTest::newRow("stalled") << false << true << int(PS_StalledMedia) << true;
    QTest::newRow("invalid media") << false << true << int(PS_InvalidMedia) << true;
    QTest::newRow("no status yet") << false << true << int(PS_None) << false;
    QTest::newRow("playing") << false << true << int(PS_Playing) << false;
    QTest::newRow("buffering") << false << true << int(PS_Buffering) << false;
}

void TstLivePlayback::playCheck()
{
    QFETCH(bool, engineStopped);
    QFETCH(bool, playing);
    QFETCH(int, status);
    QFETCH(bool, retried);

    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // The address the retry must open again is kept on the stream button's play_url property.
    const QString url = stage.ui()->streamControlBtn->property("play_url").toString();
    QVERIFY(!url.isEmpty());
    // After the build the check timer runs every 10 s.
    QCOMPARE(frame->m_pPlayCheckTimer->interval(), 10000);
    QVERIFY(frame->m_pPlayCheckTimer->isActive());
    stage.engine.stopped = engineStopped;
    frame->m_bPlayerStarted = playing;
    frame->m_iPlayerStatus = status;
    const int opens = stage.engine.opens.size();
    const int stops = stage.engine.stops;

    // The timer's timeout signal is emitted directly so the check runs now instead of after 10 s.
    QVERIFY(QMetaObject::invokeMethod(frame->m_pPlayCheckTimer, "timeout", Qt::DirectConnection));
    // One more open only in the rows that expect a retry.
    QCOMPARE(stage.engine.opens.size(), opens + (retried ? 1 : 0));
    if (retried)
        QCOMPARE(stage.engine.opens.last(), url);
    // The check does not stop the player first.
    QCOMPARE(stage.engine.stops, stops);
}

// Unlike the play check, the refresh button stops the player once and then reopens the same
// address.
void TstLivePlayback::refresh()
{
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    const QString url = stage.ui()->streamControlBtn->property("play_url").toString();
    QVERIFY(!url.isEmpty());
    frame->m_bPlayerStarted = true;
    frame->m_iPlayerStatus = PS_Playing;
    const int opens = stage.engine.opens.size();
    const int stops = stage.engine.stops;
    stage.ui()->firstBtn->click();
    QCOMPARE(stage.engine.stops, stops + 1);
    QCOMPARE(stage.engine.opens.size(), opens + 1);
    QCOMPARE(stage.engine.opens.last(), url);
}

void TstLivePlayback::qualityPopupOverClip()
{
    // The library engine plays the live clip under the frame; the control bar
    // shows and the quality pop-up opens over the picture.
    Stage stage(Stage::Engine::Library);
    // A fixed large window so the screenshot shows the pop-up over the clip at the same size each
    // run.
    stage.host->resize(1600, 900);
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    // The library engine actually playing the clip under the frame.
    zorv::QPlayerBase *engine = stage.player.m_curPlayer;
    // Waits until the clip is playing and past its first second, for up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying() && engine->position() > 1000, 60000);
    // SltEnter brings the control bar up before the quality button is clicked.
    QVERIFY(QMetaObject::invokeMethod(frame, "SltEnter"));
    stage.ui()->streamControlBtn->click();
    QVERIFY(stage.ui()->widRate->isVisible());
    // The clip has gone on playing under the open pop-up.
    const qint64 openedAt = engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > openedAt + 1000, 60000);
    // Posted events are flushed so the pop-up is fully laid out and painted before the screenshot.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("liveplayback_quality_popup")));
    // The library engine is stopped before the stage is destroyed at the end of the test.
    engine->stop();
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLivePlayback)
#include "tst_liveplayback.moc"
