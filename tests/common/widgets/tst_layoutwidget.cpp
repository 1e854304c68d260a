/*
 * Checks LayoutWidget, a widget that places children in a three-by-three grid of cells. Column and
 * row sizes come from weights given as comma-separated text to setStretch; fixedColumnWidths and
 * fixedRowHeights take exact pixels first, and the weights share what is left. addWidget records
 * an item with cell, span, pixel offset and alignment. Geometry is applied only by updateLayout or
 * by a resize.
 */
#include <QtTest>

#include <QLabel>
#include <QPointer>

#include "common/layoutwidget.h"

namespace {

// "2:60,0:10" -> {2: 60, 0: 10}
QMap<int, int> parseFixed(const QString &text)
{
    // Each comma-separated entry is index:pixels; an empty text yields an empty map, so that row
    // adds no fixed sizes.
    QMap<int, int> map;
    for (const QString &entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pair = entry.split(QLatin1Char(':'));
        map.insert(pair.at(0).toInt(), pair.at(1).toInt());
    }
    return map;
}

} // namespace

class TestLayoutWidget : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void weightsFromText_data();
    void weightsFromText();
    void relayoutZeroesFixedWeights();
    void cellsOutsideGridAreRefused_data();
    void cellsOutsideGridAreRefused();
    void widgetAddedTwiceIsOneItem();
    void fixedSizeAddedLaterDoesNotFixTheItem();
    void destroyedWidgetIsDroppedAtNextRelayout();
    void spanAndOffsetSetters();
    void removeWidgetKeepsTheWidget();
    void resizeRelayouts();
};

void TestLayoutWidget::placement_data()
{
    QTest::addColumn<QSize>("gridSize");
    QTest::addColumn<QString>("columnStretch");
    QTest::addColumn<QString>("rowStretch");
    QTest::addColumn<QString>("fixedColumns");
    QTest::addColumn<QString>("fixedRows");
    QTest::addColumn<QRect>("cells"); // x = column, y = row, width/height = spans
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSize>("maximumSize");
    QTest::addColumn<QRect>("expected");

    // With noMax the child is free to fill its whole span, so alignment has no room to act.
    const QSize noMax(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int none = 0;

    QTest::newRow("plain cell") << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << ""
                                << QRect(2, 1, 1, 1) << QPoint() << none << noMax
                                << QRect(200, 100, 100, 100);
    // 100 / 3 truncates to 33 per column, so column 1 starts at 33.
    QTest::newRow("thirds truncate, middle") << QSize(100, 100) << "1,1,1" << "1,1,1" << "" << ""
                                             << QRect(1, 0, 1, 1) << QPoint() << none << noMax
                                             << QRect(33, 0, 33, 33);
    // Column 2 starts at 66 and is 33 wide, ending at 99, so the grid's last pixel column and row
    // belong to no cell.
    QTest::newRow("thirds truncate, last pixel uncovered")
        << QSize(100, 100) << "1,1,1" << "1,1,1" << "" << "" << QRect(2, 2, 1, 1) << QPoint()
        << none << noMax << QRect(66, 66, 33, 33);
    // Row 2 takes its fixed 60 and its weight is zeroed, so rows 0 and 1 share 720 - 60 = 660 as
    // 330 each; three rows give 330 + 330 + 60 = 720, and two columns give 518 + 518 = 1036.
    QTest::newRow("video area: weighted columns, fixed bottom row")
        << QSize(1280, 720) << "518,518,244" << "1,1,1" << "" << "2:60" << QRect(0, 0, 2, 3)
        << QPoint() << none << noMax << QRect(0, 0, 1036, 720);
    QTest::newRow("right panel column")
        << QSize(1280, 720) << "518,518,244" << "1,1,1" << "" << "2:60" << QRect(2, 0, 1, 1)
        << QPoint() << none << noMax << QRect(1036, 0, 244, 330);
    // The item starts in the fixed row, so it gets that row's 60 at y 660 even with a row span of
    // 3.
    QTest::newRow("item in the fixed row takes its height, not the span")
        << QSize(1280, 720) << "518,518,244" << "1,1,1" << "" << "2:60" << QRect(0, 2, 3, 3)
        << QPoint() << none << noMax << QRect(0, 660, 1280, 60);
    // Column 0 takes 200 and the other two share the remaining 300 as 150 each, so the two-column
    // span starts at 200 and is 300 wide.
    QTest::newRow("fixed first column")
        << QSize(500, 300) << "1,1,1" << "1,1,1" << "0:200" << "" << QRect(1, 0, 2, 1)
        << QPoint() << none << noMax << QRect(200, 0, 300, 100);
    QTest::newRow("span over a fixed middle column")
        << QSize(500, 300) << "1,1,1" << "1,1,1" << "1:100" << "" << QRect(0, 0, 3, 1)
        << QPoint() << none << noMax << QRect(0, 0, 500, 100);
    QTest::newRow("offsets") << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << ""
                             << QRect(1, 1, 1, 1) << QPoint(5, -3) << none << noMax
                             << QRect(105, 97, 100, 100);
    // The 100x100 cell at 0,0 holds a child capped at 40x40; centring puts it at (100 - 40) / 2 =
    // 30 on each axis.
    QTest::newRow("centred inside its maximum size")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "" << QRect(0, 0, 1, 1) << QPoint()
        << int(Qt::AlignHCenter | Qt::AlignVCenter) << QSize(40, 40) << QRect(30, 30, 40, 40);
    // The cell at 100,100 is 100 wide, so right and bottom alignment put the 40x40 child at 100 +
    // 60 = 160.
    QTest::newRow("bottom right inside its maximum size")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "" << QRect(1, 1, 1, 1) << QPoint()
        << int(Qt::AlignRight | Qt::AlignBottom) << QSize(40, 40) << QRect(160, 160, 40, 40);
    QTest::newRow("top left alignment needs no correction")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "" << QRect(1, 1, 1, 1) << QPoint()
        << int(Qt::AlignLeft | Qt::AlignTop) << QSize(40, 40) << QRect(100, 100, 40, 40);
    // The 3x3 span is 300x300; centring a 100x50 child gives 100,125, and the offset 10,20 moves
    // it to 110,145.
    QTest::newRow("alignment and offset add up")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "" << QRect(0, 0, 3, 3) << QPoint(10, 20)
        << int(Qt::AlignCenter) << QSize(100, 50) << QRect(110, 145, 100, 50);
    // Weights 0,1,1 give column 0 no width, so column 1 starts at 0 and takes 300 / 2 = 150.
    QTest::newRow("a part that is not a number weighs 0")
        << QSize(300, 300) << "x,1,1" << "1,1,1" << "" << "" << QRect(1, 0, 1, 1) << QPoint()
        << none << noMax << QRect(0, 0, 150, 100);
    // With all weights 0 the 300 pixels are shared equally, 100 per cell.
    QTest::newRow("all weights 0 share equally")
        << QSize(300, 300) << "0,0,0" << "0,0,0" << "" << "" << QRect(1, 2, 1, 1) << QPoint()
        << none << noMax << QRect(100, 200, 100, 100);
    // Column 0 takes 200; the zero-weight columns 1 and 2 share the other 300 as 150 each, so
    // column 2 starts at 350.
    QTest::newRow("weights 0 beside a fixed column share the rest")
        << QSize(500, 300) << "0,0,0" << "1,1,1" << "0:200" << "" << QRect(2, 0, 1, 1)
        << QPoint() << none << noMax << QRect(350, 0, 150, 100);
    // Starting in fixed row 1, the item gets that row's 60 at y 50, not 60 + 70 for its span of
    // two.
    QTest::newRow("every row fixed")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "0:50,1:60,2:70" << QRect(0, 1, 1, 2)
        << QPoint() << none << noMax << QRect(0, 50, 100, 60);
    // The span is 50 + 60 + 70 = 180 high; the item keeps row 0's 50, and AlignVCenter puts it at
    // (180 - 50) / 2 = 65.
    QTest::newRow("every row fixed, fixed item centred in its span")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "" << "0:50,1:60,2:70" << QRect(0, 0, 1, 3)
        << QPoint() << int(Qt::AlignVCenter) << noMax << QRect(0, 65, 100, 50);
    // Column 1's 300 leaves the weighted columns nothing: column 0 has width 0, so column 2 starts
    // at 0 + 300 with width 0.
    QTest::newRow("fixed sizes larger than the grid")
        << QSize(100, 100) << "1,1,1" << "1,1,1" << "1:300" << "" << QRect(2, 0, 1, 1)
        << QPoint() << none << noMax << QRect(300, 0, 0, 33);
    // Keys 7 and -1 and row 3 name no cell of the grid, so every size stays 100.
    QTest::newRow("fixed key outside the grid is ignored")
        << QSize(300, 300) << "1,1,1" << "1,1,1" << "7:100,-1:20" << "3:50" << QRect(1, 1, 1, 1)
        << QPoint() << none << noMax << QRect(100, 100, 100, 100);
}

void TestLayoutWidget::placement()
{
    QFETCH(QSize, gridSize);
    QFETCH(QString, columnStretch);
    QFETCH(QString, rowStretch);
    QFETCH(QString, fixedColumns);
    QFETCH(QString, fixedRows);
    QFETCH(QRect, cells);
    QFETCH(QPoint, offset);
    QFETCH(int, alignment);
    QFETCH(QSize, maximumSize);
    QFETCH(QRect, expected);

    LayoutWidget grid;
    grid.resize(gridSize);
    grid.setStretch(columnStretch, rowStretch);
    // Fixed sizes are set after setStretch; updateLayout then zeroes the weights of fixed rows and
    // columns.
    grid.fixedColumnWidths = parseFixed(fixedColumns);
    grid.fixedRowHeights = parseFixed(fixedRows);

    auto child = new QLabel;
    child->setMaximumSize(maximumSize);
    // addWidget takes row, column, row span and column span in that order, so the QRect is read as
    // y, x, height, width.
    grid.addWidget(child, cells.y(), cells.x(), cells.height(), cells.width(), offset.x(),
                   offset.y(), Qt::Alignment(alignment));
    // An accepted widget is reparented onto the grid.
    QCOMPARE(child->parentWidget(), &grid);

    grid.updateLayout();
    QCOMPARE(child->geometry(), expected);
}

void TestLayoutWidget::weightsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("weights");

    QTest::newRow("three numbers") << "518,518,244" << QList<int>{518, 518, 244};
    // Any count of parts other than three falls back to the weights 1,1,1.
    QTest::newRow("too few parts") << "1,2" << QList<int>{1, 1, 1};
    QTest::newRow("too many parts") << "1,2,3,4" << QList<int>{1, 1, 1};
    QTest::newRow("empty text") << "" << QList<int>{1, 1, 1};
    QTest::newRow("empty part kept as 0") << "1,,2" << QList<int>{1, 0, 2};
    // Parts are read as decimal, so 0x3 counts as not a number and weighs 0, like a.
    QTest::newRow("not a number is 0") << "a,2,0x3" << QList<int>{0, 2, 0};
    QTest::newRow("spaces around numbers") << " 4,5 , 6" << QList<int>{4, 5, 6};
}

void TestLayoutWidget::weightsFromText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, weights);

    LayoutWidget grid;
    grid.setStretch(text, QStringLiteral("1,1,1"));
    QCOMPARE(grid.columnStretch(), weights);
    QCOMPARE(grid.rowStretch(), (QList<int>{1, 1, 1}));

    grid.setStretch(QStringLiteral("1,1,1"), text);
    QCOMPARE(grid.rowStretch(), weights);
    QCOMPARE(grid.columnStretch(), (QList<int>{1, 1, 1}));
}

void TestLayoutWidget::relayoutZeroesFixedWeights()
{
    LayoutWidget grid;
    grid.resize(1280, 720);
    grid.setStretch(QStringLiteral("518,518,244"), QStringLiteral("1,1,1"));
    grid.fixedRowHeights.insert(2, 60);
    grid.updateLayout();
    QCOMPARE(grid.rowStretch(), (QList<int>{1, 1, 0}));
    QCOMPARE(grid.columnStretch(), (QList<int>{518, 518, 244}));

    // The zero stays after the fixed size is gone, until the weights are set
    // again.
    grid.fixedRowHeights.clear();
    // Clearing the fixed height does not restore the weight; only setStretch does.
    grid.updateLayout();
    QCOMPARE(grid.rowStretch(), (QList<int>{1, 1, 0}));
    grid.setStretch(QStringLiteral("518,518,244"), QStringLiteral("1,1,1"));
    QCOMPARE(grid.rowStretch(), (QList<int>{1, 1, 1}));
}

void TestLayoutWidget::cellsOutsideGridAreRefused_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("row 3") << 3 << 0;
    QTest::newRow("column -1") << 0 << -1;
    QTest::newRow("row -1") << -1 << 1;
    QTest::newRow("column 3") << 2 << 3;
}

void TestLayoutWidget::cellsOutsideGridAreRefused()
{
    QFETCH(int, row);
    QFETCH(int, column);

    LayoutWidget grid;
    QWidget owner;
    auto child = new QLabel(&owner);
    child->setGeometry(1, 2, 3, 4);
    // Rows and columns run 0 to 2; a refused widget keeps its parent and geometry, and no item is
    // made.
    grid.addWidget(child, row, column, 1, 1, 0, 0, Qt::Alignment());
    QVERIFY(grid.items().isEmpty());
    QCOMPARE(child->parentWidget(), &owner);
    grid.updateLayout();
    QCOMPARE(child->geometry(), QRect(1, 2, 3, 4));

    // A null widget is refused too.
    grid.addWidget(QPointer<QWidget>(), 0, 0, 1, 1, 0, 0, Qt::Alignment());
    QVERIFY(grid.items().isEmpty());
}

void TestLayoutWidget::widgetAddedTwiceIsOneItem()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto first = new QLabel;
    auto second = new QLabel;
    grid.addWidget(first, 0, 0, 1, 1, 0, 0, Qt::Alignment());
    grid.addWidget(second, 1, 1, 1, 1, 0, 0, Qt::Alignment());
    // Adding a widget again replaces its item: the old entry goes and the new settings are
    // appended at the end of the list.
    grid.addWidget(first, 2, 2, 1, 1, 4, 5, Qt::AlignRight);

    const QList<LayoutItem> items = grid.items();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).widget.data(), second);
    QCOMPARE(items.at(1).widget.data(), first);
    QCOMPARE(items.at(1).row, 2);
    QCOMPARE(items.at(1).column, 2);
    QCOMPARE(items.at(1).xOffset, 4);
    QCOMPARE(items.at(1).yOffset, 5);
    QCOMPARE(items.at(1).alignment, Qt::Alignment(Qt::AlignRight));

    grid.updateLayout();
    // Cell 2,2 is at 200,200; with no maximum size AlignRight has no room, so only the offset 4,5
    // moves it.
    QCOMPARE(first->geometry(), QRect(204, 205, 100, 100));
}

void TestLayoutWidget::fixedSizeAddedLaterDoesNotFixTheItem()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto early = new QLabel;
    grid.addWidget(early, 1, 0, 2, 1, 0, 0, Qt::Alignment());
    auto earlyInFixedRow = new QLabel;
    grid.addWidget(earlyInFixedRow, 2, 2, 1, 1, 0, 0, Qt::Alignment());
    // rowFixed is decided when an item is added, so only the item added after this line is marked.
    grid.fixedRowHeights.insert(2, 60);
    auto late = new QLabel;
    grid.addWidget(late, 2, 1, 1, 1, 0, 0, Qt::Alignment());

    const QList<LayoutItem> items = grid.items();
    QVERIFY(!items.at(0).rowFixed);
    QVERIFY(!items.at(1).rowFixed);
    QVERIFY(items.at(2).rowFixed);

    grid.updateLayout();
    // 240 weighted pixels for rows 0 and 1; the span of `early` adds the
    // fixed 60 of row 2 to its weighted 120.
    QCOMPARE(early->geometry(), QRect(0, 120, 100, 180));
    QCOMPARE(earlyInFixedRow->geometry(), QRect(200, 240, 100, 60));
    QCOMPARE(late->geometry(), QRect(100, 240, 100, 60));
}

void TestLayoutWidget::destroyedWidgetIsDroppedAtNextRelayout()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto doomed = new QLabel;
    auto kept = new QLabel;
    grid.addWidget(doomed, 0, 0, 1, 1, 0, 0, Qt::Alignment());
    grid.addWidget(kept, 1, 1, 1, 1, 0, 0, Qt::Alignment());
    // The item holds the widget through a QPointer, which turns null here; the item stays in the
    // list until the next relayout drops it.
    delete doomed;

    QCOMPARE(grid.items().size(), 2);
    QVERIFY(grid.items().at(0).widget.isNull());
    grid.updateLayout();
    QCOMPARE(grid.items().size(), 1);
    QCOMPARE(grid.items().at(0).widget.data(), kept);
    QCOMPARE(kept->geometry(), QRect(100, 100, 100, 100));
}

void TestLayoutWidget::spanAndOffsetSetters()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto child = new QLabel;
    auto stranger = new QLabel;
    grid.addWidget(child, 0, 0, 1, 1, 0, 0, Qt::Alignment());
    grid.updateLayout();
    QCOMPARE(child->geometry(), QRect(0, 0, 100, 100));

    grid.setWidgetSpan(child, 2);
    grid.setWidgetOffset(child, 7, 9);
    // Nothing moves before the owner asks for a relayout.
    QCOMPARE(child->geometry(), QRect(0, 0, 100, 100));
    // After this the relayout covers two 100-pixel columns and three 100-pixel rows, shifted by
    // 7,9.
    QCOMPARE(grid.items().at(0).rowSpan, 3);
    grid.updateLayout();
    QCOMPARE(child->geometry(), QRect(7, 9, 200, 300));

    // A widget without an item changes nothing.
    grid.setWidgetSpan(stranger, 3);
    grid.setWidgetOffset(stranger, 1, 1);
    QCOMPARE(grid.items().size(), 1);
    QCOMPARE(grid.items().at(0).columnSpan, 2);
    delete stranger;
}

void TestLayoutWidget::removeWidgetKeepsTheWidget()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto child = new QLabel;
    grid.addWidget(child, 1, 1, 1, 1, 0, 0, Qt::Alignment());
    grid.updateLayout();
    child->show();

    // Removal drops only the item: the widget keeps its parent and its visibility.
    grid.removeWidget(child);
    QVERIFY(grid.items().isEmpty());
    QCOMPARE(child->parentWidget(), &grid);
    QVERIFY(!child->isHidden());

    grid.resize(600, 600);
    grid.updateLayout();
    // The removed child is no longer placed, so after the grid grows it stays at its old 100,100
    // cell.
    QCOMPARE(child->geometry(), QRect(100, 100, 100, 100));
}

void TestLayoutWidget::resizeRelayouts()
{
    LayoutWidget grid;
    grid.resize(300, 300);
    auto child = new QLabel;
    grid.addWidget(child, 1, 1, 1, 1, 0, 0, Qt::Alignment());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Resizing the shown grid relayouts it without updateLayout; QTRY waits for the resize event,
    // after which cell 1,1 of a 600x900 grid is 200x300 at 200,300.
    grid.resize(600, 900);
    QTRY_COMPARE(child->geometry(), QRect(200, 300, 200, 300));
}

QTEST_MAIN(TestLayoutWidget)
#include "tst_layoutwidget.moc"
