/*
 * Tests the contest windows: the tug bar LProgress, the start dialog Dialog_PK, the points dialog,
 * the score strip, the result dialog and the OpenBox it opens. LProgress is rendered twice:
 * RecordingDevice hands QPainter a RecordingEngine that logs each rectangle, ellipse and pixmap as
 * a PaintOp for exact geometry checks, and paintImage rasterises for colour checks. OpenBox
 * windows are found among the top-level widgets, and cleanup deletes them after every test so the
 * next test finds only its own. Timed tests hold the self-deleting windows in QPointers and check
 * lower bounds on how long they lived.
 */
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_progresswnd.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/lprogress.h"
#include "classroom/openbox.h"
#include "classroomfixture.h"
#include "pkfixture.h"
#include "soundspy.h"

using namespace kavolo::test;

namespace {

// One drawing call of a painted widget.
struct PaintOp
{
    QString kind; // "rect", "ellipse", "pixmap"
    QRect rect;
    // Taken from the last brush the engine saw through updateState; pixmap ops carry an invalid
    // QColor.
    QColor colour; // the brush colour of rectangles and ellipses
};

// Records what a widget paints instead of rasterising it.
class RecordingEngine : public QPaintEngine
{
public:
    // AllFeatures tells QPainter the engine supports everything, so drawing calls reach the
    // overrides rather than being emulated.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    // Begin and end always succeed; there is no target to prepare or flush.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Only the brush is tracked, so a recorded colour is the fill colour; pen changes are ignored.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyBrush)
            m_brush = state.brush();
    }
    // Both integer and floating overloads log one op per rectangle, the floating one rounded with
    // toRect.
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            ops.append({QStringLiteral("rect"), rects[i], m_brush.color()});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            ops.append({QStringLiteral("rect"), rects[i].toRect(), m_brush.color()});
    }
    void drawEllipse(const QRect &rect) override { ops.append({QStringLiteral("ellipse"), rect, m_brush.color()}); }
    void drawEllipse(const QRectF &rect) override
    {
        ops.append({QStringLiteral("ellipse"), rect.toRect(), m_brush.color()});
    }
    // Only the target rectangle is kept; the pixmap and its source rectangle are dropped.
    void drawPixmap(const QRectF &rect, const QPixmap &, const QRectF &) override
    {
        ops.append({QStringLiteral("pixmap"), rect.toRect(), QColor()});
    }
    // Overridden to satisfy the engine interface; polygons are not recorded.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    QVector<PaintOp> ops;

private:
    QBrush m_brush;
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size)
        : m_size(size)
    {
    }
    // paintEngine is const, so the engine member is mutable to hand out a writable pointer.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QVector<PaintOp> ops() const { return m_engine.ops; }

protected:
    // Fixed metrics: 96 dpi, depth 32 and pixel ratio 1, so painting is neither scaled nor
    // converted; any other metric answers with the width.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmNumColors:
            return INT_MAX;
        default:
            return m_size.width();
        }
    }

private:
    QSize m_size;
    mutable RecordingEngine m_engine;
};

// render with an empty region covers the whole widget, and empty render flags leave out the
// background and children, so only the bar's own painting is logged. The painter is scoped so
// painting has ended before the ops are read.
QVector<PaintOp> paintOps(LProgress &bar)
{
    RecordingDevice device(bar.size());
    {
        QPainter painter(&device);
        bar.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    return device.ops();
}

QImage paintImage(LProgress &bar)
{
    // Filled transparent so pixels the bar never paints keep alpha 0, which tugBarColours checks.
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

QVector<PaintOp> opsOf(const QVector<PaintOp> &ops, const QString &kind)
{
    QVector<PaintOp> found;
    for (const PaintOp &op : ops) {
        if (op.kind == kind)
            found.append(op);
    }
    return found;
}

const QColor kBlue(22, 132, 242);
const QColor kRed(242, 48, 22);

// First OpenBox among the top-level windows, or null when none is open.
OpenBox *openBoxWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<OpenBox *>(widget))
            return box;
    }
    return nullptr;
}

// topLevelWidgets returns a list, so deleting a box inside the loop does not change what is
// iterated.
void deleteBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<OpenBox *>(widget))
            delete widget;
    }
}

// Matches the exact style sheet OpenBox::setDigit is expected to set; any other text, extra spaces
// included, fails.
bool showsDigit(QWidget *label, int digit)
{
    return label->styleSheet() == QStringLiteral("border-image:url(:/icon/playres/Num_%1.png);").arg(digit);
}

// Sent synchronously with the global position mapped from the widget position; the event's button
// is always the left one.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at (40, 40) and drags by (120, 80); returns how far the window moved.
QPoint dragBy(QWidget *window)
{
    const QPoint before = window->pos();
    sendMouse(window, QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, QPoint(160, 120), Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, QPoint(160, 120), Qt::NoButton);
    return window->pos() - before;
}

} // namespace

// The contest windows: the tug bar's drawing, the start dialog's scaling and
// countdown, the points dialog, the score strip, the result and its box.
class TestPkDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tugBarGeometry_data();
    void tugBarGeometry();
    void tugBarColours();

    void startDialogScales_data();
    void startDialogScales();
    void startDialogScalingAddsUp();
    void startDialogCountsDown();
    void startDialogCloseButtonOnce();

    void pointsDialog();
    void scoreStrip();

    void resultLayout_data();
    void resultLayout();
    void resultPhotosOnTie();
    void boxDigits_data();
    void boxDigits();
    void setDigitIgnoresOtherValues();
    void openBoxFromResult();
    void boxGoesAfterFiveSeconds();
};

void TestPkDialogs::initTestCase()
{
    QVERIFY(classroom::makeContestFiles());
}

// Removes boxes left open by a test, since openBoxWindow takes the first one it finds.
void TestPkDialogs::cleanup()
{
    deleteBoxes();
}

// On a 300x20 bar the band runs from x 5 to 295 (290 wide) at y 5, height 10. For 3 to 1, blue
// takes 290*3/4 = 217.5, truncated to 217, so red starts at 222 with 73 left. The 20x20 marker is
// centred on the boundary, at its left edge 212.
void TestPkDialogs::tugBarGeometry_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<QRect>("leftRect"); // null: none expected
    QTest::addColumn<QRect>("rightRect");
    QTest::addColumn<bool>("caps");
    QTest::addColumn<int>("markerCentre");

    QTest::newRow("3 to 1") << 3 << 1 << QRect(5, 5, 217, 10) << QRect(222, 5, 73, 10) << true << 222;
    QTest::newRow("even") << 10 << 10 << QRect(5, 5, 145, 10) << QRect(150, 5, 145, 10) << true << 150;
    QTest::newRow("left none") << 0 << 5 << QRect() << QRect(5, 5, 290, 10) << true << 5;
    // With no points on either side nothing is drawn but the marker, parked at the left end.
    QTest::newRow("both none") << 0 << 0 << QRect() << QRect() << false << 5;
    // A negative value counts as none instead of dividing by zero.
    QTest::newRow("negative left") << -1 << 1 << QRect() << QRect(5, 5, 290, 10) << true << 5;
    // The negative side counts as none, so the whole band is blue and the marker sits at the right
    // end.
    QTest::newRow("negative right") << 4 << -4 << QRect(5, 5, 290, 10) << QRect() << true << 295;
}

void TestPkDialogs::tugBarGeometry()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QRect, leftRect);
    QFETCH(QRect, rightRect);
    QFETCH(bool, caps);
    QFETCH(int, markerCentre);

    LProgress bar;
    bar.m_leftColor = kBlue;
    bar.m_rightColor = kRed;
    bar.m_leftValue = left;
    bar.m_rightValue = right;
    bar.resize(300, 20);
    const QVector<PaintOp> ops = paintOps(bar);

    QVector<QRect> blueRects;
    QVector<QRect> redRects;
    for (const PaintOp &op : opsOf(ops, QStringLiteral("rect"))) {
        // Any rectangle not in the left colour counts as red.
        if (op.rect.width() == 0)
            continue; // a zero-length part
        (op.colour == kBlue ? blueRects : redRects).append(op.rect);
    }
    // Each side draws at most one rectangle.
    QCOMPARE(blueRects, leftRect.isNull() ? QVector<QRect>() : QVector<QRect>{leftRect});
    QCOMPARE(redRects, rightRect.isNull() ? QVector<QRect>() : QVector<QRect>{rightRect});

    const QVector<PaintOp> ellipses = opsOf(ops, QStringLiteral("ellipse"));
    // Caps are ellipses at both ends, left blue then right red, drawn whenever either side has
    // points.
    if (caps) {
        QCOMPARE(ellipses.size(), 2);
        QCOMPARE(ellipses.at(0).rect, QRect(0, 5, 10, 9));
        QCOMPARE(ellipses.at(0).colour, kBlue);
        QCOMPARE(ellipses.at(1).rect, QRect(290, 5, 10, 9));
        QCOMPARE(ellipses.at(1).colour, kRed);
    } else {
        QVERIFY(ellipses.isEmpty());
    }

    const QVector<PaintOp> pixmaps = opsOf(ops, QStringLiteral("pixmap"));
    // The marker pixmap is drawn once in every row, including both none.
    QCOMPARE(pixmaps.size(), 1);
    QCOMPARE(pixmaps.at(0).rect.size(), QSize(20, 20));
    QCOMPARE(pixmaps.at(0).rect.topLeft(), QPoint(markerCentre - 10, 0));
}

void TestPkDialogs::tugBarColours()
{
    LProgress bar;
    bar.m_leftColor = kBlue;
    bar.m_rightColor = kRed;
    bar.m_leftValue = 3;
    bar.m_rightValue = 1;
    bar.resize(300, 20);
    QImage image = paintImage(bar);
    // x 100 lies in the blue part (before 222) and x 250 in the red part; y 2 is above the band,
    // which spans y 5 to 15.
    QCOMPARE(image.pixelColor(100, 10), kBlue);
    QCOMPARE(image.pixelColor(250, 10), kRed);
    QCOMPARE(image.pixelColor(100, 2).alpha(), 0); // the band takes the middle half

    bar.m_leftValue = 10;
    bar.m_rightValue = 10;
    image = paintImage(bar);
    // The boundary at x 150 lies under the marker; just above it the colours change.
    QCOMPARE(image.pixelColor(100, 5), kBlue);
    QCOMPARE(image.pixelColor(200, 5), kRed);
}

// scaleToRect snaps the rectangle to a known size and scales the window from m_lastSize by
// truncation: for 1280x720, 1481*1280/1920 = 987.3 gives 987 and 836*720/1080 = 557.3 gives 557;
// for 1600x900, 836*900/1080 = 696.7 gives 696.
void TestPkDialogs::startDialogScales_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("snapped");
    QTest::addColumn<QSize>("window");
    QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 720) << QSize(987, 557);
    // Near sizes snap, and the (5, 5) offset is dropped as well.
    QTest::newRow("near 1280") << QRect(5, 5, 1285, 700) << QRect(0, 0, 1280, 720) << QSize(987, 557);
    QTest::newRow("near 1920") << QRect(0, 0, 1925, 900) << QRect(0, 0, 1920, 1080) << QSize(1481, 836);
    QTest::newRow("below 1920") << QRect(0, 0, 1915, 1200) << QRect(0, 0, 1920, 1080) << QSize(1481, 836);
    QTest::newRow("1600x900") << QRect(0, 0, 1600, 900) << QRect(0, 0, 1600, 900) << QSize(1234, 696);
}

void TestPkDialogs::startDialogScales()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, snapped);
    QFETCH(QSize, window);

    auto *dialog = new Dialog_PK;
    // A new dialog is already sized for 1920x1080, which later scales start from.
    QCOMPARE(dialog->size(), QSize(1481, 836));
    QCOMPARE(dialog->m_lastSize, QSize(1920, 1080));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    dialog->scaleToRect(rect);
    // scaleToRect writes the snapped rectangle back into its argument.
    QCOMPARE(rect, snapped);
    QCOMPARE(dialog->size(), window);
    QCOMPARE(dialog->m_lastSize, snapped.size());

    // Child geometry is checked for the 1280 rows only.
    if (snapped.width() == 1280) {
        QCOMPARE(dialog->ui->title->geometry(), QRect(285, 44, 340, 160));
        QCOMPARE(dialog->ui->ourTeamPhoW->minimumSize(), QSize(133, 133));
        QCOMPARE(dialog->ui->theirTeamPhoW->maximumSize(), QSize(133, 133));
        QCOMPARE(dialog->ui->widget_2->geometry(), QRect(281, 240, 386, 183));
        QCOMPARE(dialog->ui->widget->pos(), QPoint(873, 6));
        QCOMPARE(dialog->ui->widget_3->pos(), QPoint(293, 486));
        // Only the positions of the chip and the hint line scale.
        QCOMPARE(dialog->ui->widget->size(), QSize(91, 21));
    }
    delete dialog;
}

// Each scale starts from the current, already truncated sizes, so going 1920 to 1280 and back
// loses a pixel: 987*1920/1280 = 1480.5 gives 1480, 557*1.5 = 835.5 gives 835, and the title's
// 285*1.5 = 427.5 gives x 427.
void TestPkDialogs::startDialogScalingAddsUp()
{
    Dialog_PK dialog;
    QRect small(0, 0, 1280, 720);
    dialog.scaleToRect(small);
    QRect large(0, 0, 1920, 1080);
    dialog.scaleToRect(large);
    QCOMPARE(dialog.size(), QSize(1480, 835));
    QCOMPARE(dialog.ui->title->geometry(), QRect(427, 66, 510, 240));
}

void TestPkDialogs::startDialogCountsDown()
{
    auto *dialog = new Dialog_PK;
    QPointer<Dialog_PK> guard(dialog);
    QSignalSpy closed(dialog, &Dialog_PK::wndClose);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dialog->ui->leftTime->text(), QStringLiteral("5"));
    dialog->show();

    QStringList shown{dialog->ui->leftTime->text()};
    // Records the label at each timeout; the expected list holds the text after each tick's
    // update, with the closing tick leaving 1 in place.
    connect(dialog->m_timer, &QTimer::timeout, this, [&] {
        if (guard)
            shown << guard->ui->leftTime->text();
    });
    // The dialog deletes itself when the countdown ends; the QPointer turns null then.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 20000);
    QCOMPARE(closed.count(), 1);
    // Each 1 s tick of a coarse timer may come up to 5 % early.
    QVERIFY2(clock.elapsed() >= 4700, qPrintable(QString::number(clock.elapsed())));
    // The fifth tick closes the window instead of showing 0.
    QCOMPARE(shown, (QStringList{"5", "4", "3", "2", "1", "1"}));
}

void TestPkDialogs::startDialogCloseButtonOnce()
{
    auto *dialog = new Dialog_PK;
    QPointer<Dialog_PK> guard(dialog);
    QSignalSpy closed(dialog, &Dialog_PK::wndClose);
    dialog->show();
    // Two clicks and a direct onClose must still emit wndClose only once.
    dialog->ui->closeBtn->click();
    dialog->ui->closeBtn->click();
    dialog->onClose();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog->isVisible());
    // The window is hidden at once but deleted later, so the guard is polled.
    QTRY_VERIFY(guard.isNull());
}

void TestPkDialogs::pointsDialog()
{
    auto *dialog = new Dialog_PK_GetPoints;
    QPointer<Dialog_PK_GetPoints> guard(dialog);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    dialog->show();

    const QPixmap ours = classroom::teamPicture(QStringLiteral("#1684f2"), 120);
    const QPixmap theirs = classroom::teamPicture(QStringLiteral("#d43b39"), 50);
    dialog->setMyTeamPhoto(ours);
    dialog->setOtherTeamPhoto(theirs);
    // Photos of 120 and 50 pixels are both scaled to the 70x70 label, keeping the team colour at
    // pixel (1, 1).
    QCOMPARE(dialog->ui->ourPho->size(), QSize(70, 70));
    QCOMPARE(dialog->ui->ourPho->pixmap().size(), dialog->ui->ourPho->size());
    QCOMPARE(dialog->ui->theirPho->pixmap().size(), dialog->ui->theirPho->size());
    QCOMPARE(dialog->ui->theirPho->pixmap().toImage().pixelColor(1, 1), QColor(0xd4, 0x3b, 0x39));

    // Dragging moves it (the strip below cannot be dragged).
    QCOMPARE(dragBy(dialog), QPoint(120, 80));

    bool chipShown = false;
    // Latches true if widget_4 is ever visible at a tick before the dialog goes.
    connect(dialog->m_timer, &QTimer::timeout, this, [&] { chipShown = chipShown || !guard->ui->widget_4->isHidden(); });
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 20000);
    QVERIFY(!chipShown);
    // Lower bound on how long the dialog lived before deleting itself.
    QVERIFY2(clock.elapsed() >= 2700, qPrintable(QString::number(clock.elapsed())));
}

void TestPkDialogs::scoreStrip()
{
    Dialog_PK_progressWnd strip;
    LProgress *bar = strip.ui->progressBar;
    QCOMPARE(bar->m_leftValue, 10);
    QCOMPARE(bar->m_rightValue, 10);
    QCOMPARE(bar->m_leftColor, kBlue);
    QCOMPARE(bar->m_rightColor, kRed);
    QVERIFY(!(strip.windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(strip.windowTitle(), QStringLiteral("Vantrel"));

    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // The strip ignores the drag and stays where it was.
    QCOMPARE(dragBy(&strip), QPoint(0, 0));

    strip.setScores(30, 10);
    QCOMPARE(strip.ui->label_3->text(), QStringLiteral("30"));
    QCOMPARE(strip.ui->label_4->text(), QStringLiteral("10"));
    // Both scores 0 update the labels but leave the bar at its previous 30 to 10.
    strip.setScores(0, 0);
    QCOMPARE(strip.ui->label_3->text(), QStringLiteral("0"));
    QCOMPARE(strip.ui->label_4->text(), QStringLiteral("0"));
    QCOMPARE(bar->m_leftValue, 30);
    QCOMPARE(bar->m_rightValue, 10);
    // One non-zero score is enough to update the bar.
    strip.setScores(0, 7);
    QCOMPARE(bar->m_leftValue, 0);
    QCOMPARE(bar->m_rightValue, 7);
}

void TestPkDialogs::resultLayout_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("winnerRow");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("boxButton");
    // Outcome 1 is the own team's win and 0 the other's; 2 is a tie, with no winner row. The box
    // button is shown for 1 and 2 but not for 0.
    QTest::newRow("own team won") << 1 << true << "PK_ourTeam.png" << "蓝鲸队获得胜利！" << true;
    QTest::newRow("other team won") << 0 << true << "PK_theirTeam.png" << "火狐队获得胜利！" << false;
    QTest::newRow("tie") << 2 << false << "" << "平局" << true;
}

void TestPkDialogs::resultLayout()
{
    QFETCH(int, result);
    QFETCH(bool, winnerRow);
    QFETCH(QString, frame);
    QFETCH(QString, name);
    QFETCH(bool, boxButton);

    Dialog_PK_Result dialog;
    // A new dialog has no outcome (-1) and a box score of 0.
    QCOMPARE(dialog.m_result, -1);
    QCOMPARE(dialog.m_boxScore, 0);
    QCOMPARE(dialog.ui->progressBar->m_leftColor, kBlue);
    QCOMPARE(dialog.ui->progressBar->m_rightColor, kRed);
    dialog.ui->ourTeamName->setText(QStringLiteral("蓝鲸"));
    dialog.ui->theirTeamName->setText(QStringLiteral("火狐"));
    dialog.setMyTeamPhoto(classroom::teamPicture(QStringLiteral("#1684f2")));
    dialog.setOtherTeamPhoto(classroom::teamPicture(QStringLiteral("#d43b39")));
    // No winner picture exists until an outcome is shown.
    QVERIFY(dialog.ui->winnerPho->pixmap().isNull());
    dialog.show();

    dialog.m_result = result;
    dialog.showResult(result);
    QCOMPARE(!dialog.ui->widget->isHidden(), winnerRow);
    QCOMPARE(!dialog.ui->widget_3->isHidden(), !winnerRow);
    QCOMPARE(dialog.ui->winnerName->text(), name);
    QCOMPARE(!dialog.ui->btnOpenBox->isHidden(), boxButton);
    if (boxButton)
        QVERIFY(dialog.ui->btnOpenBox->styleSheet().contains(QStringLiteral("openBox_tied.png")));
    if (winnerRow) {
        QCOMPARE(dialog.ui->winnerP->styleSheet(),
                 QStringLiteral("QWidget#winnerP{border-image:url(:/icon/playres/%1);}").arg(frame));
        const QImage shown = dialog.ui->winnerPho->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(70, 70));
        // The winner picture is the winning side's photo scaled to 70x70.
        QCOMPARE(shown.pixelColor(1, 1), result == 1 ? QColor(0x16, 0x84, 0xf2) : QColor(0xd4, 0x3b, 0x39));
    }

    // Any other outcome leaves the window as it is.
    const QString before = dialog.ui->winnerName->text();
    const bool buttonBefore = dialog.ui->btnOpenBox->isHidden();
    dialog.showResult(7);
    QCOMPARE(dialog.ui->winnerName->text(), before);
    QCOMPARE(dialog.ui->btnOpenBox->isHidden(), buttonBefore);

    // The close button hides the dialog; it is on the stack, so it is not deleted here.
    dialog.ui->closeBtn->click();
    QVERIFY(!dialog.isVisible());
}

void TestPkDialogs::resultPhotosOnTie()
{
    Dialog_PK_Result dialog;
    dialog.m_result = 2;
    dialog.showResult(2);
    dialog.setMyTeamPhoto(classroom::teamPicture(QStringLiteral("#1684f2"), 200));
    // After a tie the photos go straight to the side labels at 70x70, whatever their input size.
    QCOMPARE(dialog.ui->ourPho->pixmap().size(), QSize(70, 70));
    dialog.setOtherTeamPhoto(classroom::teamPicture(QStringLiteral("#d43b39"), 40));
    QCOMPARE(dialog.ui->theirPho->pixmap().size(), QSize(70, 70));
    QCOMPARE(dialog.ui->theirPho->pixmap().toImage().pixelColor(1, 1), QColor(0xd4, 0x3b, 0x39));
    QVERIFY(dialog.ui->winnerPho->pixmap().isNull());
    // The kept photo is stored already scaled.
    QCOMPARE(dialog.m_myTeamPhoto.size(), QSize(70, 70));

    // Without an outcome the pictures are only kept.
    Dialog_PK_Result fresh;
    fresh.setMyTeamPhoto(classroom::teamPicture(QStringLiteral("#1684f2")));
    QVERIFY(fresh.ui->ourPho->pixmap().isNull());
    QCOMPARE(fresh.m_myTeamPhoto.size(), QSize(70, 70));
}

void TestPkDialogs::boxDigits_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<QList<int>>("digits"); // num_1, num_2, num_3; -1 none; -2 hidden
    // One and two digit scores hide the unused leading labels; 1000 hides none but sets no digit.
    QTest::newRow("7") << 7 << QList<int>{-2, -2, 7};
    QTest::newRow("42") << 42 << QList<int>{-2, 4, 2};
    QTest::newRow("305") << 305 << QList<int>{3, 0, 5};
    QTest::newRow("1000") << 1000 << QList<int>{-1, -1, -1};
}

void TestPkDialogs::boxDigits()
{
    QFETCH(int, score);
    QFETCH(QList<int>, digits);

    Dialog_PK_Result dialog;
    dialog.m_result = 1;
    dialog.showResult(1);
    dialog.m_boxScore = score;
    dialog.show();
    // The click opens an OpenBox as a separate top-level window, which cleanup deletes.
    dialog.ui->btnOpenBox->click();
    OpenBox *box = openBoxWindow();
    QVERIFY(box);
    const QList<QLabel *> labels{box->ui->num_1, box->ui->num_2, box->ui->num_3};
    for (int i = 0; i < 3; ++i) {
        const int digit = digits.at(i);
        QCOMPARE(labels.at(i)->isHidden(), digit == -2);
        if (digit >= 0)
            QVERIFY2(showsDigit(labels.at(i), digit), qPrintable(labels.at(i)->styleSheet()));
        else
            QVERIFY(!labels.at(i)->styleSheet().contains(QStringLiteral("Num_")));
    }
}

void TestPkDialogs::setDigitIgnoresOtherValues()
{
    QLabel label;
    // Values outside 0 to 9 leave the label as it was, and a null label is ignored.
    OpenBox::setDigit(&label, 9);
    QVERIFY(showsDigit(&label, 9));
    OpenBox::setDigit(&label, 10);
    OpenBox::setDigit(&label, -1);
    QVERIFY(showsDigit(&label, 9));
    OpenBox::setDigit(nullptr, 3);
}

void TestPkDialogs::openBoxFromResult()
{
    SoundSpy spy;
    Dialog_PK_Result dialog;
    dialog.m_result = 2;
    dialog.showResult(2);
    dialog.m_boxScore = 42;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.ui->btnOpenBox->click();
    // Opening the box hides the result dialog.
    QVERIFY(!dialog.isVisible());

    OpenBox *box = openBoxWindow();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowFlags() & ~Qt::WindowType_Mask,
             Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    QCOMPARE(box->ui->label_4->styleSheet(), QStringLiteral("border-image:url(:/icon/playres/add.png);"));
    QCOMPARE(box->ui->label_3->size(), QSize(42, 18));
    QCOMPARE(box->m_movie->fileName(), QDir(classroom::effectsDir()).filePath(QStringLiteral("pk-treasure.gif")));
    QCOMPARE(box->m_movie->state(), QMovie::Running);
    // 200x100 artwork on the 266 wide label.
    QCOMPARE(box->m_movie->scaledSize(), QSize(266, 133));
    QCOMPARE(box->ui->label->movie(), box->m_movie);

    // The award sound plays once, with one loop.
    QCOMPARE(spy.playedNames(), QStringList{QStringLiteral("get_award.wav")});
    QCOMPARE(spy.plays().first().loops, 1);

    auto *pop = box->findChild<QPropertyAnimation *>();
    QVERIFY(pop);
    QCOMPARE(pop->targetObject(), box->ui->widget_3);
    QCOMPARE(pop->duration(), 500);
    // The pop starts and ends at the group's own geometry; at 250 of its 500 ms the group is 1.5
    // times as large from the same top-left corner.
    const QRect group = box->ui->widget_3->geometry();
    QCOMPARE(pop->keyValueAt(0).toRect(), group);
    QCOMPARE(pop->keyValueAt(1).toRect(), group);
    pop->setCurrentTime(250);
    QCOMPARE(box->ui->widget_3->geometry(),
             QRect(group.topLeft(), QSize(group.width() * 3 / 2, group.height() * 3 / 2)));
}

void TestPkDialogs::boxGoesAfterFiveSeconds()
{
    // A box alone with a long looping animation still goes at the fifth tick,
    // and its pop animation with it.
    QVERIFY(classroom::makeGif(QDir(classroom::effectsDir()).filePath(QStringLiteral("long.gif")), 250, true));
    auto *box = new OpenBox;
    QPointer<OpenBox> guard(box);
    box->m_movie->setFileName(QDir(classroom::effectsDir()).filePath(QStringLiteral("long.gif")));
    // Parented to the box, so it is deleted with the box and its QPointer turns null.
    QPointer<QPropertyAnimation> pop(new QPropertyAnimation(box->ui->widget_3, "geometry", box));
    box->show();
    box->m_movie->start();
    QElapsedTimer clock;
    clock.start();
    qint64 lived = -1;
    // Records the box's age at the moment it is destroyed.
    connect(box, &QObject::destroyed, this, [&] { lived = clock.elapsed(); });

    QVERIFY(!guard.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 20000);
    QVERIFY(pop.isNull());
    // It lived its five ticks (each up to 5 % early), counted to the moment it went.
    QVERIFY2(lived >= 4700, qPrintable(QString::number(lived)));
}

QTEST_MAIN(TestPkDialogs)
#include "tst_pkdialogs.moc"
