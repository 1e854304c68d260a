#pragma once

#include <QString>

namespace zorv {

// Style sheet of one entry of the ordinary replay frame's teacher-video popup
// (btnMajor, btnAssistantO, btnAssistantT): a transparent 65x30 button with
// green text when `selected`, white otherwise, and green under the mouse.
// `objectName` must be the button's own object name, as the rules select it.
QString rePlayTypeOptionStyle(const QString &objectName, bool selected);

// Style sheet of the teacher-video toggle btnRePlayType: grey text on a 69x24
// button that turns green with white text under the mouse.
QString rePlayTypeButtonStyle(const QString &objectName);

} // namespace zorv
