/*
 * Shared window helpers: circular avatar cropping, centring and design-size scaling against the
 * screen that holds a widget, themed button icons, camera device-path extraction, and the button
 * style sheets of the answer-sheet and vote dialogs. Centring and scaling both ask screenOf for
 * the widget's screen and pass its full geometry, not the available area, to the pure functions
 * screenCenterPosition and scaledDesignSize, which do only the arithmetic.
 */
#include "common/commonhelper.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "context/qthemepath.h"
#include "core/logging.h"

namespace zorv {

namespace {

// Reference resolution of every design size; scaledDesignSize divides each side by these before
// multiplying by the real screen.
constexpr double kDesignWidthPx = 1920.0;
constexpr double kDesignHeightPx = 1080.0;

// A DirectShow-style camera name carries its device path after this prefix.
const QString kPnpMarker = QStringLiteral("@device:pnp:");
const QString kDevicePathPrefix = QStringLiteral("\\\\?\\");

// Falls back to the primary screen when the widget reports none, so callers can take the geometry
// directly.
QScreen *screenOf(QWidget *widget)
{
    QScreen *screen = widget->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

const QString styleOptionChosen = QStringLiteral(
    "width:140px;height:40px;background:rgba(8,188,149,1);background:rgba(220,245,239,1);"
    "color:rgba(8,188,149,1);opacity:1;border:2px solid rgba(8,188,149,1);border-radius:20px;");
const QString styleOptionNormal = QStringLiteral(
    "width:150px;height:40px;border:2px solid rgba(8,188,149,1);color:rgba(8,188,149,1);"
    "opacity:1;border-radius:20px;");
const QString styleResultOrange = QStringLiteral(
    "width:140px;height:40px;background:rgba(255,87,51,1);opacity:1;color:white;"
    "border-radius:20px;");
const QString styleResultGreen = QStringLiteral(
    "width:140px;height:40px;color:white;background:rgba(8,188,149,1);border-radius:20px;");
const QString styleVoteChosen = QStringLiteral(
    "width:306px;max-height:40px;min-height:40px;background:rgba(8, 188, 149, 1);opacity : 1;"
    "border-radius:6px;font-size:20px;font-family:PingFang SC;font-weight:bold;line-height:22px;"
    "color:rgba(255, 255, 255, 1);opacity:1;");
const QString styleVoteNormal = QStringLiteral(
    "width:306px;max-height:40px;min-height:40px;opacity:1;background-color: rgb(230, 230, 230);"
    "border:1px solid rgba(192,196,204,1);border-radius:6px;font-size:20px;"
    "font-family:PingFang SC;font-weight:bold;line-height:22px;color:rgba(90,90,90,1);opacity:1;");

QPixmap CommonHelper::getRoundPixmap(const QPixmap &source, int radius)
{
    if (source.isNull())
        return QPixmap();

    const int side = 2 * radius;
    QPixmap target(side, side);
    target.fill(Qt::transparent);

    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    // Everything outside the clip keeps the transparent fill; antialiasing smooths the circle's
    // edge.
    painter.setClipPath(circle, Qt::ReplaceClip);

    const int w = source.width();
    const int h = source.height();
    // The source's centred square is cropped and scaled into the circle: a 300x200 source gives d
    // = 50 and the square (50, 0, 200, 200).
    const int d = qAbs(w - h) / 2;
    const QRect square = h > w ? QRect(0, d, w, w) : QRect(d, 0, h, h);
    painter.drawPixmap(QRect(0, 0, side, side), source, square);
    painter.end();
    return target;
}

QPoint CommonHelper::screenCenterPosition(const QSize &size, const QRect &screen)
{
    // Integer division, offset by the screen's origin: a 400x300 window on a 1920x1080 screen at x
    // 1920 lands at (2680, 390); a window larger than the screen gets a negative offset.
    return {screen.x() + (screen.width() - size.width()) / 2,
            screen.y() + (screen.height() - size.height()) / 2};
}

void CommonHelper::moveToScreenCenter(QWidget *widget)
{
    if (!widget || QGuiApplication::screens().size() <= 1)
        return;
    widget->move(screenCenterPosition(widget->size(), screenOf(widget)->geometry()));
}

void CommonHelper::setButtonIMG(QPushButton *button, const QString &name)
{
    if (!button || name.isEmpty())
        return;
    // The icon is sized to the button once, here, so a later resize of the button does not rescale
    // it.
    const QString path = QThemePath::instance()->resourcePath(name, QStringLiteral("png"));
    button->setIcon(QIcon(QPixmap(path)));
    button->setIconSize(button->size());
    button->setFlat(true);
    ZLOG << "QSize:(" << button->width() << "," << button->height() << ")";
}

QString CommonHelper::getCameraDevicePath(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // Only names holding both the pnp marker and the prefix are cut, keeping the prefix and
    // everything after it; any other name comes back unchanged.
    const int at = name.indexOf(kDevicePathPrefix);
    if (name.contains(kPnpMarker) && at >= 0)
        return name.mid(at);
    return name;
}

QSize scaledDesignSize(const QSize &designSize, const QSize &screenSize)
{
    // The ratio is taken in double first: a 400x300 design on a 1366x768 screen gives 284.58 and
    // 213.33, truncated to 284x213.
    const int width = static_cast<int>(screenSize.width() * (designSize.width() / kDesignWidthPx));
    const int height =
        static_cast<int>(screenSize.height() * (designSize.height() / kDesignHeightPx));
    return {width, height};
}

void setScaledFixedSize(QWidget *widget, const QSize &designSize)
{
    if (!widget)
        return;
    const QSize scaled = scaledDesignSize(designSize, screenOf(widget)->geometry().size());
    // Fixed height and width set both minimum and maximum, so no layout can stretch the widget
    // afterwards.
    widget->setFixedHeight(scaled.height());
    widget->setFixedWidth(scaled.width());
}

} // namespace zorv
