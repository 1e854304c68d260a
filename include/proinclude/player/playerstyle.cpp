/*
 * Builds Qt style sheets for the player's controls as strings and returns them, or writes them to
 * out parameters, for the caller to apply. Each function fills a template with the widget's object
 * name, fixed pixel sizes and theme image paths. Every function except transparentButton and
 * spacerWidget asks primaryLook on each call. A lesson with teach_type "2" gets larger sizes, the
 * orange accent and the "Pri" images; any other lesson gets the standard sizes and the cyan
 * accent. Nothing is cached, so sheets must be rebuilt once the lesson or screen state changes.
 */
#include "include/proinclude/player/playerstyle.h"

#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"

namespace zorv::PlayerStyle {

namespace {

const QString kFontFamily = QStringLiteral("微软雅黑");

bool primaryLook()
{
    const QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    // With no lesson info, the standard look is used.
    return lesson && lesson->teach_type == QLatin1String("2");
}

QString imagePath(const QString &name)
{
    // The theme decides the folder; only the base name and the png extension are passed in.
    return QThemePath::instance()->resourcePath(name, QStringLiteral("png"));
}

// Primary-class images carry the suffix "Pri".
QString lookImage(const QString &name, bool primary)
{
    // For example, "pause" becomes "pausePri" in the primary look.
    return imagePath(primary ? name + QStringLiteral("Pri") : name);
}

QString imageButton(const QString &sheet, const QString &name, int size, const QString &normal,
                    const QString &hover)
{
    // Each arg fills the lowest-numbered placeholder left: %1 name, %2 to %5 the size, %6 normal
    // image, %7 name, %8 hover image.
    return sheet.arg(name).arg(size).arg(size).arg(size).arg(size).arg(normal).arg(name).arg(hover);
}

// border-image stretches the picture to the square button.
const char kBorderImageButton[] =
    "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%3px;\t\t\t\t\tmin-width:%4px;\t\t\t\t\t"
    "min-height:%5px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tborder-image: url(%6);}"
    "\t\t\t\t\tQPushButton#%7:hover{\t\t\t\t\tborder-image: url(%8);}";

// background-image draws the picture at its own size, unstretched, inside the square.
const char kBackgroundImageButton[] =
    "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%3px;\t\t\t\t\tmin-width:%4px;\t\t\t\t\t"
    "min-height:%5px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tbackground-image: url(%6);}"
    "\t\t\t\t\tQPushButton#%7:hover{\t\t\t\t\tbackground-image: url(%8);}";

// The same as the border-image sheet with a 2px border added.
const char kFullScreenButton[] =
    "QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%3px;\t\t\t\t\tmin-width:%4px;\t\t\t\t\t"
    "min-height:%5px;\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tborder-image: url(%6);"
    "border:2px;}\t\t\t\t\tQPushButton#%7:hover{\t\t\t\t\tborder-image: url(%8);}";

// The three volume slider sheets differ only in the groove colours and the
// handle margins.
const char kSliderOrange[] =
    "QSlider#%1{min-width:%2px;max-width:%3px;min-height:%4px;max-height:%5px;\t\t\t\t\t\t\t\t"
    "background:transparent;\t\t\t\t\t\t\t\t}\t\t\t\t\t\t\t\t"
    "QSlider#%6::groove:vertical {\t\t\t\t\t\t\t\tborder: 0px solid #4A708B;\t\t\t\t\t\t\t\t"
    "border-color:rgb(255,255,255);\t\t\t\t\t\t\t\tbackground:rgba(255,149,0,1);\t\t\t\t\t\t\t\t"
    "width: %7px;\t\t\t\t\t\t\t\tborder-radius: %8px;}\t\t\t\t\t\t\t\t"
    "QSlider#%9::handle:vertical \t\t\t\t\t\t\t\t{\t\t\t\t\t\t\t\t\theight:%10px;\t\t\t\t\t\t\t\t\t"
    "border-radius: 5px;margin-left: -8px;margin-right: -8px;margin-top: 0px;margin-bottom: 0px;"
    "\t\t\t\t\t\t\t\tborder-image: url(%11);}\t\t\t\t\t\t\t\t"
    "QSlider::sub-page:vertical {\t\t\t\t\t\t\t\tbackground: rgb(238,238,238);\t\t\t\t\t\t\t\t"
    "border: 0px solid #4A708B;\t\t\t\t\t\t\t\twidth: %12px;\t\t\t\t\t\t\t\t"
    "border-radius: %13px;\t\t\t\t\t\t\t\tborder-color:transparent;\t\t\t\t\t\t\t\t}";

// The same slots as kSliderOrange, with a grey groove border colour; used by the primary look in
// full and maximised states.
const char kSliderOrangeGrey[] =
    "QSlider#%1{min-width:%2px;max-width:%3px;min-height:%4px;max-height:%5px;\t\t\t\t\t\t\t\t"
    "background:transparent;\t\t\t\t\t\t\t\t}\t\t\t\t\t\t\t\t"
    "QSlider#%6::groove:vertical {\t\t\t\t\t\t\t\tborder: 0px solid #4A708B;\t\t\t\t\t\t\t\t"
    "border-color:rgb(238,238,238);\t\t\t\t\t\t\t\tbackground:rgba(255,149,0,1);\t\t\t\t\t\t\t\t"
    "width: %7px;\t\t\t\t\t\t\t\tborder-radius: %8px;}\t\t\t\t\t\t\t\t"
    "QSlider#%9::handle:vertical \t\t\t\t\t\t\t\t{\t\t\t\t\t\t\t\t\theight:%10px;\t\t\t\t\t\t\t\t\t"
    "border-radius: 5px;margin-left: -8px;margin-right: -8px;margin-top: 0px;margin-bottom: 0px;"
    "\t\t\t\t\t\t\t\tborder-image: url(%11);}\t\t\t\t\t\t\t\t"
    "QSlider::sub-page:vertical {\t\t\t\t\t\t\t\tbackground: rgb(238,238,238);\t\t\t\t\t\t\t\t"
    "border: 0px solid #4A708B;\t\t\t\t\t\t\t\twidth: %12px;\t\t\t\t\t\t\t\t"
    "border-radius: %13px;\t\t\t\t\t\t\t\tborder-color:transparent;\t\t\t\t\t\t\t\t}";

// A cyan groove, a white sub-page and wider negative handle margins than the orange sheets. In all
// three sheets the sub-page rule has no object name, so it applies to every slider under the
// widget that takes the sheet.
const char kSliderCyan[] =
    "QSlider#%1{min-width:%2px;max-width:%3px;min-height:%4px;max-height:%5px;\t\t\t\t\t\t\t\t"
    "background:transparent;\t\t\t\t\t\t\t\t}\t\t\t\t\t\t\t\t"
    "QSlider#%6::groove:vertical {\t\t\t\t\t\t\t\tborder: 0px solid #4A708B;\t\t\t\t\t\t\t\t"
    "border-color:rgb(255,255,255);\t\t\t\t\t\t\t\tbackground:rgba(16,249,193,1);\t\t\t\t\t\t\t\t"
    "width: %7px;\t\t\t\t\t\t\t\tborder-radius: %8px;}\t\t\t\t\t\t\t\t"
    "QSlider#%9::handle:vertical \t\t\t\t\t\t\t\t{\t\t\t\t\t\t\t\t\theight:%10px;\t\t\t\t\t\t\t\t\t"
    "border-radius: 5px;margin-left: -13px;margin-right: -13px;margin-top: -10px;margin-bottom: -10px;"
    "\t\t\t\t\t\t\t\tborder-image: url(%11);}\t\t\t\t\t\t\t\t"
    "QSlider::sub-page:vertical {\t\t\t\t\t\t\t\tbackground: rgb(255,255,255);\t\t\t\t\t\t\t\t"
    "border: 0px solid #4A708B;\t\t\t\t\t\t\t\twidth: %12px;\t\t\t\t\t\t\t\t"
    "border-radius: %13px;\t\t\t\t\t\t\t\tborder-color:transparent;\t\t\t\t\t\t\t\t}";

} // namespace

QString playButton(const QString &name, const QString &state)
{
    const bool primary = primaryLook();
    QString normal;
    QString hover;
    // "refresh" and "pause" are matched exactly; any other state, including empty, shows the play
    // images.
    if (state == QLatin1String("refresh")) {
        // The refresh images are the same in both looks.
        normal = imagePath(QStringLiteral("refreshStream"));
        hover = imagePath(QStringLiteral("refreshStream-haver"));
    } else if (state == QLatin1String("pause")) {
        normal = lookImage(QStringLiteral("pause"), primary);
        hover = lookImage(QStringLiteral("pause-haver"), primary);
    } else {
        normal = lookImage(QStringLiteral("play"), primary);
        hover = lookImage(QStringLiteral("play-haver"), primary);
    }
    // A 40px square in the primary look, 27px otherwise.
    return imageButton(QString::fromLatin1(kBorderImageButton), name, primary ? 40 : 27, normal, hover);
}

QString audioButton(const QString &name, int volume)
{
    const bool primary = primaryLook();
    // Zero or a negative volume shows the silence images.
    const bool sounding = volume > 0;
    const QString normal = lookImage(sounding ? QStringLiteral("audio") : QStringLiteral("silence"), primary);
    const QString hover =
        lookImage(sounding ? QStringLiteral("audio_hover") : QStringLiteral("silence-haver"), primary);
    // A 40px square in the primary look, 37px otherwise.
    return imageButton(QString::fromLatin1(kBackgroundImageButton), name, primary ? 40 : 37, normal, hover);
}

QString fullScreenButton(const QString &name, const QString &state)
{
    const bool primary = primaryLook();
    // Only the exact state "full" shows the close-full-screen images.
    const bool full = state == QLatin1String("full");
    const QString normal =
        lookImage(full ? QStringLiteral("closefullScreen") : QStringLiteral("fullScreen"), primary);
    const QString hover =
        lookImage(full ? QStringLiteral("closefullScreen-haver") : QStringLiteral("fullScreen-haver"), primary);
    return imageButton(QString::fromLatin1(kFullScreenButton), name, primary ? 40 : 27, normal, hover);
}

QString rateMenuButton(const QString &name)
{
    constexpr int kFontSizePx = 11;
    if (primaryLook()) {
        constexpr int kWidth = 48;
        // 48×24 with a border radius of 24 / 2 = 12, half the height.
        constexpr int kHeight = 24;
        return QStringLiteral("QPushButton#%1{max-width:%2px;max-height:%3px;\t\t\t\t\t\t\t"
                              "min-width:%4px;min-height:%5px;\t\t\t\t\t\t\tfont-size:%6px;\t\t\t\t\t\t\t"
                              "font-family:%7;\t\t\t\t\t\t\tline-height:22px;background-color: "
                              "rgba(173,175,180,0.11);\t\t\t\t\t\t\tcolor:rgba(144,147,153,1);\t\t\t\t\t\t\t"
                              "opacity:1;border-radius:%8px;}\t\t\t\t\t\t\tQPushButton#%9:hover\t\t\t\t\t\t\t"
                              "{background-color: rgba(255,149,0,0.11);color:%10;}")
            .arg(name)
            .arg(kWidth)
            .arg(kHeight)
            .arg(kWidth)
            .arg(kHeight)
            .arg(kFontSizePx)
            .arg(kFontFamily)
            .arg(QString::number(kHeight / 2))
            .arg(name)
            .arg(QStringLiteral("rgba(255,149,0,1)"));
    }
    // This sheet lists min-width before max-height, so the sizes land as
    // max-width 46, min-width 42, max-height 46, min-height 42.
    constexpr int kWidth = 46;
    constexpr int kHeight = 42;
    return QStringLiteral("QPushButton#%1{max-width:%2px;\t\t\t\t\t\t\tmin-width:%3px;max-height:%4px;"
                          "\t\t\t\t\t\t\tmin-height:%5px;font-size:%6px;\t\t\t\t\t\t\tfont-family:%7;"
                          "\t\t\t\t\t\t\tline-height:22px;background-color: transparent;\t\t\t\t\t\t\t"
                          "color:rgba(192,196,204,1);\t\t\t\t\t\t\topacity:1;}\t\t\t\t\t\t\t"
                          "QPushButton#%8:hover\t\t\t\t\t\t\t{color:%9;}")
        .arg(name)
        .arg(kWidth)
        .arg(kHeight)
        .arg(kWidth)
        .arg(kHeight)
        .arg(kFontSizePx)
        .arg(kFontFamily)
        .arg(name)
        .arg(QStringLiteral("rgba(16,249,193,1)"));
}

QString rateOptionButton(const QString &name, const bool &selected)
{
    const bool primary = primaryLook();
    // Width is 40 in both looks. The primary look uses height 20 with a 14px font; the standard
    // look uses height 30 with an 11px font.
    const int height = primary ? 20 : 30;
    const int fontSize = primary ? 14 : 11;
    const QString accent = primary ? QStringLiteral("rgba(255,149,0,1)") : QStringLiteral("rgba(16,249,193,1)");
    const QString plain = primary ? QStringLiteral("rgba(144,147,153,1)") : QStringLiteral("rgba(255,255,255,1)");
    // The name is joined in before the placeholders are filled.
    const QString sheet = QStringLiteral("QPushButton#") + name
        + QStringLiteral("{max-width:%1px;min-width:%2px;max-height:%3px;\t\t\t\t\tmin-height:%4px;"
                         "background-color: transparent;font-size:%5px;\t\t\t\t\tfont-family:微软雅黑;"
                         "line-height:22px;color:%6;\t\t\t\t\topacity : 1; }QPushButton#")
        + name + QStringLiteral(":hover{color:%7;}");
    // A selected option shows the accent colour and an unselected one the plain colour; hover
    // always shows the accent.
    return sheet.arg(40).arg(40).arg(height).arg(height).arg(fontSize).arg(selected ? accent : plain).arg(accent);
}

QString volumeSlider(const QString &name)
{
    const bool primary = primaryLook();
    // The screen state picks the heights and the sheet; only the three states tested below give a
    // sheet.
    const int state = ServerContext::instance()->m_screenState;
    const char *sheet = nullptr;
    int minHeight = 0;
    int maxHeight = 0;
    // Groove 6 and handle 22 apply in every case except the standard look at normal size, which
    // uses 4 and 30.
    int groove = 6;
    int handle = 22;
    if (state == ScreenNormal) {
        if (primary) {
            // Kept as the sheet has always been filled: a minimum above the
            // maximum, which the style engine settles on its own.
            sheet = kSliderOrange;
            minHeight = 94;
            maxHeight = 80;
        } else {
            sheet = kSliderCyan;
            minHeight = 80;
            maxHeight = 80;
            groove = 4;
            handle = 30;
        }
    } else if (state == ScreenFull || state == ScreenMaximized) {
        sheet = primary ? kSliderOrangeGrey : kSliderCyan;
        minHeight = 94;
        maxHeight = 94;
    } else {
        // Any other screen state gets an empty sheet.
        return QString();
    }
    constexpr int kWidth = 30;
    constexpr int kRadius = 2;
    const QString handleImage = imagePath(primary ? QStringLiteral("volumPri") : QStringLiteral("volum"));
    // Filled in order: name, width 30 twice, the two heights, name, groove width, radius 2, name,
    // handle height, handle image, groove width, radius 2.
    return QString::fromLatin1(sheet)
        .arg(name)
        .arg(kWidth)
        .arg(kWidth)
        .arg(minHeight)
        .arg(maxHeight)
        .arg(name)
        .arg(groove)
        .arg(kRadius)
        .arg(name)
        .arg(handle)
        .arg(handleImage)
        .arg(groove)
        .arg(kRadius);
}

// width and height are only read. The container gets a fixed width and a minimum height of 200.
// The panel gets a fixed width × height and opacity 1, with the resource picture in the primary
// look or 80% black otherwise.
void popupPanel(int &width, int &height, QString &panelSheet, const QString &panelName,
                const QString &containerName, QString &containerSheet)
{
    containerSheet = QLatin1Char('#') + containerName
        + QStringLiteral("{max-width:%1px;\t\tmin-width:%2px;\t\tmin-height:200px; }").arg(width).arg(width);
    // The primary-class panel picture always comes from the compiled-in resources.
    const QString sheet = primaryLook()
        ? QStringLiteral("{min-width:%1px;\t\t\t\t\tmax-width:%2px;\t\t\t\t\tmin-height:%3px;\t\t\t\t\t"
                         "max-height:%4px;\t\t\t\t\topacity:%5;\t\t\t\t\tborder-radius:4px;\t\t\t\t\t"
                         "border-image: url(:/icon/playres/ctrlbgPri.png);}")
        : QStringLiteral("{min-width:%1px;\t\t\t\t\tmax-width:%2px;\t\t\t\t\tmin-height:%3px;\t\t\t\t\t"
                         "max-height:%4px;\t\t\t\t\tbackground:rgba(0,0,0,0.8);\t\t\t\t\topacity:%5;"
                         "\t\t\t\t\tborder-radius:4px;}");
    // For example, width 78 and height 155 give "#" + panelName + "{min-width:78px;
    // max-width:78px; min-height:155px; max-height:155px; opacity:1; ...}".
    panelSheet = QLatin1Char('#') + panelName + sheet.arg(width).arg(width).arg(height).arg(height).arg(1);
}

void ratePopup(QString &panelSheet, const QString &panelName, const QString &containerName,
               QString &containerSheet)
{
    const bool primary = primaryLook();
    // The rate panel is 78×155 in the primary look and 48×108 otherwise.
    int width = primary ? 78 : 48;
    int height = primary ? 155 : 108;
    popupPanel(width, height, panelSheet, panelName, containerName, containerSheet);
}

void volumePopup(QString &panelSheet, const QString &panelName, const QString &containerName,
                 QString &containerSheet)
{
    const bool primary = primaryLook();
    // The volume panel matches the rate panel except in the standard look, where it is 37 wide
    // instead of 48.
    int width = primary ? 78 : 37;
    int height = primary ? 155 : 108;
    popupPanel(width, height, panelSheet, panelName, containerName, containerSheet);
}

QString transparentButton(const QString &name)
{
    // One fixed 27px square with no image, the same in both looks.
    constexpr int kSizePx = 27;
    return QStringLiteral("QPushButton#%1{max-width:%2px;\t\t\t\t\tmax-height:%3px;\t\t\t\t\tmin-width:%4px;"
                          "\t\t\t\t\tmin-height:%5px;\t\t\t\t\tbackground-color: transparent;}")
        .arg(name)
        .arg(kSizePx)
        .arg(kSizePx)
        .arg(kSizePx)
        .arg(kSizePx);
}

QString spacerWidget(const QString &name)
{
    // One fixed width of 23, the same in both looks.
    constexpr int kWidth = 23;
    return QStringLiteral("QWidget#%1{max-width:%2;min-width:%3}").arg(name).arg(kWidth).arg(kWidth);
}

} // namespace zorv::PlayerStyle
