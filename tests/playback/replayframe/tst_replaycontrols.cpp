// The replay frames' control bar and layout on the engine double: the quality,
// volume and speed popups, play and pause, the player statuses, buffering
// reports, the analytics event of every start, the sizes that follow the
// window, the time-line markers, and the cursor-driven bar in full screen
// (with screenshots of both variants).
#include "classroom/qratechangetip.h"
#include "common/inheritedslider.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "fakeengine.h"
#include "include/proinclude/player/playerstyle.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "timersdue.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QToolButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using kavolo::test::EventCounter;
using kavolo::test::SchoolLogin;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::ReplayFrameBase;
using zorv::ServerContext;

namespace {

// Login token given to startLessonContext once for the whole class; every test function runs under
// this one login.
const QString kToken = QStringLiteral("login-token-controls");
// Path that init answers with a JSON body whose code is 0, so any request the frame sends there
// gets a success reply instead of an unrouted request.
const QString kSensorsPath = QStringLiteral("/sa");

// Shorthand for the one shared context. Every test reads and changes this same instance, so a test
// that sets m_screenState puts it back to ScreenNormal before it ends, or the next test starts in
// the wrong mode.
ServerContext *ctx()
{
    return ServerContext::instance();
}

// Syncs the settings first so the value read reflects what the frame just wrote, such as
// config/rate after a quality click or config/sound after a volume change.
QString iniValue(const QString &key)
{
    ctx()->m_settings->sync();
    return ctx()->m_settings->value(key).toString();
}

// Joins the text of every QLabel under the modal with no separator, so callers check the result
// with contains and not with equality.
QString shownText(QWidget *modal)
{
    QString text;
    const auto labels = modal->findChildren<QLabel *>();
    for (QLabel *label : labels)
        text += label->text();
    return text;
}

} // namespace

// Data-driven Qt test class: each slot with a matching _data slot runs once per row, and init
// reloads the default ordinary lesson before each run.
class TstReplayControls : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the class; a failed check here stops the whole class, since every test needs
    // the lesson context and the fake server.
    void initTestCase();
    // Runs before each test function, and before each data row of a data-driven one, so every run
    // starts from the same routes, an empty request log and lesson kind "1".
    void init();
    void qualityPopup_data();
    void qualityPopup();
    void closePopups_data();
    void closePopups();
    void qualitySwitch_data();
    void qualitySwitch();
    void rateTip();
    void playPause();
    void volume_data();
    void volume();
    void speeds_data();
    void speeds();
    void refusedSpeed_data();
    void refusedSpeed();
    void statuses_data();
    void statuses();
    void earlyEndRestartsOnce();
    void failuresApart();
    void buffering();
    void startEvent();
    void layout_data();
    void layout();
    void markers_data();
    void markers();
    void cursorInFullScreen_data();
    void cursorInFullScreen();

private:
    // Defaults: teach mode 2 and a single HD stream; layout passes teach mode 1 and qualityPopup
    // asks for the doubled HD entry.
    void loadLesson(const QString &teachType, int teachMode = 2, bool doubleHd = false);
    // Gives the fake engine a duration and announces it to the frame the way a finished open
    // would.
    void setDuration(Stage &stage, FakeEngine &engine, qint64 ms);

    // One fake school server for the whole class; its routes are set again and its request log
    // cleared in init.
    SchoolServer m_server;
};

void TstReplayControls::initTestCase()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // Starts the lesson context against the fake server with kToken; the server address is used
    // later by lessonData through baseUrl.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    // Serves files from the "static" folder beside the test binary, so the forum page and its
    // scripts can load from the fake server.
    m_server.setStaticDir(QDir(programDir).filePath(QStringLiteral("static")));
    ServerContext *context = ctx();
    // This user id comes back as zorv_user_id in the analytics record that startEvent checks.
    context->m_loginStorage.user.user_id = QStringLiteral("u-8001");
}

void TstReplayControls::init()
{
    // Cleared first so waitForRequest and analyticsRecords only see what the current test caused.
    m_server.clearRequests();
    // Default routes go in first; the routes set after them replace any with the same path.
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    // An empty time line: the frame's own time-line request gets no markers, so markers sets its
    // own through the probe.
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    m_server.setRoute(SchoolRoute::json(kSensorsPath, QJsonObject{{QStringLiteral("code"), 0}}));
    // Resets the context before the default lesson loads; tests that need the primary variant or
    // another teach mode call loadLesson again afterwards.
    kavolo::test::resetLessonContext();
    loadLesson(QStringLiteral("1"));
}

// Builds lesson "12" of course "7" from the fake server's lesson data, adds the course fields that
// the analytics and title checks read back, and makes it the context's lesson.
void TstReplayControls::loadLesson(const QString &teachType, int teachMode, bool doubleHd)
{
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.teachMode = teachMode;
    QJsonObject data = SchoolReplayLesson::lessonData(m_server.baseUrl(), QStringLiteral("12"), QStringLiteral("7"),
                                                      options);
    if (doubleHd) {
        // A second "HD" entry: its address wins, the popup shows hdBtn once.
        QJsonObject video = data.value(QStringLiteral("video_data")).toObject();
        // QJsonObject and QJsonArray are values, so every level is copied out here and written
        // back in reverse order below (mp4 into streams, streams into first, first into infos,
        // infos into video, video into data); leaving out any write-back would lose the added
        // entry.
        QJsonArray infos = video.value(QStringLiteral("play_info")).toArray();
        QJsonObject first = infos.first().toObject();
        QJsonObject streams = first.value(QStringLiteral("play_url")).toObject();
        QJsonArray mp4 = streams.value(QStringLiteral("mp4")).toArray();
        QJsonObject again = mp4.first().toObject();
        // The copy's address gets "&second=1" so qualityPopup can tell that hdBtn took the later
        // of the two HD entries.
        again.insert(QStringLiteral("play_url"), again.value(QStringLiteral("play_url")).toString() + "&second=1");
        mp4.append(again);
        streams.insert(QStringLiteral("mp4"), mp4);
        first.insert(QStringLiteral("play_url"), streams);
        infos.replace(0, first);
        video.insert(QStringLiteral("play_info"), infos);
        data.insert(QStringLiteral("video_data"), video);
    }
    // Extra course fields merged at the top level of the lesson data; startEvent expects them in
    // the start event, for example lesson_num "3" arriving as the number 3 in lesson_number.
    const QJsonObject extra{{"lesson_num", "3"},
                            {"total_lesson_num", "12"},
                            {"grade_names", "三年级"},
                            {"subject_name", "数学"},
                            {"course_type", 2},
                            {"category_name", "思维拓展"},
                            {"course_form", "直播"},
                            {"course_name", "三年级数学提高班"},
                            {"class_date_range", "03.01-05.30"},
                            {"class_time_range", "19:00-20:30"},
                            {"class_rate", "每周六"}};
    // insert replaces any key that lessonData already set, so these values are the ones the frame
    // sees.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    // loadReplayData also sets the pupil's course to "5" and stores teachType as the lesson's
    // class kind, which decides the variant Stage::build makes.
    loadReplayData(data, teachType);
}

void TstReplayControls::setDuration(Stage &stage, FakeEngine &engine, qint64 ms)
{
    // Set before the signal so that anything reading the duration in answer to opened sees the new
    // value; statuses and markers depend on it.
    engine.durationMs = ms;
    // The same signal a reopened clip sends; volume relies on it to check that the stored volume
    // is applied again.
    emit stage.player.opened();
}

void TstReplayControls::qualityPopup_data()
{
    // "1" builds the ordinary frame and "2" the primary variant, because Stage::build chooses the
    // variant from the lesson's teach_type.
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary") << "2";
}

void TstReplayControls::qualityPopup()
{
    QFETCH(QString, teachType);
    const bool primary = teachType == QLatin1String("2");
    // Loaded with the doubled HD entry so the popup's handling of a repeated quality is covered.
    loadLesson(teachType, 2, true);
    // Declared before the stage so it is destroyed after it: Stage's destructor still reaches the
    // engine's widget through the facade.
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    // The second HD entry stays in the quality list (2 appears twice, SD is 1), yet hdBtn below
    // holds the address of the later entry.
    QCOMPARE(stage.probe->qualities(), (QVector<int>{2, 1, 2}));
    QVERIFY(stage.child<QPushButton>("hdBtn")->property("play_url").toString().endsWith("&second=1"));

    QWidget *volume = stage.child<QWidget>(primary ? "widVolum" : "audioSlider");
    QWidget *speed = stage.child<QWidget>("widSpeed");
    // The other popups are opened first so the quality click can be shown to close them.
    volume->show();
    speed->show();
    QWidget *teacherMenu = stage.child<QWidget>("widRePlayType");
    if (teacherMenu)
        teacherMenu->show();
    // The side buttons are taken as the parent of the first QToolButton in the frame.
    QWidget *side = stage.frame->findChild<QToolButton *>()->parentWidget();
    side->show();

    stage.child<QPushButton>("streamControlBtn")->click();
    QVERIFY(!stage.child<QWidget>("widRate")->isHidden());
    QVERIFY(!stage.child<QPushButton>("hdBtn")->isHidden());
    QVERIFY(!stage.child<QPushButton>("sdBtn")->isHidden());
    // With only HD and SD entries in this lesson, the other two quality buttons stay hidden.
    QVERIFY(stage.child<QPushButton>("ldBtn")->isHidden());
    QVERIFY(stage.child<QPushButton>("srcBtn")->isHidden());
    QVERIFY(volume->isHidden());
    QVERIFY(speed->isHidden());
    if (teacherMenu)
        QVERIFY(teacherMenu->isHidden());
    // Only the primary variant hides the side buttons while the quality popup is open.
    QCOMPARE(side->isHidden(), primary);
    if (primary) {
        // The popup lies over its button, its bottom by the play button.
        QWidget *popup = stage.child<QWidget>("streamControl");
        const QRect button = stage.child<QPushButton>("streamControlBtn")->geometry();
        QVERIFY(!popup->isHidden());
        QCOMPARE(popup->parentWidget(), static_cast<QWidget *>(stage.frame.data()));
        // The popup is centred on its button and shifted 16 px right: with the button at x 500 and
        // 40 wide and a popup 80 wide, qAbs(40 - 80) / 2 = 20, so x = 500 - 20 + 16 = 496.
        QCOMPARE(popup->x(), button.x() - qAbs(button.width() - popup->width()) / 2 + 16);
        QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replaycontrols_quality_primary")));
    } else {
        stage.frame->show();
        // The show's layout has run.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(kavolo::test::saveScreenshot(stage.frame.data(), QStringLiteral("replaycontrols_quality")));
        // Diagnostic output only: logs each popup part's geometry, position in the frame and
        // visibility, without asserting anything.
        for (const char *n : {"streamControl", "widRate", "hdBtn", "sdBtn"}) qWarning() << n << stage.child<QWidget>(n)->geometry() << stage.child<QWidget>(n)->mapTo(stage.frame.data(), QPoint()) << stage.child<QWidget>(n)->isVisible();
    }

    // A second click closes it again and brings the side buttons back.
    stage.child<QPushButton>("streamControlBtn")->click();
    // The second click reverses the first: the popup hides and the side buttons return.
    QVERIFY(stage.child<QWidget>("widRate")->isHidden());
    QVERIFY(!side->isHidden());
}

void TstReplayControls::closePopups_data()
{
    QTest::addColumn<QString>("teachType");
    // Index passed to closePopups: the rows show 0 keeping the volume popup, 1 the quality popup,
    // 2 speed and 3 the teacher menu, while -1 closes all.
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("volumeOpen");
    QTest::addColumn<bool>("rateOpen");
    QTest::addColumn<bool>("speedOpen");
    QTest::addColumn<bool>("menuOpen");
    QTest::newRow("ordinary keeps quality") << "1" << 1 << false << true << false << false;
    QTest::newRow("ordinary keeps volume") << "1" << 0 << true << false << false << false;
    QTest::newRow("ordinary keeps teacher menu") << "1" << 3 << false << false << false << true;
    QTest::newRow("ordinary closes all") << "1" << -1 << false << false << false << false;
    // Out-of-range indexes (4 and -2 here) leave every popup as it was instead of closing them.
    QTest::newRow("ordinary 4 changes nothing") << "1" << 4 << true << true << true << true;
    QTest::newRow("ordinary -2 changes nothing") << "1" << -2 << true << true << true << true;
    QTest::newRow("primary keeps speed") << "2" << 2 << false << false << true << false;
    // The primary variant has no teacher menu, so 3 keeps nothing and closes every popup.
    QTest::newRow("primary 3 closes all") << "2" << 3 << false << false << false << false;
    // menuOpen is false only because the primary variant has no teacher menu, so that column is
    // never checked for this row.
    QTest::newRow("primary 4 changes nothing") << "2" << 4 << true << true << true << false;
}

void TstReplayControls::closePopups()
{
    QFETCH(QString, teachType);
    QFETCH(int, keep);
    QFETCH(bool, volumeOpen);
    QFETCH(bool, rateOpen);
    QFETCH(bool, speedOpen);
    QFETCH(bool, menuOpen);
    loadLesson(teachType);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    const bool primary = teachType == QLatin1String("2");
    QWidget *volume = stage.child<QWidget>(primary ? "widVolum" : "audioSlider");
    QWidget *menu = stage.child<QWidget>("widRePlayType");
    // Both volume widgets are opened (in the primary variant audioSlider sits inside the widVolum
    // popup); child returns null for a widget the variant lacks, and the loop skips it.
    for (QWidget *panel : {volume, stage.child<QWidget>("audioSlider"), stage.child<QWidget>("widRate"),
                           stage.child<QWidget>("widSpeed"), menu}) {
        if (panel)
            panel->show();
    }
    stage.probe->closePopups(keep);
    QCOMPARE(!volume->isHidden(), volumeOpen);
    QCOMPARE(!stage.child<QWidget>("widRate")->isHidden(), rateOpen);
    QCOMPARE(!stage.child<QWidget>("widSpeed")->isHidden(), speedOpen);
    // Checked only where the variant has a teacher menu.
    if (menu)
        QCOMPARE(!menu->isHidden(), menuOpen);
}

void TstReplayControls::qualitySwitch_data()
{
    // The start column is the position minus 2000 ms, never below 0: 61000 gives 59000, while 1500
    // and 2000 both give 0. The rate column is the stored quality, "1" for SD and "2" for HD.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("button");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("rate");
    QTest::newRow("61 s to SD") << qint64(61000) << "sdBtn" << qint64(59000) << "1";
    QTest::newRow("1.5 s from the start") << qint64(1500) << "sdBtn" << qint64(0) << "1";
    QTest::newRow("2 s from the start") << qint64(2000) << "sdBtn" << qint64(0) << "1";
    // Clicking the quality that is already playing still stops and reopens the stream, 2 s back
    // from 30000.
    QTest::newRow("playing quality again") << qint64(30000) << "hdBtn" << qint64(28000) << "2";
}

void TstReplayControls::qualitySwitch()
{
    QFETCH(qint64, position);
    QFETCH(QString, button);
    QFETCH(qint64, start);
    QFETCH(QString, rate);
    // Runs on the ordinary lesson that init loaded.
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Building the frame already opened a stream, so the checks below compare against that first
    // open.
    QVERIFY(!engine.opens.isEmpty());
    // Baseline stop count: each switch must stop the engine exactly once before opening the new
    // address.
    const int stops = engine.stops;
    stage.probe->setPosition(position);
    QPushButton *option = stage.child<QPushButton>(qPrintable(button));
    option->click();
    QCOMPARE(engine.stops, stops + 1);
    // The new open uses the address stored on the clicked button's play_url property.
    QCOMPARE(engine.opens.last(), option->property("play_url").toString());
    QCOMPARE(engine.startPositions.last(), start);
    // The chosen quality is saved to config/rate, so later sessions can read it back.
    QCOMPARE(iniValue(QStringLiteral("config/rate")), rate);
    // The quality button's text follows the saved rate: the SD label for "1", the HD label
    // otherwise.
    QCOMPARE(stage.child<QPushButton>("streamControlBtn")->text(),
             rate == QLatin1String("1") ? QStringLiteral("标清") : QStringLiteral("高清"));
    // The clicked option gets the selected style from PlayerStyle, and the popup closes after the
    // choice.
    QCOMPARE(option->styleSheet(), zorv::PlayerStyle::rateOptionButton(button, true));
    QVERIFY(stage.child<QWidget>("widRate")->isHidden());
    // The ordinary frame never shows the quality tip.
    const auto tips = stage.frame->findChildren<zorv::QRateChangeTip *>();
    for (zorv::QRateChangeTip *tip : tips)
        QVERIFY(tip->isHidden());
}

// The quality tip is checked on the primary variant, with the host shown so that isVisible can
// tell the shown tip apart from hidden ones.
void TstReplayControls::rateTip()
{
    loadLesson(QStringLiteral("2"));
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    // Posted layout and show events are flushed so the tip's geometry below is final.
    QVERIFY(kavolo::test::flushPostedEvents());
    stage.probe->setPosition(61000);
    stage.child<QPushButton>("sdBtn")->click();
    zorv::QRateChangeTip *tip = nullptr;
    const auto tips = stage.frame->findChildren<zorv::QRateChangeTip *>();
    // Picks the visible tip; the frame may hold several QRateChangeTip children, and the hidden
    // ones are left out.
    for (zorv::QRateChangeTip *candidate : tips) {
        if (candidate->isVisible())
            tip = candidate;
    }
    QVERIFY(tip);
    QCOMPARE(tip->ui->label_Rate_Tip->text(),
             QStringLiteral("正在为你切换至<font color=#ff9500>标清</font>视频，请稍后..."));
    const int h = stage.frame->height();
    // The tip sits 40 px from the left and 100 px above the frame's bottom, 232 by 51; a 720 px
    // high frame puts it at y 620.
    QCOMPARE(tip->geometry(), QRect(40, h - 100, 232, 51));
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replaycontrols_ratetip")));
    // A start after the switch changes the tip from the in-progress text to the done text, naming
    // the same quality.
    emit stage.player.started();
    QCOMPARE(tip->ui->label_Rate_Tip->text(), QStringLiteral("你已切换到<font color=#ff9500>标清</font>视频"));
}

void TstReplayControls::playPause()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QPushButton *button = stage.child<QPushButton>("playAndPauseBtn");
    // The first click pauses, so the button's status property and style change to "pause"; the
    // second click reverses both.
    button->click();
    QVERIFY(engine.paused);
    QCOMPARE(button->property("status").toString(), QStringLiteral("pause"));
    QCOMPARE(button->styleSheet(), zorv::PlayerStyle::playButton(button->objectName(), QStringLiteral("pause")));
    button->click();
    QVERIFY(!engine.paused);
    QCOMPARE(button->property("status").toString(), QStringLiteral("play"));
    QCOMPARE(button->styleSheet(), zorv::PlayerStyle::playButton(button->objectName(), QStringLiteral("play")));
    // Every start shows "play"; a stop report "pause".
    stage.frame->handleStopped();
    QCOMPARE(button->property("status").toString(), QStringLiteral("pause"));
    emit stage.player.started();
    QCOMPARE(button->property("status").toString(), QStringLiteral("play"));
}

void TstReplayControls::volume_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary") << "2";
}

void TstReplayControls::volume()
{
    QFETCH(QString, teachType);
    const bool primary = teachType == QLatin1String("2");
    loadLesson(teachType);
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    QVERIFY(kavolo::test::flushPostedEvents());
    QPushButton *audioBtn = stage.child<QPushButton>("audioBtn");
    // The ordinary frame's volume popup is audioSlider itself; the primary variant opens widVolum
    // and places audioSlider inside it.
    QWidget *popup = stage.child<QWidget>(primary ? "widVolum" : "audioSlider");
    audioBtn->click();
    QVERIFY(!popup->isHidden());
    if (primary) {
        QWidget *container = stage.child<QWidget>("audioSlider");
        const QRect b = audioBtn->geometry();
        const QRect k = stage.child<QPushButton>("playAndPauseBtn")->geometry();
        const QRect s = stage.child<QPushButton>("streamControlBtn")->geometry();
        // y2 is where the quality button's top lies when it is centred in a bar the play button's
        // height at the frame's bottom: with the frame 720 high, the play button 60 and the
        // quality button 30, y2 = 720 - 60 + 15 = 675, so the container's top is 475.
        const int y2 = stage.frame->height() - k.height() + (k.height() - s.height()) / 2;
        QCOMPARE(container->x(), b.x() - qAbs(b.width() - container->width()) / 2 + 16);
        QCOMPARE(container->y(), y2 - 200);
    }

    QSlider *slider = stage.child<QSlider>("volumSlider");
    // Volume 0 reaches the engine, is saved as config/sound "0" and switches the audio button to
    // its muted style.
    slider->setValue(0);
    QCOMPARE(engine.volumes.last(), 0);
    QCOMPARE(iniValue(QStringLiteral("config/sound")), QStringLiteral("0"));
    QCOMPARE(audioBtn->styleSheet(), zorv::PlayerStyle::audioButton(audioBtn->objectName(), 0));
    slider->setValue(70);
    QCOMPARE(iniValue(QStringLiteral("config/sound")), QStringLiteral("70"));

    // The bar is hidden first so the slider release can be seen to show it again as it closes the
    // volume popup.
    stage.child<QWidget>("videoContrl")->hide();
    emit slider->sliderReleased();
    QVERIFY(popup->isHidden());
    QVERIFY(!stage.child<QWidget>("videoContrl")->isHidden());
    // A reopened clip gets the stored volume.
    emit stage.player.opened();
    QCOMPARE(engine.volumes.last(), 70);
}

void TstReplayControls::speeds_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("speed");
    // The two variants offer different speed buttons: 1.5x and 2.0x are checked on the ordinary
    // frame, 1.2x and 0.8x on the primary one.
    QTest::newRow("ordinary 1.5") << "1" << "speed1_5" << "1.5x" << 1.5;
    QTest::newRow("ordinary 2.0") << "1" << "speed2_0" << "2.0x" << 2.0;
    QTest::newRow("primary 1.2") << "2" << "speed1_2" << "1.2x" << 1.2;
    QTest::newRow("primary 0.8") << "2" << "speed0_8" << "0.8x" << 0.8;
}

void TstReplayControls::speeds()
{
    QFETCH(QString, teachType);
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(double, speed);
    loadLesson(teachType);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    stage.child<QPushButton>("speedControlBtn")->click();
    QVERIFY(!stage.child<QWidget>("widSpeed")->isHidden());
    QPushButton *option = stage.child<QPushButton>(qPrintable(button));
    option->click();
    QVERIFY(stage.child<QWidget>("widSpeed")->isHidden());
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), label);
    QCOMPARE(engine.speeds.last(), speed);
    // The chosen speed is also kept in the context, separately from the engine call.
    QCOMPARE(ctx()->m_playSpeed, speed);
    QCOMPARE(option->styleSheet(), zorv::PlayerStyle::rateOptionButton(button, true));
    // Only the chosen option carries the selected style; the 1.0 button is shown as not selected.
    QCOMPARE(stage.child<QPushButton>("speed1_0")->styleSheet(),
             zorv::PlayerStyle::rateOptionButton(QStringLiteral("speed1_0"), false));
    // The next start applies it again.
    stage.probe->setPosition(0);
    // The HD click reopens the stream, and the new start must set the chosen speed on the engine
    // again.
    stage.child<QPushButton>("hdBtn")->click();
    QCOMPARE(engine.speeds.last(), speed);
}

void TstReplayControls::refusedSpeed_data()
{
    // What the engine answers when the speed is tried again: -1 refuses it, 0 accepts it.
    QTest::addColumn<int>("retryAnswer");
    QTest::newRow("refused twice") << -1;
    QTest::newRow("taken on retry") << 0;
}

void TstReplayControls::refusedSpeed()
{
    QFETCH(int, retryAnswer);
    FakeEngine engine;
    // The start's speed comes while the media still opens.
    engine.speedResults = {-1};
    Stage stage(&engine);
    stage.build();
    // The context takes 1.5 at the click even though the engine refused it, because the media was
    // still opening.
    stage.child<QPushButton>("speed1_5")->click();
    QCOMPARE(ctx()->m_playSpeed, 1.5);
    engine.speedResults = {retryAnswer};
    // A playing report makes the frame try the pending speed again.
    emit stage.player.playerstatuschange(PS_Playing);
    if (retryAnswer != 0) {
        // After a second refusal the frame falls back: the last two engine calls are 1.5 and then
        // 1.0, and the label reads "1.0" without the x.
        QCOMPARE(engine.speeds.mid(engine.speeds.size() - 2), (QVector<double>{1.5, 1.0}));
        QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.0"));
        // Replayed events read the context's speed: it is what really plays.
        QCOMPARE(ctx()->m_playSpeed, 1.0);
    } else {
        QCOMPARE(engine.speeds.last(), 1.5);
        QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.5x"));
        QCOMPARE(ctx()->m_playSpeed, 1.5);
    }
    // Accepted: later playing reports leave the speed alone. Given up: the
    // next one tries again, and when the engine takes it the label and the
    // context follow.
    const int calls = engine.speeds.size();
    emit stage.player.playerstatuschange(PS_Playing);
    // One more engine call only when the speed was given up; an accepted speed is left alone.
    QCOMPARE(engine.speeds.size(), retryAnswer != 0 ? calls + 1 : calls);
    QCOMPARE(engine.speeds.last(), 1.5);
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.5x"));
    QCOMPARE(ctx()->m_playSpeed, 1.5);
}

void TstReplayControls::statuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("position");
    // Value written to the context's m_screenState before the frame is built: the rows show 1 and
    // 2 emitting signalFullScreen and 0 not.
    QTest::addColumn<int>("screen");
    // -1 means no reopen is expected; otherwise the start position of the one expected reopen.
    QTest::addColumn<qint64>("reopenAt");
    QTest::addColumn<int>("fullScreenSignals");
    QTest::addColumn<QString>("message");
    // With 1200 ms left this status does nothing, while with 800 ms left it emits one
    // signalFullScreen, but only outside normal mode.
    QTest::newRow("17 with 1200 ms left") << 17 << qint64(300000) << qint64(298800) << 1 << qint64(-1) << 0 << "";
    QTest::newRow("17 800 ms left, full screen") << 17 << qint64(300000) << qint64(299200) << 1 << qint64(-1) << 1
                                                 << "";
    QTest::newRow("17 800 ms left, maximised") << 17 << qint64(300000) << qint64(299200) << 2 << qint64(-1) << 1
                                               << "";
    QTest::newRow("17 800 ms left, normal") << 17 << qint64(300000) << qint64(299200) << 0 << qint64(-1) << 0 << "";
    QTest::newRow("0 in the middle") << 0 << qint64(300000) << qint64(20000) << 0 << qint64(20000) << 0 << "";
    // 290000 of a 300000 ms clip reopens at 260000, while 20000 reopens where it was.
    QTest::newRow("0 near the end") << 0 << qint64(300000) << qint64(290000) << 0 << qint64(260000) << 0 << "";
    // With no known duration the reopen starts at 0 instead of at the position of 5000.
    QTest::newRow("0 without duration") << 0 << qint64(0) << qint64(5000) << 0 << qint64(0) << 0 << "";
    // These two rows expect a modal whose label text contains the given device message.
    QTest::newRow("7") << 7 << qint64(300000) << qint64(5000) << 0 << qint64(-1) << 0 << "声音设备打开失败,请检查。";
    QTest::newRow("8") << 8 << qint64(300000) << qint64(5000) << 0 << qint64(-1) << 0 << "视频设备打开失败,请检查。";
    // Only checks that this status causes no reopen, no full-screen signal and no modal.
    QTest::newRow("16 nothing but volume") << 16 << qint64(300000) << qint64(5000) << 0 << qint64(-1) << 0 << "";
}

void TstReplayControls::statuses()
{
    QFETCH(int, status);
    QFETCH(qint64, duration);
    QFETCH(qint64, position);
    QFETCH(int, screen);
    QFETCH(qint64, reopenAt);
    QFETCH(int, fullScreenSignals);
    QFETCH(QString, message);
    // Set before the frame is built, since that is when the frame could first read it; reset at
    // the end because the context is shared.
    ctx()->m_screenState = screen;
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    setDuration(stage, engine, duration);
    stage.probe->setPosition(position);
    const int opens = engine.opens.size();
    QSignalSpy fullScreen(stage.frame.data(), &ReplayFrameBase::signalFullScreen);
    QString shown;
    if (!message.isEmpty())
        kavolo::test::answerNextModal([&shown](QWidget *modal) {
            shown = shownText(modal);
            modal->close();
        });
    // The status is sent through the facade's signal, the same path a real player report takes.
    emit stage.player.playerstatuschange(static_cast<zorvPlayerStatus>(status));
    if (reopenAt >= 0) {
        QCOMPARE(engine.opens.size(), opens + 1);
        QCOMPARE(engine.startPositions.last(), reopenAt);
    } else {
        QCOMPARE(engine.opens.size(), opens);
    }
    QCOMPARE(fullScreen.count(), fullScreenSignals);
    if (!message.isEmpty())
        QVERIFY2(shown.contains(message), qPrintable(shown));
    ctx()->m_screenState = zorv::ScreenNormal;
}

void TstReplayControls::earlyEndRestartsOnce()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    setDuration(stage, engine, 300000);
    stage.probe->setPosition(100000);
    const int opens = engine.opens.size();
    // An end report at 100000 of 300000 ms counts as an early end: the current quality reopens
    // with a preset start of 100000.
    emit stage.player.playerstatuschange(PS_EndOfMedia);
    // The current quality opens again where it stopped.
    QCOMPARE(engine.opens.size(), opens + 1);
    QCOMPARE(engine.presetStarts.last(), qint64(100000));
    // The restart position is cleared after use, so it applies only once.
    QCOMPARE(stage.probe->restartPosition(), qint64(0));
    // A later switch goes to its own position, not back to the early end.
    stage.probe->setPosition(150000);
    const int presets = engine.presetStarts.size();
    stage.child<QPushButton>("sdBtn")->click();
    // The later switch starts at its own position less 2000 ms (150000 gives 148000) and adds no
    // preset start.
    QCOMPARE(engine.startPositions.last(), qint64(148000));
    QCOMPARE(engine.presetStarts.size(), presets);
    // And "继续观看" too.
    stage.child<QPushButton>("pbtnJump")->click();
    QCOMPARE(engine.presetStarts.size(), presets);
}

void TstReplayControls::failuresApart()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Under these timings the checks below show failures at least 1000 ms apart reopening at once
    // and closer ones waiting for that gap.
    stage.frame->setTimings({10000, 1000, 15000});
    setDuration(stage, engine, 300000);
    stage.probe->setPosition(20000);
    // The gap on the frame's clock: the system timer only wakes the check.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The lambda holds a reference to the local now, which is why it is cleared at the end before
    // now goes out of scope.
    stage.probe->setClock([&now] { return now; });
    const int opens = engine.opens.size();
    // The first failure reopens immediately.
    emit stage.player.playerstatuschange(PS_Stopped);
    QCOMPARE(engine.opens.size(), opens + 1);
    emit stage.player.playerstatuschange(PS_Stopped);
    emit stage.player.playerstatuschange(PS_Stopped);
    // Two more failures inside the gap add no reopen.
    QCOMPARE(engine.opens.size(), opens + 1);
    now += 999;
    // Timers run, but the frame's clock shows only 999 ms, so the queued reopen does not happen
    // yet.
    QVERIFY(kavolo::test::runTimersDueWithin(1000));
    QCOMPARE(engine.opens.size(), opens + 1);
    now += 1;
    // At exactly 1000 ms the one queued reopen runs, back at the position 20000.
    QTRY_COMPARE_WITH_TIMEOUT(engine.opens.size(), opens + 2, 30000);
    QCOMPARE(engine.startPositions.last(), qint64(20000));
    // The failures that came meanwhile gave one reopen, not one each: a
    // failure right after the reopen waits its gap, and a reopen queued by
    // the failures before would have come first.
    emit stage.player.playerstatuschange(PS_Stopped);
    QCOMPARE(engine.opens.size(), opens + 2);
    now += 999;
    QVERIFY(kavolo::test::runTimersDueWithin(1000));
    QCOMPARE(engine.opens.size(), opens + 2);
    now += 1;
    QTRY_COMPARE_WITH_TIMEOUT(engine.opens.size(), opens + 3, 30000);
    // Once apart, a failure reopens at once.
    now += 1000;
    emit stage.player.playerstatuschange(PS_Stopped);
    QCOMPARE(engine.opens.size(), opens + 4);
    // Cleared before the stage and now are destroyed, so the frame is never left calling a lambda
    // with a dangling reference.
    stage.probe->setClock({});
}

void TstReplayControls::buffering()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // The frame's own 10 s rule on its clock, which starts at construction.
    qint64 now = stage.probe->lastBufferReport();
    QVERIFY(now > 0);
    const qint64 built = now;
    stage.probe->setClock([&now] { return now; });
    // Counts the 10-second hold reports sent through the JS message listener.
    QSignalSpy held(zorv::JsMessageListenerImpl::instance(), &zorv::JsMessageListenerImpl::signalVideoTensHold);
    QLabel *loading = stage.child<QLabel>("videoLoading");
    // 9999 ms after construction is below the 10 s threshold: no report, but the loading animation
    // shows while the buffer is not full.
    now = built + 9999;
    emit stage.player.buffing(0.0);
    QCOMPARE(held.count(), 0);
    QVERIFY(!loading->isHidden());
    now = built + 10000;
    emit stage.player.buffing(0.0);
    QCOMPARE(held.count(), 1);
    QVERIFY(!loading->isHidden());
    // 800 ms after the report at 10000 there is no second report, since the gap is counted from
    // that report.
    now = built + 10800;
    emit stage.player.buffing(0.0);
    QCOMPARE(held.count(), 1);
    // A full buffer hides the loading animation.
    emit stage.player.buffing(1.0);
    QVERIFY(loading->isHidden());
    QCOMPARE(held.count(), 1);
    // Measured from the last report, not from the construction.
    now = built + 19999;
    emit stage.player.buffing(0.5);
    QCOMPARE(held.count(), 1);
    QVERIFY(!loading->isHidden());
    // 20000 is exactly 10 s after the report at 10000, so the second report comes here.
    now = built + 20000;
    emit stage.player.buffing(0.5);
    QCOMPARE(held.count(), 2);
    // A full buffer never reports, however long it has been.
    now = built + 45000;
    emit stage.player.buffing(1.0);
    QCOMPARE(held.count(), 2);
    QVERIFY(loading->isHidden());
    // Clears the clock for the same reason as in failuresApart: the lambda refers to a local
    // variable.
    stage.probe->setClock({});
}

void TstReplayControls::startEvent()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Cleared after building so that only the two start events below are counted.
    m_server.clearRequests();
    emit stage.player.started();
    emit stage.player.started();
    // Every start sends its own event: two starts give two records, and repeated starts are not
    // merged.
    QTRY_COMPARE_WITH_TIMEOUT(SchoolLogin::analyticsRecords(m_server, QStringLiteral("start_course_replay")).size(), 2,
                              30000);
    const QJsonObject properties = SchoolLogin::analyticsRecords(m_server, QStringLiteral("start_course_replay"))
                                       .first()
                                       .toObject()
                                       .value(QStringLiteral("properties"))
                                       .toObject();
    QVERIFY(properties.value(QStringLiteral("lesson_number")).isDouble());
    // lesson_num was a string in the lesson data, yet it must arrive as the number 3; total_lesson
    // likewise becomes 12.
    QCOMPARE(properties.value(QStringLiteral("lesson_number")).toInt(), 3);
    QCOMPARE(properties.value(QStringLiteral("total_lesson")).toInt(), 12);
    const QList<QPair<QString, QString>> texts{{"course_grade", "三年级"},
                                               {"course_subject", "数学"},
                                               {"course_first_category", "专题课"},
                                               {"course_second_category", "思维拓展"},
                                               {"course_form", "直播"},
                                               {"course_id", "7"},
                                               {"course_name", "三年级数学提高班"},
                                               {"teacher_id", "301"},
                                               {"teacher", "王老师主讲数学课程"},
                                               {"tutor_id", "302"},
                                               {"tutor", "李辅导"},
                                               {"course_date", "03.01-05.30"},
                                               {"course_time", "19:00-20:30"},
                                               {"course_week", "每周六"},
                                               {"plat", "DT"}};
    for (const auto &text : texts)
        QCOMPARE(properties.value(text.first).toString(), text.second);
    QVERIFY(properties.value(QStringLiteral("is_account_binding")).isBool());
    QCOMPARE(properties.value(QStringLiteral("is_account_binding")).toBool(), false);
    // The user id set in initTestCase.
    QCOMPARE(properties.value(QStringLiteral("zorv_user_id")).toString(), QStringLiteral("u-8001"));
}

void TstReplayControls::layout_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary") << "2";
}

void TstReplayControls::layout()
{
    QFETCH(QString, teachType);
    const bool primary = teachType == QLatin1String("2");
    // Teach mode 1, the lecture layout whose right column fitVideo takes into account.
    loadLesson(teachType, 1);
    FakeEngine engine;
    Stage stage(&engine);
    ReplayFrameBase *frame = stage.build();
    QSignalSpy title(frame, &ReplayFrameBase::SigSetTitleText);
    // The resize event is sent by hand because the frame was never shown, and a hidden widget's
    // resize event would otherwise wait for the show.
    auto resizeTo = [frame](const QSize &size) {
        frame->resize(size);
        QResizeEvent event(size, size);
        QApplication::sendEvent(frame, &event);
    };
    QWidget *teachVideo = stage.child<QWidget>("teachVideo");
    QWidget *notice = stage.child<QWidget>("notificationWidget");
    const struct
    {
        int height;
        int area;
        int strip;
        const char *radius;
    } heights[] = {{600, 177, 33, "border-radius:16px;"},
                   {1080, 266, 60, "border-radius:30px;"},
                   {540, 177, 30, "border-radius:15px;"}};
    // From the rows, the notice strip's radius is half its height rounded down (33 gives 16), and
    // the video areas stay at 177 for both 540 and 600.
    for (const auto &row : heights) {
        resizeTo(QSize(1300, row.height));
        QCOMPARE(teachVideo->maximumHeight(), row.area);
        QCOMPARE(stage.child<QWidget>("usrVideoWidget")->maximumHeight(), row.area);
        QCOMPARE(notice->maximumHeight(), row.strip);
        QVERIFY2(notice->styleSheet().endsWith(QLatin1String(row.radius)), qPrintable(notice->styleSheet()));
    }
    QCOMPARE(title.last().first().toString(), QStringLiteral("第12讲 分数的认识"));
    // The right column's width comes from ReplayLogic's rule for the frame's current width.
    QCOMPARE(stage.child<QWidget>("rightWidget")->width(), zorv::ReplayLogic::rightColumnWidth(frame->width()));
    QCOMPARE(stage.child<QGridLayout>("mainlayout")->contentsMargins(), QMargins(0, 0, 0, 0));

    // The video beside the right column of a teach_mode 1 lecture.
    QWidget *video = engine.widget();
    stage.probe->setRightColumnShown(true);
    stage.probe->fitVideo();
    // The last resize left the frame 1300 wide, so the cap is int(1300 * 0.823) = 1069 for the
    // primary variant and int(1300 * 0.815) = 1059 for the ordinary one.
    QCOMPARE(video->maximumWidth(), int(frame->width() * (primary ? 0.823 : 0.815)));
    stage.probe->setRightColumnShown(false);
    stage.probe->fitVideo();
    QCOMPARE(video->maximumWidth(), frame->width());

    ctx()->m_screenState = zorv::ScreenFull;
    resizeTo(QSize(1920, 1080));
    // In full screen only the ordinary frame adds a 10 px right margin to the main layout.
    QCOMPARE(stage.child<QGridLayout>("mainlayout")->contentsMargins(),
             primary ? QMargins(0, 0, 0, 0) : QMargins(0, 0, 10, 0));
    ctx()->m_screenState = zorv::ScreenNormal;

    QWidget *side = frame->findChild<QToolButton *>()->parentWidget();
    frame->setFullScreen(true);
    // The side buttons grow in full screen and shrink back afterwards, with different sizes per
    // variant, and the full-screen button's style follows each state.
    QCOMPARE(side->size(), primary ? QSize(101, 292) : QSize(82, 254));
    QCOMPARE(stage.child<QPushButton>("fullScreenBtn")->styleSheet(),
             zorv::PlayerStyle::fullScreenButton(QStringLiteral("fullScreenBtn"), QStringLiteral("full")));
    frame->setFullScreen(false);
    QCOMPARE(side->size(), primary ? QSize(86, 192) : QSize(67, 154));
    QCOMPARE(stage.child<QPushButton>("fullScreenBtn")->styleSheet(),
             zorv::PlayerStyle::fullScreenButton(QStringLiteral("fullScreenBtn"), QStringLiteral("NotFull")));
}

void TstReplayControls::markers_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("ordinary") << "1" << qint64(60000);
    QTest::newRow("primary") << "2" << qint64(60000);
    // With no known duration no marker reaches the slider.
    QTest::newRow("duration unknown") << "1" << qint64(0);
}

void TstReplayControls::markers()
{
    QFETCH(QString, teachType);
    QFETCH(qint64, duration);
    loadLesson(teachType);
    // Other tests share the display: a pointer leaving the window must not
    // hide the bar (which takes the markers with it) in normal mode.
    ctx()->m_screenState = zorv::ScreenMaximized;
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    // Taken before build so that waitForLog only matches lines written by this frame.
    const qint64 logStart = kavolo::test::logSize();
    stage.build();
    stage.child<QWidget>("videoContrl")->show();
    // The start hides the loading animation, which would repaint the frame.
    emit stage.player.started();
    setDuration(stage, engine, duration);
    // Three markers at 4 s, 30 s and 10 s with event types 1, 2 and 4; the checks below show that
    // only type 2 goes to the slider.
    PlayBackStc redPacket;
    redPacket.eventType = 1;
    redPacket.videoMillisecond = 4000;
    PlayBackStc sheet;
    sheet.eventType = 2;
    sheet.videoMillisecond = 30000;
    sheet.eventObjectId = 44;
    PlayBackStc effect;
    effect.eventType = 4;
    effect.videoMillisecond = 10000;
    // The frame's own (empty) time line comes first.
    QVERIFY(m_server.waitForRequest(SchoolReplayRoutes::timeLinePath()));
    // Waits until the frame has handled its own empty time-line reply, so that reply cannot
    // replace the markers set on the next line.
    QVERIFY(kavolo::test::waitForLog(logStart, QByteArrayLiteral("ReplayFrameBase::SltResThread -- iOpType:0")));
    stage.probe->setMarkers({redPacket, sheet, effect});
    InheritedSlider *slider = stage.child<InheritedSlider>("seekControl");
    // Only the test says where the mouse is: a real pointer that other tests
    // move about the shared display must not report hovers here.
    slider->setMouseTracking(false);
    {
        // The frame has painted with the markers.
        EventCounter painted(stage.frame.data(), QEvent::Paint);
        stage.frame->update();
        QTRY_VERIFY_WITH_TIMEOUT(painted.count > 0, 30000);
    }
    // Zero duration: the slider list stays empty and the rest of the test does not apply.
    if (duration <= 0) {
        QVERIFY(slider->playBackList().isEmpty());
        return;
    }
    QTRY_COMPARE(slider->playBackList().size(), 1);
    // Width of the marker image, or 0 without one; it is passed to markerX for the expected
    // position.
    const int flag = slider->markerImage().isNull() ? 0 : slider->markerImage().width();
    QCOMPARE(slider->playBackList().first().eventType, 2);
    QCOMPARE(stage.probe->markers().size(), 3);
    // The sheet at 30000 ms is placed by ReplayLogic::markerX from the slider width and the
    // duration, while the markers not sent to the slider keep markerX -100.
    QCOMPARE(stage.probe->markers().at(1).markerX,
             zorv::ReplayLogic::markerX(slider->width(), duration, 30000, flag));
    QCOMPARE(stage.probe->markers().at(0).markerX, -100);
    QCOMPARE(stage.probe->markers().at(2).markerX, -100);

    // An idle frame does not keep repainting itself (at most 5 paints in a
    // second; the counter is seen to count first).
    EventCounter paints(stage.frame.data(), QEvent::Paint);
    stage.frame->update();
    QTRY_VERIFY_WITH_TIMEOUT(paints.count > 0, 30000);
    // Reset once painting has been seen, so the next second counts only paints of an idle frame.
    paints.count = 0;
    QTest::qWait(1000);
    QVERIFY2(paints.count <= 5, qPrintable(QString::number(paints.count)));

    // The marker under the mouse gets its picture; leaving it clears it.
    emit slider->SigMouseInCircular(sheet);
    QCOMPARE(stage.probe->hoverMarker().eventType, 2);
    // The bar may have gone with a pointer that left the window meanwhile:
    // shown again and laid out, the frame draws the tip over it.
    const auto tipDrawn = [&] {
        stage.child<QWidget>("videoContrl")->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        stage.frame->repaint();
        return !stage.probe->markers().at(1).imageRect.isNull();
    };
    QTRY_VERIFY_WITH_TIMEOUT(tipDrawn(), 10000);
    QVERIFY(kavolo::test::saveScreenshot(
        stage.host.get(), teachType == QLatin1String("2") ? QStringLiteral("replaycontrols_marker_primary")
                                                          : QStringLiteral("replaycontrols_marker")));
    // An empty marker clears the hover; afterwards the hover's eventType reads -1, and the frame
    // must stay idle again.
    emit slider->SigMouseInCircular(PlayBackStc());
    QCOMPARE(stage.probe->hoverMarker().eventType, -1);
    paints.count = 0;
    QTest::qWait(1000);
    QVERIFY2(paints.count <= 5, qPrintable(QString::number(paints.count)));
    // Restored because the context is shared with later tests.
    ctx()->m_screenState = zorv::ScreenNormal;
}

void TstReplayControls::cursorInFullScreen_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary") << "2";
}

void TstReplayControls::cursorInFullScreen()
{
    QFETCH(QString, teachType);
    const bool primary = teachType == QLatin1String("2");
    loadLesson(teachType);
    // Full screen first: a pointer that leaves the window in normal mode
    // (other tests share the display) hides the bar.
    ctx()->m_screenState = zorv::ScreenFull;
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    ReplayFrameBase *frame = stage.build();
    emit stage.player.started();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    // The pointer is parked in the window's centre so that later moves are relative to a known
    // point.
    const QPoint centre = stage.host->mapToGlobal(stage.host->rect().center());
    QCursor::setPos(centre);
    frame->setFullScreen(true);
    QWidget *bar = stage.child<QWidget>("videoContrl");
    bar->show();
    // A popup open with the bar: the screenshot shows both.
    stage.child<QPushButton>("speedControlBtn")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!stage.child<QWidget>("widSpeed")->isHidden(), 15000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), primary ? QStringLiteral("replaycontrols_full_primary")
                                                                   : QStringLiteral("replaycontrols_full")));
    // The idle bar hides by itself within the timeout, and the cursor blanks with it.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 15000);
    QCOMPARE(frame->cursor().shape(), Qt::BlankCursor);
    // The speed popup closes along with the bar.
    QVERIFY(stage.child<QWidget>("widSpeed")->isHidden());
    // Moving the pointer by (40, 20) brings the bar and the arrow cursor back.
    QCursor::setPos(centre + QPoint(40, 20));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isHidden(), 30000);
    QCOMPARE(frame->cursor().shape(), Qt::ArrowCursor);
    // Leaves full screen and restores the shared screen state for the tests after this one.
    frame->setFullScreen(false);
    ctx()->m_screenState = zorv::ScreenNormal;
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayControls)
#include "tst_replaycontrols.moc"
