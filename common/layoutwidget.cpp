#include "common/layoutwidget.h"

#include <QMutexLocker>
#include <QResizeEvent>
#include <QStringList>

namespace {

// One axis of the grid during a relayout: the pixels left for the weighted
// rows (columns), their weights and the fixed sizes.
struct Axis
{
    int extent = 0;
    QList<int> weights;
    int weightSum = 0;
    const QMap<int, int> *fixed = nullptr;

    // The weighted share of `weightTotal`: multiplied first, then divided,
    // truncated toward zero. 64-bit in between so large weights cannot
    // overflow the product.
    int share(int weightTotal) const
    {
        if (weightSum <= 0)
            return 0;
        return static_cast<int>(static_cast<qint64>(weightTotal) * extent / weightSum);
    }

    // Pixels before `index`, not counting the offset.
    int start(int index) const
    {
        int pixels = 0;
        int weightTotal = 0;
        for (int i = 0; i < index && i < weights.size(); ++i) {
            if (fixed->contains(i))
                pixels += fixed->value(i);
            else
                weightTotal += weights.at(i);
        }
        return pixels + share(weightTotal);
    }

    // Pixels covered by `span` rows (columns) from `index`.
    int spanSize(int index, int span) const
    {
        int pixels = 0;
        int weightTotal = 0;
        for (int i = index; i < index + span && i < weights.size(); ++i) {
            pixels += fixed->value(i, 0);
            weightTotal += weights.at(i);
        }
        return pixels + share(weightTotal);
    }
};

// Takes the fixed rows (columns) out of `extent` and zeroes their stored
// weights; fixed keys outside the grid have no row (column) to belong to and
// are left out.
Axis prepareAxis(int extent, QList<int> &storedWeights, const QMap<int, int> &fixed)
{
    Axis axis;
    axis.fixed = &fixed;
    for (auto it = fixed.constBegin(); it != fixed.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= storedWeights.size())
            continue;
        extent -= it.value();
        storedWeights[it.key()] = 0;
    }
    // Fixed sizes beyond the grid leave nothing to share, not a negative
    // share that would pull later rows (columns) back over the fixed ones.
    axis.extent = qMax(0, extent);
    axis.weights = storedWeights;
    for (int w : qAsConst(axis.weights))
        axis.weightSum += w;

    // Weights that sum to nothing (all 0, or set that way by hand) cannot
    // share the space; the rows (columns) that are not fixed then share it
    // equally instead of dividing by zero.
    if (axis.weightSum <= 0) {
        axis.weightSum = 0;
        for (int i = 0; i < axis.weights.size(); ++i) {
            const bool isFixed = fixed.contains(i);
            axis.weights[i] = isFixed ? 0 : 1;
            axis.weightSum += axis.weights[i];
        }
    }
    return axis;
}

} // namespace

LayoutWidget::LayoutWidget(QWidget *parent)
    : QWidget(parent)
    , m_rowStretch{1, 1, 1}
    , m_columnStretch{1, 1, 1}
{
}

LayoutWidget::~LayoutWidget()
{
    qDeleteAll(m_items);
}

void LayoutWidget::addWidget(QPointer<QWidget> widget, int row, int column, int rowSpan,
                             int columnSpan, int xOffset, int yOffset, Qt::Alignment alignment)
{
    QMutexLocker locker(&m_mutex);
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return;
    if (widget.isNull())
        return;

    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->widget == widget) {
            delete m_items.takeAt(i);
            break;
        }
    }

    widget->setParent(this);

    auto item = new LayoutItem;
    item->row = row;
    item->column = column;
    item->rowSpan = rowSpan;
    item->columnSpan = columnSpan;
    item->alignment = alignment;
    item->xOffset = xOffset;
    item->yOffset = yOffset;
    item->rowFixed = fixedRowHeights.contains(row);
    item->columnFixed = fixedColumnWidths.contains(column);
    item->widget = widget;
    m_items.append(item);
}

void LayoutWidget::removeWidget(QPointer<QWidget> widget)
{
    QMutexLocker locker(&m_mutex);
    if (widget.isNull())
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->widget == widget) {
            delete m_items.takeAt(i);
            return;
        }
    }
}

QList<int> LayoutWidget::parseStretch(const QString &text, int count)
{
    const QStringList parts = text.split(QLatin1Char(','));
    QList<int> weights;
    if (parts.size() == count) {
        for (const QString &part : parts)
            weights.append(part.toInt(nullptr, 10));
    } else {
        for (int i = 0; i < count; ++i)
            weights.append(1);
    }
    return weights;
}

void LayoutWidget::setStretch(const QString &columnStretch, const QString &rowStretch)
{
    m_columnStretch = parseStretch(columnStretch, m_columnCount);
    m_rowStretch = parseStretch(rowStretch, m_rowCount);
}

void LayoutWidget::setWidgetOffset(QWidget *widget, int xOffset, int yOffset)
{
    for (LayoutItem *item : qAsConst(m_items)) {
        if (item->widget == widget) {
            item->xOffset = xOffset;
            item->yOffset = yOffset;
            return;
        }
    }
}

void LayoutWidget::setWidgetSpan(QWidget *widget, int columnSpan)
{
    for (LayoutItem *item : qAsConst(m_items)) {
        if (item->widget == widget) {
            item->rowSpan = 3;
            item->columnSpan = columnSpan;
            return;
        }
    }
}

QList<LayoutItem> LayoutWidget::items() const
{
    QMutexLocker locker(&m_mutex);
    QList<LayoutItem> copies;
    for (const LayoutItem *item : m_items)
        copies.append(*item);
    return copies;
}

void LayoutWidget::updateLayout()
{
    QMutexLocker locker(&m_mutex);

    const Axis rows = prepareAxis(height(), m_rowStretch, fixedRowHeights);
    const Axis columns = prepareAxis(width(), m_columnStretch, fixedColumnWidths);

    QList<LayoutItem *> dead;
    for (LayoutItem *item : qAsConst(m_items)) {
        QWidget *widget = item->widget.data();
        if (!widget) {
            dead.append(item);
            continue;
        }

        int x = item->xOffset + columns.start(item->column);
        int y = item->yOffset + rows.start(item->row);
        const int spanHeight = rows.spanSize(item->row, item->rowSpan);
        const int spanWidth = columns.spanSize(item->column, item->columnSpan);

        // A fixed first row (column) at the time of adding wins over the
        // span; should the owner have dropped that entry since, the span
        // applies again.
        const int itemHeight =
            item->rowFixed ? fixedRowHeights.value(item->row, spanHeight) : spanHeight;
        const int itemWidth =
            item->columnFixed ? fixedColumnWidths.value(item->column, spanWidth) : spanWidth;
        widget->resize(itemWidth, itemHeight);

        // The minimum or maximum size of the widget may refuse the item
        // size; alignment then places it inside its cells.
        const QSize actual = widget->size();
        if (item->alignment & Qt::AlignBottom)
            y += spanHeight - actual.height();
        if (item->alignment & Qt::AlignVCenter)
            y += (spanHeight - actual.height()) / 2;
        if (item->alignment & Qt::AlignRight)
            x += spanWidth - actual.width();
        if (item->alignment & Qt::AlignHCenter)
            x += (spanWidth - actual.width()) / 2;
        widget->move(x, y);
    }

    for (LayoutItem *item : qAsConst(dead)) {
        m_items.removeOne(item);
        delete item;
    }
}

void LayoutWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}
