#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QRect;
class QWidget;

namespace zorv {

// The pieces the contest's points window and result window are built of
// alike: the title picture over the panel with its close button, the framed
// team pictures and the bar with the pupil's own points. GUI thread only.
namespace pkparts {

struct Frame
{
    QLabel *title = nullptr;
    QWidget *background = nullptr;
    QPushButton *closeButton = nullptr;
};
// Names and sizes `window`, makes it a translucent frameless window kept on
// top, and builds the title ("titile" at `titleX`) over the panel
// ("background" over `panelArea`, with `panelExtraStyle` after its picture)
// with the close button ("closeBtn") in the panel's top right corner.
Frame buildFrame(QWidget *window, const QString &objectName, int width, int height, int titleX,
                 const QRect &panelArea, const QString &panelExtraStyle);

// A team picture label `pictureName` in a holder `name` of `side` x `side`
// pixels (its layout's size when 0) with `margin`-pixel margins; `frame`
// names the holder's border picture, none when empty. The contest's start
// window frames its teams the same way, larger.
QWidget *teamFrame(const QString &frame, QWidget *parent, const QString &name, QLabel **picture,
                   const QString &pictureName, int margin = 5, int side = 80);

// The 12x12 contest star.
QLabel *starPicture(QWidget *parent);

struct InfoBar
{
    QWidget *bar = nullptr;
    QLabel *userPhoto = nullptr;
    QLabel *text = nullptr;
    QLabel *points = nullptr;
};
// The dark bar "widget_2": the pupil's picture "userPho", `text` in a label
// named `textName`, the points "star" and a star, centred. The caller places it.
InfoBar buildInfoBar(QWidget *parent, const QString &text, const QString &textName);

} // namespace pkparts
} // namespace zorv
