#include "common/framelesswindow.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>

#include "context/servercontext.h"

namespace zorv {

namespace {

// Share of the lesson window left to the video while the side panel is open.
constexpr double kNarrowVideoShare = 0.8125;

} // namespace

FramelessWindow::FramelessWindow(QWidget *parent)
    : QDialog(parent, Qt::WindowFlags())
{
    // No window type: with a parent this is an embedded child, without one a
    // top-level window.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_MouseTracking);
}

FramelessWindow::~FramelessWindow() = default;

QPoint FramelessWindow::clampToParent(const QPoint &target, const QSize &size,
                                      const QSize &parentSize, bool narrow)
{
    const int areaWidth = narrow ? static_cast<int>(parentSize.width() * kNarrowVideoShare)
                                 : parentSize.width();
    int x = qMax(0, target.x());
    int y = qMax(0, target.y());
    // The upper bound wins, so a window larger than the area ends at a
    // negative position rather than hiding its right or bottom part.
    x = qMin(x, areaWidth - size.width());
    y = qMin(y, parentSize.height() - size.height());
    return {x, y};
}

bool FramelessWindow::isDragLocked() const
{
    return isFullScreen() || isMaximized();
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    if (isDragLocked() || event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->globalPos();
    m_startPos = pos();
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (isDragLocked() || event->button() != Qt::LeftButton)
        return;
    m_pressPoint = QPoint();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (isDragLocked() || !movable) {
        qDebug() << event->pos();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || m_pressPoint.isNull())
        return;

    QPoint target = m_startPos + (event->globalPos() - m_pressPoint);
    if (QWidget *owner = parentWidget())
        target = clampToParent(target, size(), owner->size(), narrowVideoArea);
    move(target);
}

void FramelessWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_F3)
            ServerContext::instance()->setDevMode(QStringLiteral("1"));
        else if (event->key() == Qt::Key_F4)
            ServerContext::instance()->setDevMode(QStringLiteral("0"));
    }
    // Every key stops here: QDialog's own handling would close the window on
    // Escape and press a default button on Return.
    event->accept();
}

} // namespace zorv
