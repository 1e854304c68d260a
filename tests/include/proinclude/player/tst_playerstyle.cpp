// Style sheets of the player control bars: the ordinary and the primary-class
// look, images from the theme folder or the built-in resources, and the
// volume slider by window state.

#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/playerstyle.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace Style = zorv::PlayerStyle;

// The style functions read two globals: teach_type on the server context's lesson info and
// m_screenState. init resets both before each test, and cleanup deletes the theme images a test
// may have written.
class TstPlayerStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playButton_data();
    void playButton();
    void primaryLookNeedsExactKind_data();
    void primaryLookNeedsExactKind();
    void audioAndFullScreenButtons_data();
    void audioAndFullScreenButtons();
    void rateButtons();
    void smallWidgets();
    void volumeSlider_data();
    void volumeSlider();
    void popups_data();
    void popups();
    void themeFolderImages();

private:
    // Only the exact string "2" selects the primary-class look. Every other value, including
    // empty, "2 " and "02", gives the ordinary look.
    void setKind(const QString &teachType)
    {
        zorv::ServerContext::instance()->m_lessonInfo->teach_type = teachType;
    }
};

namespace {

// The resource prefix for pictures that the theme folder does not supply.
const QString kBuiltIn = QStringLiteral(":/icon/playres/");

// The play and full-screen buttons' sheet as the frames have always used it.
const QString kPlaySheet = QStringLiteral(
    "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%2px;\t\t\t\t\tmin-width:%2px;\t\t\t\t\t"
    "min-height:%2px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tborder-image: url(%3);}"
    "\t\t\t\t\tQPushButton#%1:hover{\t\t\t\t\tborder-image: url(%4);}");

// For example, builtIn("pause") gives ":/icon/playres/pause.png".
QString builtIn(const QString &name)
{
    return kBuiltIn + name + QStringLiteral(".png");
}

} // namespace

// setKind dereferences m_lessonInfo, so the run stops here if it is null rather than crashing in a
// later test.
void TstPlayerStyle::initTestCase()
{
    QVERIFY(zorv::ServerContext::instance()->m_lessonInfo);
}

// Each test starts with the ordinary look and a normal window. Tests that change either value need
// no cleanup of their own.
void TstPlayerStyle::init()
{
    setKind(QString());
    zorv::ServerContext::instance()->m_screenState = zorv::ScreenNormal;
}

// These are the two files themeFolderImages writes. Removing them after every test keeps the
// built-in resource paths in the other tests. Removing a missing file just fails quietly.
void TstPlayerStyle::cleanup()
{
    const QString dir = zorv::QThemePath::instance()->themeDir();
    QFile::remove(dir + QStringLiteral("pause.png"));
    QFile::remove(dir + QStringLiteral("ctrlbgPri.png"));
}

// Ordinary buttons are 27 px and primary ones are 40 px. Primary adds "Pri" after the whole name,
// giving "pause-haverPri" for the hover image. Refresh never takes the suffix, and an unknown or
// empty state falls back to play.
void TstPlayerStyle::playButton_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("hover");
    QTest::newRow("ordinary pause") << "" << "pause" << 27 << "pause" << "pause-haver";
    QTest::newRow("ordinary play") << "1" << "play" << 27 << "play" << "play-haver";
    QTest::newRow("ordinary refresh") << "" << "refresh" << 27 << "refreshStream" << "refreshStream-haver";
    QTest::newRow("ordinary other state") << "" << "stopped" << 27 << "play" << "play-haver";
    QTest::newRow("primary pause") << "2" << "pause" << 40 << "pausePri" << "pause-haverPri";
    QTest::newRow("primary play") << "2" << "play" << 40 << "playPri" << "play-haverPri";
    QTest::newRow("primary refresh has no suffix") << "2" << "refresh" << 40 << "refreshStream"
                                                   << "refreshStream-haver";
    QTest::newRow("primary empty state") << "2" << "" << 40 << "playPri" << "play-haverPri";
}

void TstPlayerStyle::playButton()
{
    QFETCH(QString, teachType);
    QFETCH(QString, state);
    QFETCH(int, size);
    QFETCH(QString, normal);
    QFETCH(QString, hover);
    setKind(teachType);
    // In kPlaySheet, %1 is the object name, %2 the size (used four times), and %3 and %4 the
    // normal and hover images. The last two are filled together by the two-argument arg.
    QCOMPARE(Style::playButton(QStringLiteral("firstBtn"), state),
             kPlaySheet.arg(QStringLiteral("firstBtn")).arg(size).arg(builtIn(normal), builtIn(hover)));
}

// The primary check compares the exact string, with no trimming and no number parse.
void TstPlayerStyle::primaryLookNeedsExactKind_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("primary");
    QTest::newRow("2") << "2" << true;
    QTest::newRow("2 with a space") << "2 " << false;
    QTest::newRow("02") << "02" << false;
    QTest::newRow("1") << "1" << false;
}

void TstPlayerStyle::primaryLookNeedsExactKind()
{
    QFETCH(QString, teachType);
    QFETCH(bool, primary);
    setKind(teachType);
    const QString sheet = Style::playButton(QStringLiteral("firstBtn"), QStringLiteral("pause"));
    // Three separate markers are checked: the 40 px size, the Pri image and the 12 px rounded rate
    // menu. All three must follow the same rule.
    QCOMPARE(sheet.contains(QStringLiteral("max-width:40px;")), primary);
    QCOMPARE(sheet.contains(builtIn(QStringLiteral("pausePri"))), primary);
    QCOMPARE(Style::rateMenuButton(QStringLiteral("streamControlBtn")).contains(QStringLiteral("border-radius:12px;")),
             primary);
}

// A volume of 0 or below (including -5) shows silence, and any positive volume shows audio. Only
// the state "full" shows the close picture; any other string shows fullScreen. Ordinary audio is
// 37 px and ordinary full screen 27 px, while primary uses 40 px for both.
void TstPlayerStyle::audioAndFullScreenButtons_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("fullState");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("audioHover");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("fullHover");
    QTest::addColumn<int>("audioSize");
    QTest::addColumn<int>("fullSize");
    QTest::newRow("ordinary, silent, full") << "" << 0 << "full" << "silence" << "silence-haver"
                                            << "closefullScreen" << "closefullScreen-haver" << 37 << 27;
    QTest::newRow("ordinary, sounding, not full") << "" << 1 << "NotFull" << "audio" << "audio_hover"
                                                  << "fullScreen" << "fullScreen-haver" << 37 << 27;
    QTest::newRow("ordinary, below zero") << "" << -5 << "other" << "silence" << "silence-haver"
                                          << "fullScreen" << "fullScreen-haver" << 37 << 27;
    QTest::newRow("primary, silent, full") << "2" << 0 << "full" << "silencePri" << "silence-haverPri"
                                           << "closefullScreenPri" << "closefullScreen-haverPri" << 40 << 40;
    QTest::newRow("primary, sounding, not full") << "2" << 100 << "NotFull" << "audioPri" << "audio_hoverPri"
                                                 << "fullScreenPri" << "fullScreen-haverPri" << 40 << 40;
}

void TstPlayerStyle::audioAndFullScreenButtons()
{
    QFETCH(QString, teachType);
    QFETCH(int, volume);
    QFETCH(QString, fullState);
    QFETCH(QString, audio);
    QFETCH(QString, audioHover);
    QFETCH(QString, full);
    QFETCH(QString, fullHover);
    QFETCH(int, audioSize);
    QFETCH(int, fullSize);
    setKind(teachType);

    // The audio button sets background-image, whereas the full-screen sheet below sets
    // border-image plus border:2px.
    const QString audioSheet = QStringLiteral(
        "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%2px;\t\t\t\t\tmin-width:%2px;\t\t\t\t\t"
        "min-height:%2px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tbackground-image: url(%3);}"
        "\t\t\t\t\tQPushButton#%1:hover{\t\t\t\t\tbackground-image: url(%4);}");
    QCOMPARE(Style::audioButton(QStringLiteral("audioBtn"), volume),
             audioSheet.arg(QStringLiteral("audioBtn")).arg(audioSize).arg(builtIn(audio), builtIn(audioHover)));

    const QString fullSheet = QStringLiteral(
        "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%2px;\t\t\t\t\tmin-width:%2px;\t\t\t\t\t"
        "min-height:%2px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tborder-image: url(%3);border:2px;}"
        "\t\t\t\t\tQPushButton#%1:hover{\t\t\t\t\tborder-image: url(%4);}");
    QCOMPARE(Style::fullScreenButton(QStringLiteral("BtnFullScreen"), fullState),
             fullSheet.arg(QStringLiteral("BtnFullScreen")).arg(fullSize).arg(builtIn(full), builtIn(fullHover)));
}

void TstPlayerStyle::rateButtons()
{
    // The ordinary menu button is a fixed string. Its width and height pairs are interleaved, not
    // grouped as in the primary sheet.
    const QString ordinaryMenu = Style::rateMenuButton(QStringLiteral("streamControlBtn"));
    QCOMPARE(ordinaryMenu,
             QStringLiteral("QPushButton#streamControlBtn{max-width:46px;\t\t\t\t\t\t\tmin-width:42px;max-height:46px;"
                            "\t\t\t\t\t\t\tmin-height:42px;font-size:11px;\t\t\t\t\t\t\tfont-family:微软雅黑;"
                            "\t\t\t\t\t\t\tline-height:22px;background-color: transparent;\t\t\t\t\t\t\t"
                            "color:rgba(192,196,204,1);\t\t\t\t\t\t\topacity:1;}\t\t\t\t\t\t\t"
                            "QPushButton#streamControlBtn:hover\t\t\t\t\t\t\t{color:rgba(16,249,193,1);}"));
    // The order check requires max-width, then min-width together with max-height, then
    // min-height, as the sheet writes them.
    const int maxWidth = ordinaryMenu.indexOf(QStringLiteral("max-width:46px;"));
    const int minWidthMaxHeight = ordinaryMenu.indexOf(QStringLiteral("min-width:42px;max-height:46px;"));
    const int minHeight = ordinaryMenu.indexOf(QStringLiteral("min-height:42px;"));
    QVERIFY(maxWidth >= 0 && maxWidth < minWidthMaxHeight && minWidthMaxHeight < minHeight);

    // Both kinds share this option template. %2 is the height (30 ordinary, 20 primary), %3 the
    // font size (11 or 14), %4 the colour for selected or unselected, and %5 the hover colour,
    // which is always the accent.
    const QString option = QStringLiteral(
        "QPushButton#%1{max-width:40px;min-width:40px;max-height:%2px;\t\t\t\t\tmin-height:%2px;"
        "background-color: transparent;font-size:%3px;\t\t\t\t\tfont-family:微软雅黑;line-height:22px;"
        "color:%4;\t\t\t\t\topacity : 1; }QPushButton#%1:hover{color:%5;}");
    // A selected ordinary option uses the cyan accent for both normal and hover. An unselected one
    // is white until hovered.
    QCOMPARE(Style::rateOptionButton(QStringLiteral("hdBtn"), true),
             option.arg(QStringLiteral("hdBtn")).arg(30).arg(11).arg(QStringLiteral("rgba(16,249,193,1)"),
                                                                     QStringLiteral("rgba(16,249,193,1)")));
    QCOMPARE(Style::rateOptionButton(QStringLiteral("sdBtn"), false),
             option.arg(QStringLiteral("sdBtn")).arg(30).arg(11).arg(QStringLiteral("rgba(255,255,255,1)"),
                                                                     QStringLiteral("rgba(16,249,193,1)")));

    // The kind switches in the middle of the test; init restores ordinary before the next one.
    setKind(QStringLiteral("2"));
    QCOMPARE(Style::rateMenuButton(QStringLiteral("streamControlBtn")),
             QStringLiteral("QPushButton#streamControlBtn{max-width:48px;max-height:24px;\t\t\t\t\t\t\t"
                            "min-width:48px;min-height:24px;\t\t\t\t\t\t\tfont-size:11px;\t\t\t\t\t\t\t"
                            "font-family:微软雅黑;\t\t\t\t\t\t\tline-height:22px;background-color: "
                            "rgba(173,175,180,0.11);\t\t\t\t\t\t\tcolor:rgba(144,147,153,1);\t\t\t\t\t\t\t"
                            "opacity:1;border-radius:12px;}\t\t\t\t\t\t\tQPushButton#streamControlBtn:hover"
                            "\t\t\t\t\t\t\t{background-color: rgba(255,149,0,0.11);color:rgba(255,149,0,1);}"));
    // The primary options use orange as the accent, and grey for an unselected option.
    QCOMPARE(Style::rateOptionButton(QStringLiteral("srcBtn"), true),
             option.arg(QStringLiteral("srcBtn")).arg(20).arg(14).arg(QStringLiteral("rgba(255,149,0,1)"),
                                                                      QStringLiteral("rgba(255,149,0,1)")));
    QCOMPARE(Style::rateOptionButton(QStringLiteral("ldBtn"), false),
             option.arg(QStringLiteral("ldBtn")).arg(20).arg(14).arg(QStringLiteral("rgba(144,147,153,1)"),
                                                                     QStringLiteral("rgba(255,149,0,1)")));
}

// Both of these sheets are the same for either kind. The spacer sizes carry no px unit.
void TstPlayerStyle::smallWidgets()
{
    const QString transparent =
        QStringLiteral("QPushButton#streamControl_2{max-width:27px;\t\t\t\t\tmax-height:27px;\t\t\t\t\t"
                       "min-width:27px;\t\t\t\t\tmin-height:27px;\t\t\t\t\tbackground-color: transparent;}");
    QCOMPARE(Style::spacerWidget(QStringLiteral("widget_18")), QStringLiteral("QWidget#widget_18{max-width:23;min-width:23}"));
    QCOMPARE(Style::transparentButton(QStringLiteral("streamControl_2")), transparent);
    setKind(QStringLiteral("2"));
    QCOMPARE(Style::spacerWidget(QStringLiteral("widget_14")), QStringLiteral("QWidget#widget_14{max-width:23;min-width:23}"));
    QCOMPARE(Style::transparentButton(QStringLiteral("streamControl_2")), transparent);
}

// Screen states 1 and 2 give the same taller 94 px slider. State 3 gives no sheet at all.
void TstPlayerStyle::volumeSlider_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<int>("screenState");
    QTest::addColumn<QString>("grooveColours"); // empty: no sheet at all
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QString>("groove");
    QTest::addColumn<QString>("handle");

    const QString cyan = QStringLiteral("border-color:rgb(255,255,255);\t\t\t\t\t\t\t\tbackground:rgba(16,249,193,1);");
    const QString orange = QStringLiteral("border-color:rgb(255,255,255);\t\t\t\t\t\t\t\tbackground:rgba(255,149,0,1);");
    // In full screen or covering the screen, primary keeps the orange fill but uses a light grey
    // border instead of white.
    const QString grey = QStringLiteral("border-color:rgb(238,238,238);\t\t\t\t\t\t\t\tbackground:rgba(255,149,0,1);");
    // The handle margins differ by kind: ordinary is -13 by -10, primary is -8 by 0.
    const QString cyanHandle = QStringLiteral("\t\t\t\t\t\t\t\t\tborder-radius: 5px;margin-left: -13px;margin-right: -13px;margin-top: -10px;margin-bottom: -10px;");
    const QString orangeHandle = QStringLiteral("\t\t\t\t\t\t\t\t\tborder-radius: 5px;margin-left: -8px;margin-right: -8px;margin-top: 0px;margin-bottom: 0px;");
    QTest::newRow("normal, ordinary") << "" << 0 << cyan << "min-width:30px;max-width:30px;min-height:80px;max-height:80px;"
                                      << "width: 4px;" << "height:30px;" + cyanHandle;
    // The normal primary slider mixes min-height 94 with max-height 80, whereas the full-screen
    // rows use 94 for both.
    QTest::newRow("normal, primary") << "2" << 0 << orange << "min-width:30px;max-width:30px;min-height:94px;max-height:80px;"
                                     << "width: 6px;" << "height:22px;" + orangeHandle;
    QTest::newRow("full screen, ordinary") << "" << 1 << cyan << "min-width:30px;max-width:30px;min-height:94px;max-height:94px;"
                                           << "width: 6px;" << "height:22px;" + cyanHandle;
    QTest::newRow("covering the screen, ordinary") << "" << 2 << cyan
                                                   << "min-width:30px;max-width:30px;min-height:94px;max-height:94px;"
                                                   << "width: 6px;" << "height:22px;" + cyanHandle;
    QTest::newRow("full screen, primary") << "2" << 1 << grey << "min-width:30px;max-width:30px;min-height:94px;max-height:94px;"
                                          << "width: 6px;" << "height:22px;" + orangeHandle;
    QTest::newRow("covering the screen, primary") << "2" << 2 << grey
                                                  << "min-width:30px;max-width:30px;min-height:94px;max-height:94px;"
                                                  << "width: 6px;" << "height:22px;" + orangeHandle;
    QTest::newRow("minimised") << "" << 3 << "" << "" << "" << "";
    QTest::newRow("minimised, primary") << "2" << 3 << "" << "" << "" << "";
}

void TstPlayerStyle::volumeSlider()
{
    QFETCH(QString, teachType);
    QFETCH(int, screenState);
    QFETCH(QString, grooveColours);
    QFETCH(QString, sizes);
    QFETCH(QString, groove);
    QFETCH(QString, handle);
    setKind(teachType);
    // This is set after setKind and overrides the ScreenNormal that init chose.
    zorv::ServerContext::instance()->m_screenState = screenState;

    const QString sheet = Style::volumeSlider(QStringLiteral("volumSlider"));
    // Rows with empty strings expect an empty sheet, and the remaining checks would not apply.
    if (grooveColours.isEmpty()) {
        QCOMPARE(sheet, QString());
        return;
    }
    QVERIFY(sheet.startsWith(QStringLiteral("QSlider#volumSlider{") + sizes));
    QVERIFY(sheet.contains(QStringLiteral("QSlider#volumSlider::groove:vertical {")));
    QVERIFY(sheet.contains(QStringLiteral("QSlider#volumSlider::handle:vertical \t")));
    QVERIFY(sheet.contains(grooveColours));
    QVERIFY(sheet.contains(groove + QStringLiteral("\t\t\t\t\t\t\t\tborder-radius: 2px;}")));
    QVERIFY(sheet.contains(handle));
    // The handle image is volumPri for primary and volum otherwise.
    const QString image = builtIn(teachType == QLatin1String("2") ? QStringLiteral("volumPri") : QStringLiteral("volum"));
    QVERIFY(sheet.contains(QStringLiteral("border-image: url(") + image + QStringLiteral(");}")));
    // The sub-page has the groove's width and radius.
    const QString subPage = sheet.mid(sheet.indexOf(QStringLiteral("QSlider::sub-page:vertical")));
    QVERIFY(subPage.contains(groove + QStringLiteral("\t\t\t\t\t\t\t\tborder-radius: 2px;\t")));
    QVERIFY(subPage.contains(teachType == QLatin1String("2") ? QStringLiteral("background: rgb(238,238,238);")
                                                            : QStringLiteral("background: rgb(255,255,255);")));
}

// Ordinary popups are 48 wide for rate, 37 for volume and 108 high. Primary popups are 78 wide for
// both and 155 high.
void TstPlayerStyle::popups_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<int>("rateWidth");
    QTest::addColumn<int>("volumeWidth");
    QTest::addColumn<int>("height");
    QTest::newRow("ordinary") << "" << 48 << 37 << 108;
    QTest::newRow("primary") << "2" << 78 << 78 << 155;
}

void TstPlayerStyle::popups()
{
    QFETCH(QString, teachType);
    QFETCH(int, rateWidth);
    QFETCH(int, volumeWidth);
    QFETCH(int, height);
    setKind(teachType);
    const bool primary = teachType == QLatin1String("2");
    // The primary panel uses the ctrlbgPri resource image in place of the translucent black
    // background.
    const QString panel = primary
        ? QStringLiteral("#%1{min-width:%2px;\t\t\t\t\tmax-width:%2px;\t\t\t\t\tmin-height:%3px;\t\t\t\t\t"
                         "max-height:%3px;\t\t\t\t\topacity:1;\t\t\t\t\tborder-radius:4px;\t\t\t\t\t"
                         "border-image: url(:/icon/playres/ctrlbgPri.png);}")
        : QStringLiteral("#%1{min-width:%2px;\t\t\t\t\tmax-width:%2px;\t\t\t\t\tmin-height:%3px;\t\t\t\t\t"
                         "max-height:%3px;\t\t\t\t\tbackground:rgba(0,0,0,0.8);\t\t\t\t\topacity:1;"
                         "\t\t\t\t\tborder-radius:4px;}");
    // The container's min-height is fixed at 200 for both kinds. Only its width follows the popup.
    const QString container = QStringLiteral("#%1{max-width:%2px;\t\tmin-width:%2px;\t\tmin-height:200px; }");

    QString panelSheet;
    QString containerSheet;
    // ratePopup fills both out-parameters: the panel sheet for the first name and the container
    // sheet for the second, with the same width.
    Style::ratePopup(panelSheet, QStringLiteral("widRate"), QStringLiteral("streamControl"), containerSheet);
    QCOMPARE(panelSheet, panel.arg(QStringLiteral("widRate")).arg(rateWidth).arg(height));
    QCOMPARE(containerSheet, container.arg(QStringLiteral("streamControl")).arg(rateWidth));

    Style::volumePopup(panelSheet, QStringLiteral("widVolum"), QStringLiteral("audioSlider"), containerSheet);
    QCOMPARE(panelSheet, panel.arg(QStringLiteral("widVolum")).arg(volumeWidth).arg(height));
    QCOMPARE(containerSheet, container.arg(QStringLiteral("audioSlider")).arg(volumeWidth));

    // popupPanel takes the size as parameters, and 120 by 60 comes out unchanged in both sheets.
    int width = 120;
    int panelHeight = 60;
    Style::popupPanel(width, panelHeight, panelSheet, QStringLiteral("widRate"), QStringLiteral("streamControl"),
                      containerSheet);
    QCOMPARE(panelSheet, panel.arg(QStringLiteral("widRate")).arg(120).arg(60));
    QCOMPARE(containerSheet, container.arg(QStringLiteral("streamControl")).arg(120));
}

void TstPlayerStyle::themeFolderImages()
{
    const QString dir = zorv::QThemePath::instance()->themeDir();
    // Theme pictures are found by file name in the theme folder, so writing any bytes there is
    // enough to make the sheet choose it.
    QVERIFY(kavolo::test::writeFile(dir + QStringLiteral("pause.png"), QByteArray("png")));
    QVERIFY(kavolo::test::writeFile(dir + QStringLiteral("ctrlbgPri.png"), QByteArray("png")));

    // pause.png now exists in the theme, so the normal image comes from the theme folder.
    const QString sheet = Style::playButton(QStringLiteral("firstBtn"), QStringLiteral("pause"));
    QVERIFY(sheet.contains(QStringLiteral("border-image: url(") + dir + QStringLiteral("pause.png);")));
    // The hover picture is missing from the theme: it comes from the resources.
    QVERIFY(sheet.contains(QStringLiteral("border-image: url(:/icon/playres/pause-haver.png);")));

    setKind(QStringLiteral("2"));
    QString panelSheet;
    QString containerSheet;
    // The primary panel background stays the resource image even though ctrlbgPri.png now exists
    // in the theme folder. The panel's picture is not looked up there.
    Style::volumePopup(panelSheet, QStringLiteral("widVolum"), QStringLiteral("audioSlider"), containerSheet);
    QVERIFY(panelSheet.contains(QStringLiteral("border-image: url(:/icon/playres/ctrlbgPri.png);")));
    QVERIFY(!panelSheet.contains(dir));
}

// QTEST_MAIN builds the application object for the widget-based style tests and runs every private
// slot in order.
QTEST_MAIN(TstPlayerStyle)
#include "tst_playerstyle.moc"
