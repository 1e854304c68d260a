#include "common/label.h"

#include <QMouseEvent>
#include <QtMath>

namespace {

// A release at least this far (in pixels) from the press is a drag.
constexpr double kClickTolerancePx = 5.0;

} // namespace

Label::Label(QWidget *parent)
    : QLabel(parent)
{
}

void Label::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->globalPos();
    QLabel::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint delta = event->globalPos() - m_pressPos;
    const int squared = delta.x() * delta.x() + delta.y() * delta.y();
    if (qSqrt(static_cast<double>(squared)) < kClickTolerancePx) {
        // A click ends here, whichever button, so the parents (the strip)
        // do not see its release.
        if (event->button() == Qt::LeftButton)
            emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void Label::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
}
