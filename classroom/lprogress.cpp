/*
 * Paints the tug bar as two rounded bands that meet at the left value's share of the two values,
 * plus a marker picture centred on the meeting point.
 */
#include "classroom/lprogress.h"

#include <QPainter>
#include <QPixmap>

#include "classroom/classroomresources.h"

LProgress::LProgress(QWidget *parent)
    : QWidget(parent)
{
    zorv::initClassroomResources();
}

LProgress::~LProgress() = default;

void LProgress::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Worked example at 300x20 with values 30 and 10: r is 5, d 10 and span 290. The share is 0.75
    // x 290 = 217 and the rest 73, so blue runs from x 5 to 222, red from 222 to 295, and the
    // marker centres on x 222.
    const int r = h / 4;
    const int d = 2 * r;
    const int span = w - d;
    // A negative value counts as none: a sum of 0 with one side set would
    // otherwise divide by zero.
    const int left = qMax(0, m_leftValue);
    const int right = qMax(0, m_rightValue);

    int share = 0;
    // With both values at zero no band is drawn, and the marker sits at x r.
    if (left != 0 || right != 0) {
        share = static_cast<int>(static_cast<double>(left) / (left + right) * span);
        const int rest = span - share;
        const int capHeight = static_cast<int>(d - 0.5);

        painter.setPen(m_leftColor);
        painter.setBrush(QBrush(m_leftColor));
        painter.drawEllipse(0, r, d, capHeight);
        painter.drawRect(r, r, share, d);

        painter.setPen(m_rightColor);
        painter.setBrush(QBrush(m_rightColor));
        painter.drawEllipse(w - d, r, d, capHeight);
        painter.drawRect(w - rest - r, r, rest, d);
    }

    const QPixmap marker = QPixmap(QStringLiteral(":/icon/playres/PK_progressBar.png"))
                               .scaledToHeight(h, Qt::FastTransformation);
    if (!marker.isNull())
        painter.drawPixmap(r + share - marker.width() / 2, 0, marker);
}
