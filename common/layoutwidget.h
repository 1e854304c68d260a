#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QWidget>

class QResizeEvent;

// One widget placed on a LayoutWidget.
struct LayoutItem
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    // Only AlignRight, AlignHCenter, AlignBottom and AlignVCenter move the
    // widget; top and left are where it starts anyway.
    Qt::Alignment alignment;
    int xOffset = 0;
    int yOffset = 0;
    // The first row / column had a fixed size when the item was added: the
    // widget then takes that fixed size, whatever its span.
    bool rowFixed = false;
    bool columnFixed = false;
    // Null once the widget has been destroyed elsewhere.
    QPointer<QWidget> widget;
};

// A 3 x 3 grid whose rows and columns share the widget's size by integer
// weights, with optional fixed pixel sizes for single rows or columns. It is
// not a Qt layout: it never asks a child for its size hint, it sizes each
// child to its cells exactly and moves it there (plus offset and alignment).
// Owners change weights, fixed sizes and items and then call updateLayout();
// the grid relayouts by itself only when it is resized. GUI thread only.
class LayoutWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LayoutWidget(QWidget *parent = nullptr);
    ~LayoutWidget() override;

    // Places `widget` at (row, column) over the given spans; the widget
    // becomes a child of the grid (it stays hidden until its owner shows
    // it). A widget keeps at most one item: adding it again replaces the
    // item, which moves to the end of the list. A cell outside the grid or a
    // null widget is refused silently.
    void addWidget(QPointer<QWidget> widget, int row, int column, int rowSpan, int columnSpan,
                   int xOffset, int yOffset, Qt::Alignment alignment);
    // Forgets the widget's item; the widget keeps its parent and visibility.
    void removeWidget(QPointer<QWidget> widget);
    // Comma-separated weights, e.g. "518,518,244". A text whose number of
    // parts is not the column (row) count gives weights of 1; a part that is
    // not a number gives 0.
    void setStretch(const QString &columnStretch, const QString &rowStretch);
    void setWidgetOffset(QWidget *widget, int xOffset, int yOffset);
    // Rows 0-2 and the given column span for the widget's item.
    void setWidgetSpan(QWidget *widget, int columnSpan);
    void updateLayout();

    // The current weights; a relayout zeroes those of fixed rows and columns
    // until the next setStretch().
    QList<int> rowStretch() const { return m_rowStretch; }
    QList<int> columnStretch() const { return m_columnStretch; }
    // Copies of the items, in the order of addition.
    QList<LayoutItem> items() const;

    // Rows and columns with a fixed pixel size, filled by the owners. Keys
    // outside the grid are ignored.
    QMap<int, int> fixedColumnWidths;
    QMap<int, int> fixedRowHeights;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QList<int> parseStretch(const QString &text, int count);

    int m_rowCount = 3;
    int m_columnCount = 3;
    QList<int> m_rowStretch;
    QList<int> m_columnStretch;
    // Guards m_items (taken by addWidget, removeWidget and updateLayout).
    mutable QMutex m_mutex;
    QList<LayoutItem *> m_items;
};
