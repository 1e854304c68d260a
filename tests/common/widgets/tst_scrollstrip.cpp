/*
 * Qt Test suite for ScrollWidgetW, a row of ContentWidget tiles in a horizontally scrolling
 * ScrollWidget between a previous and a next button. Each test that needs a visible strip builds
 * one through showStrip, which stores it in m_strip; cleanup deletes it after every test. init
 * sets the class kind in the ServerContext singleton to "1" before every test, because that value
 * outlives a test and decides the hover colours. sendMouse builds the mouse input and delivers it
 * synchronously with sendEvent, so each assertion sees the state right after the event.
 */
#include <QtTest>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "common/contentwidget.h"
#include "common/label.h"
#include "common/scrollwidget.h"
#include "common/scrollwidgetw.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "testsupport.h"
#include "timersdue.h"

namespace {

// Three buttons' worth of width: a 400-pixel viewport between the two
// 64-pixel buttons.
constexpr int kStripWidth = 64 + 400 + 64;

// Writes into the process-wide ServerContext singleton, so the value stays for later tests unless
// init resets it.
void setClassKind(const QString &teachType)
{
    zorv::ServerContext::instance()->m_lessonInfo->teach_type = teachType;
}

// The held-buttons state is empty for a release and the left button otherwise, so a move sent
// between a press and a release reads as a left-button drag. The point is given globally and
// mapped into the target, so the same point can go to a tile label or to the viewport.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton) : Qt::LeftButton;
    QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestScrollStrip : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonSteps();
    void previousAtTheStartDisablesItself();
    void dragThresholdOnlyForTheFirstDrag();
    void dragReportsTheEnds();
    void tileClickReportsItsIndex();
    void tilesAppendAndClear();
    void tileLayout();
    void hoverColoursByClassKind_data();
    void hoverColoursByClassKind();
    void hideDelay();
    void screenshot();

private:
    ScrollWidgetW *showStrip(int tiles);

    // Null until showStrip runs. hideDelay builds its own strip on the stack and leaves this null,
    // and deleting null in cleanup does nothing.
    ScrollWidgetW *m_strip = nullptr;
};

void TestScrollStrip::init()
{
    setClassKind(QStringLiteral("1"));
}

void TestScrollStrip::cleanup()
{
    delete m_strip;
    m_strip = nullptr;
}

// After the two 64-pixel buttons take their share, this size leaves a 400-pixel viewport, which
// buttonSteps checks. Returns null when the window is never exposed, so callers wrap the call in
// QVERIFY; m_strip is still set then, and cleanup still deletes it.
ScrollWidgetW *TestScrollStrip::showStrip(int tiles)
{
    m_strip = new ScrollWidgetW;
    m_strip->setStyleSheet(QStringLiteral("background-color:rgba(8,15,15,80);"));
    m_strip->resize(kStripWidth, 148);
    m_strip->scrollWidget()->addItems(tiles);
    m_strip->show();
    if (!QTest::qWaitForWindowExposed(m_strip))
        return nullptr;
    return m_strip;
}

// Three 208-pixel tiles make the content 624 wide, so the scroll bar maximum is 624 - 400 = 224.
// Next adds 100 per click: 0, 100, 200, then 300 is clamped to 224 and next turns off. Previous
// then subtracts 100: 124, 24, then -76 is clamped to 0 and previous turns off.
void TestScrollStrip::buttonSteps()
{
    QVERIFY(showStrip(3));
    QScrollBar *bar = m_strip->scrollWidget()->horizontalScrollBar();
    QCOMPARE(m_strip->scrollWidget()->viewport()->width(), 400);
    QCOMPARE(m_strip->scrollWidget()->contentWidget()->width(), 624);
    // Waited for rather than compared at once, since the range is set when layout runs after the
    // strip is shown.
    QTRY_COMPARE(bar->maximum(), 224);
    // Both buttons start enabled even at value 0, because their state is only recomputed by a
    // step, as the next test shows.
    QVERIFY(m_strip->previousButton()->isEnabled());
    QVERIFY(m_strip->nextButton()->isEnabled());

    m_strip->nextButton()->click();
    QCOMPARE(bar->value(), 100);
    QVERIFY(m_strip->nextButton()->isEnabled());
    m_strip->nextButton()->click();
    QCOMPARE(bar->value(), 200);
    QVERIFY(m_strip->nextButton()->isEnabled());
    m_strip->nextButton()->click();
    QCOMPARE(bar->value(), 224);
    QVERIFY(!m_strip->nextButton()->isEnabled());
    QVERIFY(m_strip->previousButton()->isEnabled());

    // No animation: every step lands at once.
    m_strip->previousButton()->click();
    QCOMPARE(bar->value(), 124);
    QVERIFY(m_strip->nextButton()->isEnabled());
    m_strip->previousButton()->click();
    QCOMPARE(bar->value(), 24);
    QVERIFY(m_strip->previousButton()->isEnabled());
    m_strip->previousButton()->click();
    QCOMPARE(bar->value(), 0);
    QVERIFY(!m_strip->previousButton()->isEnabled());
    QVERIFY(m_strip->nextButton()->isEnabled());
}

// A click on previous at value 0 moves nothing but still recomputes both buttons.
void TestScrollStrip::previousAtTheStartDisablesItself()
{
    QVERIFY(showStrip(3));
    m_strip->previousButton()->click();
    QVERIFY(!m_strip->previousButton()->isEnabled());
    QVERIFY(m_strip->nextButton()->isEnabled());
    m_strip->nextButton()->click();
    QVERIFY(m_strip->previousButton()->isEnabled());

    // The flags of a step only ever turn true.
    bool left = false;
    bool right = false;
    // After the single next click the bar is at 100. This forward move reaches 200, which is no
    // end, so neither flag is set. The next move is clamped at 224 and sets right.
    m_strip->scrollWidget()->move(true, left, right);
    QVERIFY(!left);
    QVERIFY(!right);
    left = true;
    m_strip->scrollWidget()->move(true, left, right);
    QVERIFY(left);
    QVERIFY(right);
}

// The bar starts at 100 so a drag has room both ways. The bar moves opposite to the pointer by the
// pointer's horizontal offset from the press: +12 gives 100 - 12 = 88, and +14 gives 86.
void TestScrollStrip::dragThresholdOnlyForTheFirstDrag()
{
    QVERIFY(showStrip(3));
    ScrollWidget *area = m_strip->scrollWidget();
    QWidget *viewport = area->viewport();
    QScrollBar *bar = area->horizontalScrollBar();
    QTRY_COMPARE(bar->maximum(), 224);
    bar->setValue(100);
    // Each emission carries a pair: (at the start, at the far end).
    QSignalSpy ends(area, &ScrollWidget::scrollPosChange);

    const QPoint press = viewport->mapToGlobal(QPoint(200, 60));
    sendMouse(viewport, QEvent::MouseButtonPress, press);
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(5, 3));
    QCOMPARE(bar->value(), 100);
    // A horizontal offset of 9 still stays below the threshold, and a vertical offset of 9 does
    // not start the drag either.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(9, -9));
    QCOMPARE(bar->value(), 100);
    QCOMPARE(ends.count(), 0);

    // Counted from the press, not from the last move.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(12, 0));
    QCOMPARE(bar->value(), 88);
    // The drag start is reported once, with neither end reached at 88.
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(0).toBool(), false);
    QCOMPARE(ends.at(0).at(1).toBool(), false);

    // Once started, small moves scroll too.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(14, 0));
    QCOMPARE(bar->value(), 86);
    sendMouse(viewport, QEvent::MouseButtonRelease, press + QPoint(14, 0));

    // Moves without a press do nothing; a later drag has no threshold.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(-50, 0));
    QCOMPARE(bar->value(), 86);
    sendMouse(viewport, QEvent::MouseButtonPress, press);
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(-3, 0));
    // 86 + 3 = 89: after the first drag, even a 3-pixel move scrolls at once.
    QCOMPARE(bar->value(), 89);
    sendMouse(viewport, QEvent::MouseButtonRelease, press + QPoint(-3, 0));
}

// Offsets far past the ends are clamped: -500 would ask for 500 and lands on 224, and +300 would
// ask for -300 and lands on 0. Each end reached is reported through scrollPosChange and updates
// the buttons as a button step would.
void TestScrollStrip::dragReportsTheEnds()
{
    QVERIFY(showStrip(3));
    ScrollWidget *area = m_strip->scrollWidget();
    QWidget *viewport = area->viewport();
    QScrollBar *bar = area->horizontalScrollBar();
    QTRY_COMPARE(bar->maximum(), 224);
    QSignalSpy ends(area, &ScrollWidget::scrollPosChange);

    // Presses on a tile reach the strip too.
    Label *picture = area->items().at(1)->pictureLabel();
    const QPoint press = picture->mapToGlobal(QPoint(100, 50));
    sendMouse(picture, QEvent::MouseButtonPress, press);
    sendMouse(picture, QEvent::MouseMove, press + QPoint(-500, 0));
    QCOMPARE(bar->value(), 224);
    QCOMPARE(ends.last().at(0).toBool(), false);
    QCOMPARE(ends.last().at(1).toBool(), true);
    QVERIFY(!m_strip->nextButton()->isEnabled());
    QVERIFY(m_strip->previousButton()->isEnabled());

    sendMouse(picture, QEvent::MouseMove, press + QPoint(300, 0));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(ends.last().at(0).toBool(), true);
    QCOMPARE(ends.last().at(1).toBool(), false);
    QVERIFY(!m_strip->previousButton()->isEnabled());
    QVERIFY(m_strip->nextButton()->isEnabled());
    sendMouse(viewport, QEvent::MouseButtonRelease, press + QPoint(300, 0));
}

// A press and a release 2 pixels apart on tile 2 count as a click, and both the area and the strip
// report index 2.
void TestScrollStrip::tileClickReportsItsIndex()
{
    QVERIFY(showStrip(4));
    ScrollWidget *area = m_strip->scrollWidget();
    QSignalSpy indexes(area, &ScrollWidget::indexChande);
    QSignalSpy images(m_strip, &ScrollWidgetW::imageClicked);

    Label *picture = area->items().at(2)->pictureLabel();
    const QPoint at = picture->mapToGlobal(QPoint(60, 40));
    sendMouse(picture, QEvent::MouseButtonPress, at);
    sendMouse(picture, QEvent::MouseButtonRelease, at + QPoint(2, 1));
    QCOMPARE(indexes.count(), 1);
    QCOMPARE(indexes.at(0).at(0).toInt(), 2);
    QCOMPARE(images.count(), 1);
    QCOMPARE(images.at(0).at(0).toInt(), 2);
    QCOMPARE(area->currentIndex(), 2);

    // A drag across a tile is no click.
    sendMouse(picture, QEvent::MouseButtonPress, at);
    sendMouse(picture, QEvent::MouseButtonRelease, at + QPoint(20, 0));
    QCOMPARE(indexes.count(), 1);

    // The tile's own slot counts as a click; a sender outside the list does not.
    QMetaObject::invokeMethod(area->items().at(0), "HandleImtImgClick");
    QCOMPARE(indexes.count(), 2);
    QCOMPARE(indexes.at(1).at(0).toInt(), 0);
    area->HandleImtImgClick();
    ContentWidget stranger{QPixmap(), QString()};
    connect(&stranger, &ContentWidget::click, area, &ScrollWidget::HandleImtImgClick);
    stranger.HandleImtImgClick();
    QCOMPARE(indexes.count(), 2);
    QCOMPARE(area->currentIndex(), 0);

    // The strip forwards any index to imageClicked, even 7 with only four tiles.
    m_strip->handleImpImgClick(7);
    QCOMPARE(images.last().at(0).toInt(), 7);
}

// Tiles are 208 x 142, so two tiles make the content 416 wide and three make it 624. addItems
// appends without rebuilding the existing tiles, and zero or negative counts add nothing.
// clearItems deletes the tiles, which the QPointer shows, but leaves the width alone until the
// next addItems call, even addItems(0), or until a resize of the strip.
void TestScrollStrip::tilesAppendAndClear()
{
    QVERIFY(showStrip(2));
    ScrollWidget *area = m_strip->scrollWidget();
    QWidget *content = area->contentWidget();
    QCOMPARE(content->size(), QSize(416, 142));

    const QList<ContentWidget *> first = area->items();
    area->addItems(1);
    QCOMPARE(area->items().size(), 3);
    QCOMPARE(area->items().mid(0, 2), first);
    QCOMPARE(content->width(), 624);

    area->addItems(0);
    area->addItems(-2);
    QCOMPARE(area->items().size(), 3);

    QPointer<ContentWidget> gone = first.at(0);
    area->clearItems();
    QVERIFY(area->items().isEmpty());
    QVERIFY(gone.isNull());
    // The content keeps its width until the next fill or resize.
    QCOMPARE(content->width(), 624);
    area->addItems(0);
    QCOMPARE(content->width(), 0);

    area->addItems(2);
    area->clearItems();
    QCOMPARE(content->width(), 416);
    m_strip->resize(kStripWidth + 10, 148);
    // Waited for, since the resize reaches the content through layout.
    QTRY_COMPARE(content->width(), 0);
}

// A tile made by the strip is named "item". A ContentWidget made on its own is named "frame" and
// shows its text argument in the text label. The picture label sits 2 pixels inside the tile edge
// and holds a 200 x 112 pixmap.
void TestScrollStrip::tileLayout()
{
    QVERIFY(showStrip(1));
    ContentWidget *tile = m_strip->scrollWidget()->items().at(0);
    QCOMPARE(tile->objectName(), QStringLiteral("item"));
    QCOMPARE(tile->size(), QSize(208, 142));
    QCOMPARE(tile->pictureLabel()->geometry(), QRect(2, 2, 204, 116));
    QCOMPARE(tile->textLabel()->geometry(), QRect(15, 82, 50, 30));
    QCOMPARE(tile->captionLabel()->geometry(), QRect(15, 118, 185, 18));
    QCOMPARE(tile->pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(200, 112));
    QVERIFY(tile->textLabel()->text().isEmpty());
    QVERIFY(tile->captionLabel()->text().isEmpty());

    ContentWidget own(QPixmap(), QStringLiteral("12:30"));
    QCOMPARE(own.objectName(), QStringLiteral("frame"));
    QCOMPARE(own.textLabel()->text(), QStringLiteral("12:30"));
}

// Teach type "2" gives the orange border and caption. "1" and a null string both get the green
// pair.
void TestScrollStrip::hoverColoursByClassKind_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QString>("caption");

    QTest::newRow("primary class") << QStringLiteral("2") << QColor(0xfc, 0xb1, 0x0a)
                                   << QStringLiteral("color:rgba(252, 177, 10, 1)");
    QTest::newRow("ordinary class") << QStringLiteral("1") << QColor(0x4f, 0xee, 0xcd)
                                    << QStringLiteral("color:rgb(8,188,149)");
    QTest::newRow("no class kind") << QString() << QColor(0x4f, 0xee, 0xcd)
                                   << QStringLiteral("color:rgb(8,188,149)");
}

// Pixels (0, 71) and (207, 71) lie on the left and right edges, at half the 142-pixel height of
// the 208-pixel tile. Hover is faked by setting WA_UnderMouse and sending Enter. Leave restores
// the white caption style, the text label y of 82 and the centred picture alignment.
void TestScrollStrip::hoverColoursByClassKind()
{
    QFETCH(QString, teachType);
    QFETCH(QColor, border);
    QFETCH(QString, caption);

    setClassKind(teachType);
    QVERIFY(showStrip(2));
    ContentWidget *tile = m_strip->scrollWidget()->items().at(0);

    // Not hovered: no border.
    QImage plain = tile->grab().toImage();
    QVERIFY(plain.pixelColor(0, 71) != border);

    // Hovered: the border in the class kind's colour, the caption tinted and
    // the text box lifted by 3 pixels.
    tile->setAttribute(Qt::WA_UnderMouse, true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tile, &enter);
    const QImage hovered = tile->grab().toImage();
    QCOMPARE(hovered.pixelColor(0, 71), border);
    QCOMPARE(hovered.pixelColor(207, 71), border);
    QVERIFY(tile->captionLabel()->styleSheet().startsWith(caption));
    QCOMPARE(tile->textLabel()->y(), 79);
    QCOMPARE(tile->pictureLabel()->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    // The file name ends in "primary" only for teach type "2".
    kavolo::test::saveScreenshot(tile, QStringLiteral("strip-tile-hover-") +
                                           (teachType == QLatin1String("2") ? "primary" : "ordinary"));

    tile->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    QCOMPARE(tile->captionLabel()->styleSheet(), QStringLiteral("color:white;font: 75 12pt 'Times New Roma'"));
    QCOMPARE(tile->textLabel()->y(), 82);
    QCOMPARE(tile->pictureLabel()->alignment(), Qt::Alignment(Qt::AlignCenter));
}

// The default delay is 3000 ms. hideSelf is expected one delay after a leave, unless an enter
// comes first.
void TestScrollStrip::hideDelay()
{
    ScrollWidgetW strip;
    QCOMPARE(strip.hideDelay(), 3000);
    QSignalSpy hides(&strip, &ScrollWidgetW::hideSelf);
    QEvent leave(QEvent::Leave);
    QEvent enter(QEvent::Enter);

    // Leaving and coming back in time asks for nothing; the wait is long enough that the way back
    // comes in time also on a loaded machine.
    strip.setHideDelay(1000);
    QApplication::sendEvent(&strip, &leave);
    // Handles whatever the leave posted before the enter arrives, so the enter is processed after
    // the leave.
    QVERIFY(kavolo::test::flushPostedEvents());
    QApplication::sendEvent(&strip, &enter);
    // The hide the leave had asked for has fallen due by now.
    QVERIFY(kavolo::test::runTimersDueWithin(1100));
    QCOMPARE(hides.count(), 0);

    // With an 80 ms delay, 240 ms is three delays. A repeating wait would have fired twice more in
    // that time, so a single hide shows the wait fires only once.
    strip.setHideDelay(80);
    // Staying away asks once.
    QApplication::sendEvent(&strip, &leave);
    QTRY_COMPARE(hides.count(), 1);
    // A wait left running would have asked twice more by now.
    QVERIFY(kavolo::test::runTimersDueWithin(240));
    QCOMPARE(hides.count(), 1);

    // Leaving again restarts the wait.
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(&strip, &leave);
    QTest::qWait(40);
    QApplication::sendEvent(&strip, &leave);
    QTRY_COMPARE(hides.count(), 2);
    QVERIFY(clock.elapsed() >= 110);
}

// At 1000 pixels wide the viewport is 1000 - 128 = 872, so six 208-pixel tiles give a maximum of
// 1248 - 872 = 376. One next click scrolls to 100, and one previous click returns to 0.
void TestScrollStrip::screenshot()
{
    setClassKind(QStringLiteral("2"));
    QVERIFY(showStrip(6));
    m_strip->resize(1000, 148);
    QTRY_COMPARE(m_strip->scrollWidget()->horizontalScrollBar()->maximum(), 6 * 208 - (1000 - 128));
    m_strip->nextButton()->click();
    m_strip->scrollWidget()->items().at(2)->setAttribute(Qt::WA_UnderMouse, true);
    QVERIFY(kavolo::test::saveScreenshot(m_strip, QStringLiteral("scrollstrip")));

    m_strip->previousButton()->click();
    QVERIFY(!m_strip->previousButton()->isEnabled());
    QVERIFY(kavolo::test::saveScreenshot(m_strip, QStringLiteral("scrollstrip-at-start")));
}

QTEST_MAIN(TestScrollStrip)
#include "tst_scrollstrip.moc"
