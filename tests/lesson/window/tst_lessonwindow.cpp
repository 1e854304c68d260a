// The lesson window, its title bar and the lesson view on a real X display
// against the school server: engine and frame choice, construction requests
// and analytics, the grid's reaction to the frames' right-hand panel, window
// states and the floating title bar, eye-care gamma, the class-kind buttons,
// teardown while a clip plays or from a frame's own slot, and a screenshot.
#include "common/layoutwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "entity/qlessoninfoent.h"
#include "fakegamma.h"
#include "home/homewidget.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "lesson/qvidedlg.h"
#include "lesson/qwindowtitle.h"
#include "lesson/recordplayerframe.h"
#include "lesson/videoform.h"
#include "live/liveplayerframe.h"
#include "pageviewmain.h"
#include "platform/av/backendwarmup.h"
#include "platform/shell/desktopshell.h"
#include "playback/liverecplayerframe.h"
#include "playback/liverecprimaryclass.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "timescale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

using kavolo::test::SchoolLogin;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolServer;
using zorv::QVideDlg;
using zorv::ServerContext;
using zorv::VideoForm;
namespace shell = zorv::platform::shell;

namespace {

// How long a poll waits: only a wait, no time rule, so long enough for a loaded machine
// (and longer on a slower build, timescale.h).
const int kWaitMs = kavolo::test::scaledMs(30000);

// Put into the login storage in initTestCase; construction then checks that the view's own
// effect-resource request sends exactly these bytes as its Authorization header.
const QString kToken = QStringLiteral("login-token-abc");
// Effect-resource requests reach this path both from the view and from the recorded frame;
// construction tells them apart by the query, which is empty only on the view's request.
const QString kEffectsPath = QStringLiteral("/api/video/specialEffects");
// Answered with {"code":0} in initTestCase, so analytics posts from the client succeed;
// construction reads them back through SchoolLogin::analyticsRecords.
const QString kSensorsPath = QStringLiteral("/sa");

// Every test works on this one shared context, so state left by one test reaches the next unless
// init resets it.
ServerContext *ctx()
{
    return ServerContext::instance();
}

// A null QString removes the key, while an empty one stores an empty value, so "no config/player"
// and "config/player empty" are different cases. sync writes the change out before the client
// reads it back.
void setPlayerSetting(const QString &value)
{
    if (value.isNull())
        ctx()->m_settings->remove(zorv::SettingsKey::kPlayer);
    else
        ctx()->m_settings->setValue(zorv::SettingsKey::kPlayer, value);
    ctx()->m_settings->sync();
}

// Same pattern as setPlayerSetting: null removes the gamma key, any other string is stored as it
// is, and sync follows.
void setGammaSetting(const QString &value)
{
    if (value.isNull())
        ctx()->m_settings->remove(zorv::SettingsKey::kGamma);
    else
        ctx()->m_settings->setValue(zorv::SettingsKey::kGamma, value);
    ctx()->m_settings->sync();
}

// A missing key reads back as an empty string through toString.
QString gammaSetting()
{
    return ctx()->m_settings->value(zorv::SettingsKey::kGamma).toString();
}

// The item of `widget` on the grid.
std::optional<LayoutItem> itemOf(LayoutWidget *grid, QWidget *widget)
{
    // Linear search over a copy of the grid's items. It returns the first item holding `widget`,
    // or nullopt when that widget is not placed, which is how engineChoice proves the idle
    // engine's picture is absent.
    const auto items = grid->items();
    for (const LayoutItem &item : items) {
        if (item.widget == widget)
            return item;
    }
    return std::nullopt;
}

// Rendered at the same 40x40 as themeIcon, so the two QImages compare pixel for pixel.
QImage iconImage(QAbstractButton *button)
{
    return button->icon().pixmap(QSize(40, 40)).toImage();
}

// Builds the expected icon from the resource path, e.g. "gammy-gn" becomes
// ":/icon/playres/gammy-gn.png".
QImage themeIcon(const QString &name)
{
    return QIcon(QPixmap(QStringLiteral(":/icon/playres/") + name + QStringLiteral(".png")))
        .pixmap(QSize(40, 40))
        .toImage();
}

// The dialog's direct child named "widget" holds the title bar in the normal state; the tests
// check that it hides in full screen and takes the title back afterwards.
QWidget *titleHolder(QVideDlg *dlg)
{
    return dlg->findChild<QWidget *>(QStringLiteral("widget"), Qt::FindDirectChildrenOnly);
}

} // namespace

// QtTest runs the slots in declaration order, with init before and cleanup after each one; all of
// them share m_server and the ServerContext singleton.
class TstLessonWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void engineChoice_data();
    void engineChoice();
    void frameChoice_data();
    void frameChoice();
    void construction();
    void rightPanel_data();
    void rightPanel();
    void doubleClickToggle();
    void stateAtConstruction_data();
    void stateAtConstruction();
    void minimiseAndRestore();
    void titleTick();
    void gamma_data();
    void gamma();
    void gammaResetOnLeave_data();
    void gammaResetOnLeave();
    void classKindButtons_data();
    void classKindButtons();
    void teardownWhilePlaying();
    void goBackFromFrameSlot();
    void screenshotOverClip();

private:
    // Reloads lesson "9" of course "7" from the server's lesson data, then overrides the student
    // course, course_mode (the play type) and teach_type; teachType defaults to a null string.
    void setLesson(int playType, const QString &teachType = QString());

    // Listens from initTestCase to the end of the run; init clears only its recorded requests, not
    // its routes.
    SchoolServer m_server;
};

void TstLessonWindow::initTestCase()
{
    // Players made outside the client's main: the same process set-up as there, so that
    // making one does not probe video sinks the client never uses.
    QtAV::warmUpMediaBackend();
    // construction later flushes the loggers and looks for the view's start and end lines in
    // log.txt.
    zorv::initLogging();
    const QString programDir = QCoreApplication::applicationDirPath();
    // Must listen before baseUrl() is used for the effects route and before confJson() is handed
    // to the context.
    QVERIFY(m_server.listen());
    // The recorded lesson's media is generated into "static" beside the test program and served
    // from there; if generation fails, the run stops with its error text.
    const QString staticDir = QDir(programDir).filePath(QStringLiteral("static"));
    SchoolRecordedLesson media(staticDir);
    QString error;
    QVERIFY2(media.makeMedia(&error), qPrintable(error));
    m_server.setStaticDir(staticDir);
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    m_server.setRoute(SchoolRecordedLesson::lessonListPage());
    m_server.setRoute(kavolo::test::SchoolRoute::json(kSensorsPath, QJsonObject{{QStringLiteral("code"), 0}}));

    // The client's conf and school hosts come from the local server, so its requests go there;
    // setSchoolHostsFromConfig has to run after m_confJson is set.
    ServerContext *context = ctx();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = kToken;
    // The effects directory is created up front, so it exists before any view starts using it.
    context->m_effectsDir = QDir(programDir).filePath(QStringLiteral("Effects"));
    QDir().mkpath(context->m_effectsDir);
    // The geometry checks assume this screen: a 1280x760 window centred on 1920x1080 sits at
    // ((1920-1280)/2, (1080-760)/2) = (320, 160).
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(screen, QSize(1920, 1080));
}

void TstLessonWindow::init()
{
    // Requests from earlier tests would otherwise satisfy this test's waits.
    m_server.clearRequests();
    // Each test starts in the normal window state; doubleClickToggle and stateAtConstruction
    // depend on this.
    ctx()->m_screenState = zorv::ScreenNormal;
    ctx()->m_playRecords.clear();
    // A global flag that rightPanel flips, reset here so the next grid starts wide.
    zorv::narrowVideoArea = false;
    shell::clearRecordedCalls();
    // gamma expects exactly one ramp, so the recording starts empty for every test.
    fakegamma::clear();
    setPlayerSetting(QString());
    setGammaSetting(QStringLiteral("0"));
    // The default is a recorded lesson (course_mode 2) with no class kind.
    setLesson(2);
    // Keeps the cursor well below the 40-pixel top band in which titleTick shows the floating
    // title bar.
    QCursor::setPos(960, 600);
}

void TstLessonWindow::cleanup()
{
    // Frames retired by a test die here, before the next one starts.
    QTest::qWait(0);
}

// Mutates the entity the context owns, in place, so the next VideoForm or QWindowTitle built reads
// these values.
void TstLessonWindow::setLesson(int playType, const QString &teachType)
{
    zorv::QLessonInfoEnt *lesson = ctx()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
        SchoolRecordedLesson::lessonData(m_server.baseUrl(), QStringLiteral("9"), QStringLiteral("7"))));
    lesson->student_course_id = QStringLiteral("34");
    lesson->course_mode = playType;
    lesson->teach_type = teachType;
}

// Only a live lesson honours config/player, and only "1" picks engine 1; recorded and replay
// lessons always use engine 1. A public course (4) also uses engine 1 but is the only row without
// keepFrame.
void TstLessonWindow::engineChoice_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("player");
    QTest::addColumn<int>("engineKey");
    QTest::addColumn<bool>("keepFrame");
    // Null, so setPlayerSetting removes the key, unlike the "" row.
    const QString none;
    QTest::newRow("live, config/player 1") << 1 << QStringLiteral("1") << 1 << true;
    QTest::newRow("live, config/player 0") << 1 << QStringLiteral("0") << 0 << true;
    QTest::newRow("live, config/player empty") << 1 << QStringLiteral("") << 0 << true;
    QTest::newRow("live, no config/player") << 1 << none << 0 << true;
    QTest::newRow("recorded, config/player 0") << 2 << QStringLiteral("0") << 1 << true;
    QTest::newRow("replay, no config/player") << 3 << none << 1 << true;
    QTest::newRow("replay, config/player 1") << 3 << QStringLiteral("1") << 1 << true;
    QTest::newRow("public course") << 4 << none << 1 << false;
}

void TstLessonWindow::engineChoice()
{
    QFETCH(int, playType);
    QFETCH(QString, player);
    QFETCH(int, engineKey);
    QFETCH(bool, keepFrame);
    setLesson(playType);
    setPlayerSetting(player);

    // The engine is chosen while the view is built, so the view is never shown.
    VideoForm view;
    zorv::Player *facade = view.player();
    QVERIFY(facade->m_curPlayer);
    // engine(key) gives the facade's engine under that key; the current one must be the engine the
    // row names.
    QCOMPARE(facade->m_curPlayer, facade->engine(engineKey));
    QCOMPARE(facade->m_isLive, playType == 1);
    QCOMPARE(facade->m_keepFrame, keepFrame);
    // Only the second engine reports the flag it was given; the library
    // engine keeps it without effect and always reports false.
    if (engineKey == 0)
        QCOMPARE(facade->m_curPlayer->keepFrame(), keepFrame);

    // The current engine's picture lies in the grid, under everything else;
    // the other engine's does not.
    const auto video = itemOf(view.layoutWidget(), facade->m_curPlayer->widget());
    // The picture spans the whole 3x3 grid, left-aligned.
    QVERIFY(video);
    QCOMPARE(video->columnSpan, 3);
    QCOMPARE(video->rowSpan, 3);
    QCOMPARE(video->alignment, Qt::AlignLeft | Qt::AlignVCenter);
    // 1 - engineKey picks the other of engines 0 and 1; its widget may be null, and if it is not,
    // it must not be on the grid.
    QWidget *other = facade->engine(1 - engineKey)->widget();
    QVERIFY(!other || !itemOf(view.layoutWidget(), other));
    // Row 2 of the grid keeps a fixed height of 60.
    QCOMPARE(view.layoutWidget()->fixedRowHeights.value(2), 60);
}

// Only teach_type exactly "2" counts as primary class on replay; "2 " with a trailing space falls
// back to the generic replay frame, and a public course gets no frame at all.
void TstLessonWindow::frameChoice_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("frameClass");
    QTest::newRow("live") << 1 << QStringLiteral("2") << QStringLiteral("zorv::LivePlayerFrame");
    QTest::newRow("recorded, primary class") << 2 << QStringLiteral("2") << QStringLiteral("zorv::RecordPlayerFrame");
    QTest::newRow("replay, primary class") << 3 << QStringLiteral("2") << QStringLiteral("zorv::LiveRecPrimaryClass");
    QTest::newRow("replay, \"2 \"") << 3 << QStringLiteral("2 ") << QStringLiteral("zorv::LiveRecPlayerFrame");
    QTest::newRow("replay, no class kind") << 3 << QString() << QStringLiteral("zorv::LiveRecPlayerFrame");
    QTest::newRow("public course") << 4 << QString() << QString();
}

void TstLessonWindow::frameChoice()
{
    QFETCH(int, playType);
    QFETCH(QString, teachType);
    QFETCH(QString, frameClass);
    setLesson(playType, teachType);

    VideoForm view;
    // A QPointer goes null once the frame is destroyed, which the test then waits on.
    QPointer<QWidget> frame = view.frame();
    if (frameClass.isEmpty()) {
        QVERIFY(!frame);
        // With no frame, DeletePlayer is called twice and must cope with both calls.
        view.DeletePlayer();
        view.DeletePlayer();
        return;
    }
    QVERIFY(frame);
    QCOMPARE(QString::fromLatin1(frame->metaObject()->className()), frameClass);
    QCOMPARE(frame->parentWidget(), view.layoutWidget());
    const auto item = itemOf(view.layoutWidget(), frame);
    QVERIFY(item);
    QCOMPARE(item->columnSpan, 3);
    QCOMPARE(item->alignment, Qt::Alignment(Qt::AlignCenter));

    // Counts destruction, so the second DeletePlayer is shown not to destroy the frame again.
    QSignalSpy destroyed(frame.data(), &QObject::destroyed);
    // The view drops its frame at once, but the frame itself is destroyed later, hence the QTRY
    // wait and the single destroyed signal.
    view.DeletePlayer();
    QVERIFY(!view.frame());
    view.DeletePlayer();
    QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
    QCOMPARE(destroyed.count(), 1);
    // The facade and its engines stay with the view.
    QVERIFY(view.player()->m_curPlayer);
}

void TstLessonWindow::construction()
{
    // Built but never shown; construction alone sends the requests and analytics checked below.
    QVideDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(dlg.videoForm()->windowTitle(), QStringLiteral("Vantrel"));

    // The view's own effect-resource request: no query, the token as
    // Authorization (the recorded frame sends its own, with the lesson's).
    QVERIFY(m_server.waitFor([&] {
        // Waits for a request with an empty query, since the recorded frame's own effects requests
        // carry a query and may come first.
        for (const auto &request : m_server.requests(kEffectsPath)) {
            if (request.query.isEmpty())
                return true;
        }
        return false;
    }));
    // Every query-less request must be a GET carrying the token.
    for (const auto &request : m_server.requests(kEffectsPath)) {
        if (!request.query.isEmpty())
            continue;
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), kToken.toUtf8());
    }

    QVERIFY(m_server.waitFor([&] {
        return !SchoolLogin::analyticsRecords(m_server, QStringLiteral("sysInfo")).isEmpty()
            && !SchoolLogin::analyticsRecords(m_server, QStringLiteral("screen")).isEmpty();
    }));
    // The newest record counts, since earlier tests in the run also send analytics.
    const QJsonObject sysInfo = SchoolLogin::analyticsRecords(m_server, QStringLiteral("sysInfo"))
                                  .last()
                                  .toObject()
                                  .value(QStringLiteral("properties"))
                                  .toObject();
    // PlayType:2 follows from the recorded lesson set in init.
    QCOMPARE(sysInfo.value(QStringLiteral("SysWinInfo")).toArray(),
             (QJsonArray{QStringLiteral("PlayType:2"), QStringLiteral("SystemType:x64")}));
    const QJsonObject screen = SchoolLogin::analyticsRecords(m_server, QStringLiteral("screen"))
                                  .last()
                                  .toObject()
                                  .value(QStringLiteral("properties"))
                                  .toObject();
    // Follows from the 1920x1080 screen checked in initTestCase.
    QCOMPARE(screen.value(QStringLiteral("ScreenPx")).toString(), QStringLiteral("iw:1920 -- ih:1080"));

    // Flushed so the log file holds the lines before it is read.
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // Searching from the last start line ignores earlier views in the run; the end line must come
    // after it.
    const int start = log.lastIndexOf("初始化VideoForm !");
    QVERIFY(start >= 0);
    QVERIFY(log.indexOf("初始化VideoForm 完成!", start) > start);
}

// A shown panel narrows the video to 2 columns, except with the seat model on live and replay
// lessons, which stay at 3; a hidden panel gives 3.
void TstLessonWindow::rightPanel_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("seatModel");
    QTest::addColumn<int>("columns");
    QTest::newRow("recorded, shown") << 2 << true << false << 2;
    QTest::newRow("recorded, shown with seat") << 2 << true << true << 2;
    QTest::newRow("recorded, hidden") << 2 << false << false << 3;
    QTest::newRow("live, shown with seat") << 1 << true << true << 3;
    QTest::newRow("live, shown") << 1 << true << false << 2;
    QTest::newRow("live, hidden") << 1 << false << false << 3;
    QTest::newRow("replay, shown") << 3 << true << false << 2;
    QTest::newRow("replay, shown with seat") << 3 << true << true << 3;
}

void TstLessonWindow::rightPanel()
{
    QFETCH(int, playType);
    QFETCH(bool, visible);
    QFETCH(bool, seatModel);
    QFETCH(int, columns);
    setLesson(playType);

    VideoForm view;
    // Shown at a fixed size, so the grid has a real layout to place items in.
    view.resize(1280, 720);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    LayoutWidget *grid = view.layoutWidget();
    grid->updateLayout();
    QWidget *video = view.player()->m_curPlayer->widget();
    // Start from the other width. Every frame sizes the video itself (a fixed
    // width of its own), so only the grid's placement is the view's to check.
    zorv::narrowVideoArea = !visible;
    grid->setWidgetSpan(video, columns == 2 ? 3 : 2);
    grid->updateLayout();

    QWidget *frame = view.frame();
    // HideRightCtrl is declared on each frame class, so the cast must match the frame chosen for
    // the play type: live for 1, recorded for 2, and for 3 the replay frame that a null class kind
    // gives.
    switch (playType) {
    case 1:
        emit static_cast<zorv::LivePlayerFrame *>(frame)->HideRightCtrl(visible, seatModel);
        break;
    case 2:
        emit static_cast<zorv::RecordPlayerFrame *>(frame)->HideRightCtrl(visible, seatModel);
        break;
    default:
        emit static_cast<zorv::LiveRecPlayerFrame *>(frame)->HideRightCtrl(visible, seatModel);
        break;
    }
    // The flag follows the panel's visibility, whatever the seat model.
    QCOMPARE(zorv::narrowVideoArea, visible);
    const auto item = itemOf(grid, video);
    QVERIFY(item);
    QCOMPARE(item->columnSpan, columns);
    QCOMPARE(item->rowSpan, 3);
    // Only the replay frame centres the video.
    if (playType == 3)
        QCOMPARE(item->alignment, Qt::Alignment(Qt::AlignCenter));
    else
        QCOMPARE(item->alignment, Qt::AlignLeft | Qt::AlignVCenter);
}

void TstLessonWindow::doubleClickToggle()
{
    QVideDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The normal geometry is the window centred on the 1920x1080 screen.
    QCOMPARE(dlg.geometry(), QRect(320, 160, 1280, 760));
    auto *fullButton = dlg.videoForm()->frame()->findChild<QAbstractButton *>(QStringLiteral("fullScreenBtn"));
    QVERIFY(fullButton);
    QVERIFY(!fullButton->isChecked());
    shell::clearRecordedCalls();

    QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenFull));
    // Full screen covers the screen except its last row, and hides the taskbar and both title
    // parts.
    QCOMPARE(dlg.geometry(), QRect(0, 0, 1920, 1079));
    QCOMPARE(shell::recordedCalls(), QStringList{QStringLiteral("hideTaskBar")});
    QVERIFY(dlg.titleBar()->isHidden());
    QVERIFY(titleHolder(&dlg)->isHidden());
    QVERIFY(fullButton->isChecked());

    shell::clearRecordedCalls();
    QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
    QCOMPARE(dlg.geometry(), QRect(320, 160, 1280, 760));
    QCOMPARE(shell::recordedCalls(), QStringList{QStringLiteral("showTaskBar")});
    // Leaving full screen puts the title bar back into its holder.
    QCOMPARE(dlg.titleBar()->parentWidget(), titleHolder(&dlg));
    QVERIFY(!dlg.titleBar()->isHidden());
    QVERIFY(!titleHolder(&dlg)->isHidden());
    QVERIFY(!fullButton->isChecked());

    // While a quiz window is up, nothing moves.
    dlg.videoForm()->m_inLiveQuiz = true;
    shell::clearRecordedCalls();
    // While a quiz is up, the double click still emits its signal once, but neither it nor the
    // max, full and min handlers change state, geometry, taskbar or the button.
    QSignalSpy doubleClicks(dlg.videoForm(), &VideoForm::SigMouseDoubleClick);
    QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    dlg.handleMaxWnd();
    dlg.handleFullScreen();
    dlg.handleMinWnd();
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
    QCOMPARE(dlg.geometry(), QRect(320, 160, 1280, 760));
    QVERIFY(shell::recordedCalls().isEmpty());
    QVERIFY(!fullButton->isChecked());
    dlg.videoForm()->m_inLiveQuiz = false;
}

void TstLessonWindow::stateAtConstruction_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("maximised home window") << int(zorv::ScreenMaximized);
    QTest::newRow("full screen") << int(zorv::ScreenFull);
    QTest::newRow("minimised") << int(zorv::ScreenMinimized);
}

// Only a maximised home window carries over: the dialog opens full screen with the taskbar hidden.
// The other states give 1280x760 at the origin, not centred, and leave the state untouched.
void TstLessonWindow::stateAtConstruction()
{
    QFETCH(int, state);
    ctx()->m_screenState = state;
    QVideDlg dlg;
    auto *fullButton = dlg.videoForm()->frame()->findChild<QAbstractButton *>(QStringLiteral("fullScreenBtn"));
    if (state == zorv::ScreenMaximized) {
        QCOMPARE(dlg.geometry(), QRect(0, 0, 1920, 1079));
        QCOMPARE(shell::recordedCalls(), QStringList{QStringLiteral("hideTaskBar")});
        QVERIFY(fullButton->isChecked());
        // A double click then restores the base geometry and state 0.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // One double click leaves full screen for the centred normal geometry.
        QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
        QCOMPARE(dlg.geometry(), QRect(320, 160, 1280, 760));
    } else {
        QCOMPARE(dlg.geometry(), QRect(QPoint(0, 0), QSize(1280, 760)));
        QVERIFY(shell::recordedCalls().isEmpty());
        QVERIFY(!fullButton->isChecked());
        QCOMPARE(ctx()->m_screenState, state);
    }
}

void TstLessonWindow::minimiseAndRestore()
{
    QVideDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    shell::clearRecordedCalls();
    // The min button minimises and calls showTaskBar; a second handleMinWnd keeps the state and
    // calls it again, hence two calls.
    dlg.titleBar()->findChild<QPushButton *>(QStringLiteral("minBtn"))->click();
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenMinimized));
    QVERIFY(dlg.isMinimized());
    dlg.handleMinWnd();
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenMinimized));
    QCOMPARE(shell::recordedCalls(), (QStringList{QStringLiteral("showTaskBar"), QStringLiteral("showTaskBar")}));

    // The system restores the window.
    dlg.move(5, 5);
    shell::clearRecordedCalls();
    // Restoring via the window state sets the state back to normal and re-centres the window
    // despite the move to (5, 5).
    dlg.setWindowState(Qt::WindowNoState);
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
    QCOMPARE(dlg.geometry(), QRect(320, 160, 1280, 760));
    QCOMPARE(shell::recordedCalls(), QStringList{QStringLiteral("showTaskBar")});
}

void TstLessonWindow::titleTick()
{
    QVideDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    zorv::QWindowTitle *title = dlg.titleBar();
    QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenFull));

    // In full screen, a cursor inside the top 40 pixels shows the title as its own transparent
    // 1920x40 window while the holder stays hidden.
    QCursor::setPos(700, 40);
    QTRY_VERIFY_WITH_TIMEOUT(title->isVisible(), kWaitMs);
    QVERIFY(title->isWindow());
    QCOMPARE(title->geometry(), QRect(0, 0, 1920, 40));
    QCOMPARE(title->styleSheet(), QStringLiteral("background:transparent;"));
    QVERIFY(titleHolder(&dlg)->isHidden());

    // One pixel below the band hides it.
    QCursor::setPos(700, 41);
    QTRY_VERIFY_WITH_TIMEOUT(title->isHidden(), kWaitMs);
    QVERIFY(titleHolder(&dlg)->isHidden());

    // Shown again in the band, still floating.
    QCursor::setPos(700, 10);
    QTRY_VERIFY_WITH_TIMEOUT(title->isVisible(), kWaitMs);
    QVERIFY(title->isWindow());

    // Back in the normal state, the title becomes a child of the holder again and stays visible.
    QTest::mouseDClick(dlg.videoForm(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
    QTRY_VERIFY_WITH_TIMEOUT(!title->isWindow(), kWaitMs);
    QCOMPARE(title->parentWidget(), titleHolder(&dlg));
    QVERIFY(title->isVisible());
    QVERIFY(!titleHolder(&dlg)->isHidden());
}

// Only the stored "1" turns warm mode on; every other value, including a missing key, means off.
void TstLessonWindow::gamma_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warm");
    QTest::newRow("on") << QStringLiteral("1") << true;
    QTest::newRow("off") << QStringLiteral("0") << false;
    QTest::newRow("other number") << QStringLiteral("2") << false;
    QTest::newRow("not a number") << QStringLiteral("yes") << false;
    QTest::newRow("missing") << QString() << false;
}

void TstLessonWindow::gamma()
{
    QFETCH(QString, stored);
    QFETCH(bool, warm);
    setGammaSetting(stored);

    // A title bar alone loads one ramp when it is built: (220, 220) when warm, (255, 0) when off.
    zorv::QWindowTitle title;
    auto *button = title.findChild<QPushButton *>(QStringLiteral("btnGamma"));
    const QVector<zorv::GammaRamp> ramps = fakegamma::loadedRamps();
    QCOMPARE(ramps.size(), 1);
    QVERIFY(fakegamma::isRamp(ramps.last(), warm ? 220 : 255, warm ? 220 : 0));
    QCOMPARE(iconImage(button), themeIcon(warm ? QStringLiteral("gammy-gn") : QStringLiteral("gammy-gy")));
    // The setting is rewritten to "1" or "0", so "yes", "2" and a missing key all read back "0".
    QCOMPARE(gammaSetting(), warm ? QStringLiteral("1") : QStringLiteral("0"));

    // The button flips it.
    button->click();
    // The click loads the opposite ramp, swaps the icon and stores the opposite value.
    QVERIFY(fakegamma::isRamp(fakegamma::loadedRamps().last(), warm ? 255 : 220, warm ? 0 : 220));
    QCOMPARE(iconImage(button), themeIcon(warm ? QStringLiteral("gammy-gy") : QStringLiteral("gammy-gn")));
    QCOMPARE(gammaSetting(), warm ? QStringLiteral("0") : QStringLiteral("1"));
}

void TstLessonWindow::gammaResetOnLeave_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("go back") << QStringLiteral("gobackBtn");
    QTest::newRow("close") << QStringLiteral("closeBtn");
}

void TstLessonWindow::gammaResetOnLeave()
{
    QFETCH(QString, button);
    setGammaSetting(QStringLiteral("1"));
    QVideDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Showing the window with warm mode stored loads the warm ramp.
    QVERIFY(fakegamma::isRamp(fakegamma::loadedRamps().last(), 220, 220));
    QSignalSpy goHome(dlg.videoForm(), &VideoForm::SigGoHome);
    // The home window answers the frame's go-back as it does in the client.
    QObject::connect(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback, &dlg, [&dlg] {
        dlg.DeletePlayer();
        dlg.hide();
    });
    dlg.titleBar()->findChild<QPushButton *>(button)->click();
    // Either button leaves once, loads the (255, 0) ramp and keeps the stored "1", so the next
    // lesson window starts warm again.
    QCOMPARE(goHome.count(), 1);
    QVERIFY(fakegamma::isRamp(fakegamma::loadedRamps().last(), 255, 0));
    QCOMPARE(gammaSetting(), QStringLiteral("1"));

    dlg.handleSetTitleText(QStringLiteral("课A"));
    // The title label shows the given text followed by two spaces.
    QCOMPARE(dlg.titleBar()->findChild<QLabel *>(QStringLiteral("lessonNameTable"))->text(), QStringLiteral("课A  "));
    // Removed so that later tests' go-back signals do not reach this lambda and its dialog.
    QObject::disconnect(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback, &dlg, nullptr);
}

void TstLessonWindow::classKindButtons_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("primary");
    QTest::newRow("primary class") << QStringLiteral("2") << true;
    QTest::newRow("\"2 \"") << QStringLiteral("2 ") << false;
    QTest::newRow("other class") << QStringLiteral("1") << false;
}

// Primary class ("2" exactly) shows the Pri set of window buttons at 16x16, any other kind the
// plain set at 22x22; go-back and gamma show in both.
void TstLessonWindow::classKindButtons()
{
    QFETCH(QString, teachType);
    QFETCH(bool, primary);
    setLesson(2, teachType);
    zorv::QWindowTitle title;
    title.resize(1280, 40);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    QStringList shown;
    // findChildren also returns hidden buttons, so only the visible ones are kept, which needs the
    // title to be shown.
    const auto buttons = title.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->isVisible())
            shown << button->objectName();
    }
    // Sorted on both sides, so button order does not matter.
    shown.sort();
    QStringList expected = primary ? QStringList{QStringLiteral("closeBtnPri"), QStringLiteral("minBtnPri"),
                                                 QStringLiteral("maxBtnPri")}
                                   : QStringList{QStringLiteral("closeBtn"), QStringLiteral("minBtn"),
                                                 QStringLiteral("maxBtnWndTitle")};
    expected << QStringLiteral("gobackBtn") << QStringLiteral("btnGamma");
    expected.sort();
    QCOMPARE(shown, expected);
    for (QPushButton *button : buttons) {
        if (!button->isVisible() || button->objectName() == QLatin1String("btnGamma")
            || button->objectName() == QLatin1String("gobackBtn"))
            continue;
        QCOMPARE(button->size(), primary ? QSize(16, 16) : QSize(22, 22));
    }
}

void TstLessonWindow::teardownWhilePlaying()
{
    auto dlg = std::make_unique<QVideDlg>();
    dlg->setObjectName(QStringLiteral("videoform"));
    zorv::HomeWidget *home = ctx()->getHomeWidget();
    // The home window points at this dialog; destroying the dialog must clear that pointer and the
    // opening flag.
    home->m_lessonWindow = dlg.get();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QPointer<QWidget> frame = dlg->videoForm()->frame();
    auto *slider = frame->findChild<QSlider *>(QStringLiteral("seekControl"));
    // Waits until the clip has played to 1000 on the seek slider before deleting, so teardown
    // happens mid-playback.
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 1000, 2 * kWaitMs);
    home->m_lessonOpening = true;
    // Deletion is synchronous: the frame is gone immediately after reset.
    dlg.reset();
    QVERIFY(!frame);
    QVERIFY(!home->m_lessonWindow);
    QVERIFY(!home->m_lessonOpening);
    // What the deletion queued has run and found nothing freed.
    QVERIFY(kavolo::test::flushPostedEvents());
}

void TstLessonWindow::goBackFromFrameSlot()
{
    // The home window's go-back (the lesson view's DeletePlayer, hiding and
    // then deleting the lesson window) is reached from inside the frame's
    // handleGoBack.
    const QPointer<QVideDlg> dlg = new QVideDlg;
    zorv::HomeWidget *home = ctx()->getHomeWidget();
    // The home window's pointer must be cleared once the dialog deletes itself.
    home->m_lessonWindow = dlg.data();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.data()));
    QPointer<QWidget> frame = dlg->videoForm()->frame();
    auto *slider = frame->findChild<QSlider *>(QStringLiteral("seekControl"));
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 1000, 2 * kWaitMs);

    // The click clears the frame and hides the dialog and the title at once; the frame and then
    // the dialog are destroyed later, hence the QTRY waits.
    dlg->titleBar()->findChild<QPushButton *>(QStringLiteral("gobackBtn"))->click();
    QVERIFY(!dlg->videoForm()->frame());
    QVERIFY(dlg->isHidden());
    QVERIFY(dlg->titleBar()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg, kWaitMs);
    QVERIFY(!home->m_lessonWindow);
}

void TstLessonWindow::screenshotOverClip()
{
    setLesson(2);
    QVideDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.handleSetTitleText(QStringLiteral("第9课 分数的加减"));
    auto *slider = dlg.videoForm()->frame()->findChild<QSlider *>(QStringLiteral("seekControl"));
    // Waits until 2000 on the slider, so the grab shows a frame of the playing clip.
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 2000, 2 * kWaitMs);
    // The clip plays; the updates it queued are painted before the grab.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(&dlg, QStringLiteral("lessonwindow_recorded")));
    const QImage shot(QDir(kavolo::test::artifactsDir()).filePath(QStringLiteral("lessonwindow_recorded.png")));
    // The saved image has the dialog's size, 1280x760.
    QCOMPARE(shot.size(), QSize(1280, 760));
}

int main(int argc, char *argv[])
{
    // The recorded frame's lesson list is a WebEngine view, which shares GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The attribute above is set before the application object is built.
    QApplication app(argc, argv);
    // Runs TstLessonWindow through the shared page-view test runner with the command-line
    // arguments.
    return kavolo::test::execPageViewTest<TstLessonWindow>(argc, argv);
}

#include "tst_lessonwindow.moc"
