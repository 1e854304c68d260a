#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace zorv {

// Stateless helpers of the client's windows. GUI thread only.
class CommonHelper
{
public:
    // A 2 × radius square showing the centred square of `source` in a circle,
    // transparent outside it; null for a null source.
    static QPixmap getRoundPixmap(const QPixmap &source, int radius);

    // Centres the widget on the screen that holds it; a single-screen desktop
    // leaves it where it is.
    static void moveToScreenCenter(QWidget *widget);
    // Where a window of `size` goes to be centred on a screen of `screen`
    // geometry (the window's own size, not its frame).
    static QPoint screenCenterPosition(const QSize &size, const QRect &screen);

    // Themed icon named `name` (a picture of the current theme, else the
    // compiled-in one), sized to the button, on a flat button.
    static void setButtonIMG(QPushButton *button, const QString &name);

    // The device path inside a camera name ("@device:pnp:...\\?\..."), else
    // the name itself.
    static QString getCameraDevicePath(const QString &name);
};

// Fixes the widget's size to `designSize`, given for a 1920x1080 screen,
// scaled to the full geometry of the screen that holds it.
void setScaledFixedSize(QWidget *widget, const QSize &designSize);
// The scaled size itself, each side truncated toward zero.
QSize scaledDesignSize(const QSize &designSize, const QSize &screenSize);

// Button style sheets shared by the answer-sheet and vote dialogs.
extern const QString styleOptionChosen;
extern const QString styleOptionNormal;
extern const QString styleResultOrange;
extern const QString styleResultGreen;
extern const QString styleVoteChosen;
extern const QString styleVoteNormal;

} // namespace zorv
