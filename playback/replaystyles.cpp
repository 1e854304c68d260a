/*
 * Builds the Qt style sheets of the replay's teacher-video toggle and its popup entries by filling
 * fixed rule templates with the shared colours, sizes and font and the object name of the button
 * that receives the sheet. Both functions are pure; the caller sets the returned text on the
 * button whose name it passed.
 */
#include "playback/replaystyles.h"

namespace zorv {

namespace {

const QString kSelectedColour = QStringLiteral("rgba(16,249,193,1)");
const QString kNormalColour = QStringLiteral("rgba(255,255,255,1)");
const QString kFontFamily = QStringLiteral("微软雅黑");

constexpr int kOptionWidthPx = 65;
constexpr int kOptionHeightPx = 30;
constexpr int kToggleWidthPx = 69;
constexpr int kToggleHeightPx = 24;
constexpr int kFontSizePx = 11;

} // namespace

// The templates are filled one argument at a time: each .arg() takes the
// lowest marker left, so "%10" stays whole until the last call fills it.
QString rePlayTypeOptionStyle(const QString &objectName, bool selected)
{
    // Only the idle text colour follows `selected`; the hover colour filled into %1 is always the
    // selected green.
    const QString textColour = selected ? kSelectedColour : kNormalColour;
    const QString rules = QStringLiteral(
        ":hover{\t\t\t\t\tcolor:%1;\t\t\t\t\t}\t\t\t\t\tQPushButton#%2{\t\t\t\t\tmax-width:%3px;"
        "\t\t\t\t\tmin-width:%4px;\t\t\t\t\tmax-height:%5px;\t\t\t\t\tmin-height:%6px;"
        "\t\t\t\t\tbackground-color: transparent;\t\t\t\t\tfont-size:%7px;\t\t\t\t\tfont-family:%8;"
        "\t\t\t\t\tline-height:22px;\t\t\t\t\tcolor:%9;\t\t\t\t\topacity:1;\t\t\t\t\t}")
                              .arg(kSelectedColour)
                              .arg(objectName)
                              .arg(kOptionWidthPx)
                              .arg(kOptionWidthPx)
                              .arg(kOptionHeightPx)
                              .arg(kOptionHeightPx)
                              .arg(kFontSizePx)
                              .arg(kFontFamily)
                              .arg(textColour);
    // The template starts with ":hover", so this prefix makes it the hover rule of the same
    // button; objectName "btnMajor" gives
    // "QPushButton#btnMajor:hover{...}QPushButton#btnMajor{...}".
    return QStringLiteral("QPushButton#") + objectName + rules;
}

QString rePlayTypeButtonStyle(const QString &objectName)
{
    // objectName fills %1 (idle rule) and %8 (hover rule); each size fills both its min and max,
    // pinning the button at 69x24.
    return QStringLiteral(
               "QPushButton#%1{min-width:%2px;\t\t\t\t\t\t\tmax-width:%3px;min-height:%4px;"
               "\t\t\t\t\t\t\tmax-height:%5px;font-size:%6px;\t\t\t\t\t\t\tfont-family:%7;"
               "\t\t\t\t\t\t\tline-height:22px;\t\t\t\t\t\t\tcolor:rgba(192,196,204,1);"
               "\t\t\t\t\t\t\topacity:1;\t\t\t\t\t\t\tborder-radius:12px;\t\t\t\t\t\t\t}"
               "\t\t\t\t\t\t\tQPushButton#%8:hover\t\t\t\t\t\t\t{\t\t\t\t\t\t\t\t\tbackground:%9;"
               "\t\t\t\t\t\t\t\t\tcolor:%10;\t\t\t\t\t\t\t}")
        .arg(objectName)
        .arg(kToggleWidthPx)
        .arg(kToggleWidthPx)
        .arg(kToggleHeightPx)
        .arg(kToggleHeightPx)
        .arg(kFontSizePx)
        .arg(kFontFamily)
        .arg(objectName)
        .arg(kSelectedColour)
        .arg(kNormalColour);
}

} // namespace zorv
