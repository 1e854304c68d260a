#include "common/framelesswindowwidget.h"

#include <QMouseEvent>

#include "context/servercontext.h"

namespace zorv {

FramelessWindowWidget::FramelessWindowWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_MouseTracking);
}

FramelessWindowWidget::~FramelessWindowWidget() = default;

bool FramelessWindowWidget::isDragLocked() const
{
    // The lesson window records its own state in the context; Qt may not
    // report a window as maximised when the window itself fills the screen.
    const int state = ServerContext::instance()->m_screenState;
    return isFullScreen() || state == ScreenFull || state == ScreenMaximized;
}

void FramelessWindowWidget::mousePressEvent(QMouseEvent *event)
{
    if (isDragLocked() || isMaximized() || event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->globalPos();
    m_startPos = pos();
}

void FramelessWindowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (isDragLocked() || isMaximized() || event->button() != Qt::LeftButton)
        return;
    m_pressPoint = QPoint();
}

void FramelessWindowWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_lastMousePos = event->pos();
    if (!(event->buttons() & Qt::LeftButton) || m_pressPoint.isNull() || isDragLocked())
        return;
    move(m_startPos + (event->globalPos() - m_pressPoint));
}

} // namespace zorv
