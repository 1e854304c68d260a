#include "common/inheritedslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRect>

#include "common/widgetresources.h"
#include "context/qthemepath.h"

namespace {

// The groove leaves this much room at each end for the handle.
constexpr int kGrooveMarginPx = 5;
constexpr int kFlagSizePx = 6;
// Rows of the hover box; they match the painted flag for a 22-pixel slider.
constexpr int kFlagHoverTopPx = 8;

} // namespace

InheritedSlider::InheritedSlider(QWidget *parent)
    : QSlider(parent)
{
    zorv::initCommonWidgetResources();
    qRegisterMetaType<PlayBackStc>("PlayBackStc");
    m_markerImage.load(
        zorv::QThemePath::instance()->resourcePath(QStringLiteral("flag"), QStringLiteral("png")));
    setAttribute(Qt::WA_MouseTracking);
}

void InheritedSlider::setPlayBackList(QVector<PlayBackStc> marks)
{
    if (marks.isEmpty())
        return;
    m_playBackList.clear();
    for (const PlayBackStc &mark : qAsConst(marks)) {
        if (mark.markerX >= 0)
            m_playBackList.append(mark);
    }
}

void InheritedSlider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    if (m_markerImage.isNull() || !m_showMarks)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int track = width() - 2 * kGrooveMarginPx;
    const qint64 range = static_cast<qint64>(maximum()) - minimum();
    const int top = (height() - kFlagSizePx) / 2;
    for (PlayBackStc &mark : m_playBackList) {
        // An empty range has no time line to spread the marks over; they all
        // stand at its start, where the handle is.
        int x = kGrooveMarginPx;
        if (range != 0) {
            const qint64 elapsed = mark.videoMillisecond - minimum();
            x += static_cast<int>(track * static_cast<double>(elapsed) / static_cast<double>(range));
        }
        mark.markerX = x;
        painter.drawImage(QRect(x, top, kFlagSizePx, kFlagSizePx), m_markerImage);
    }
}

void InheritedSlider::mouseMoveEvent(QMouseEvent *event)
{
    QSlider::mouseMoveEvent(event);
    for (const PlayBackStc &mark : qAsConst(m_playBackList)) {
        const QRect hover(mark.markerX, kFlagHoverTopPx, kFlagSizePx, kFlagSizePx);
        if (hover.contains(event->pos())) {
            emit SigMouseInCircular(mark);
            return;
        }
    }
    emit SigMouseInCircular(PlayBackStc());
}
