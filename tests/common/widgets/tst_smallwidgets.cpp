/*
 * Qt Test suite for three small widgets: the click tolerance of Label, the press-time click of
 * PictureLabel, and the event marks that InheritedSlider builds from PlayBackStc records. Label is
 * placed inside a ReleaseRecorder parent so the test can count the releases the label passes on.
 * The slider places each mark while painting, so every test that reads markerX first calls grab(),
 * and the hit tests rely on the positions placed there.
 */
#include <QtTest>

#include <QMouseEvent>
#include <QWidget>

#include "common/inheritedslider.h"
#include "common/label.h"
#include "common/picturelabel.h"
#include "entity/playbackstc.h"

namespace {

// Counts the mouse releases that reach it, i.e. those its child passed on.
class ReleaseRecorder : public QWidget
{
public:
    // Never reset; each data row builds a new parent.
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++releases;
        event->accept();
    }
};

// Like the strip helper, but with a chosen button, so right and middle presses can be tested.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &globalPos, Qt::MouseButton button)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, target->mapFromGlobal(globalPos), globalPos, button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// No button is held, so the slider sees a hover move, not a drag. pos is in slider coordinates.
void sendMove(QWidget *target, const QPoint &pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// eventObjectId is 1000 + type, so a reported record can be traced back to the mark it came from.
PlayBackStc mark(int type, qint64 time, int markerX = 0)
{
    PlayBackStc record;
    record.eventType = type;
    record.videoMillisecond = time;
    record.eventObjectId = 1000 + type;
    record.markerX = markerX;
    return record;
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void labelClickTolerance_data();
    void labelClickTolerance();
    void pictureLabelClicksOnPressOfAnyButton_data();
    void pictureLabelClicksOnPressOfAnyButton();

    void defaultPlayBackRecord();
    void setPlayBackListKeepsPlacedMarks();
    void markPositions_data();
    void markPositions();
    void hiddenMarksAreNotPlaced();
    void markUnderMouse_data();
    void markUnderMouse();
};

// A left press and release less than 5 pixels apart is a click: 4.47 counts, but exactly 5 (3, 4)
// does not. Any release 5 or more pixels away is passed to the parent, whatever the button. A
// right release in place is neither a click nor passed on.
void TestSmallWidgets::labelClickTolerance_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseDelta");
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<bool>("passedOn");

    QTest::newRow("left, same point") << int(Qt::LeftButton) << QPoint(0, 0) << true << false;
    QTest::newRow("left, 3 across") << int(Qt::LeftButton) << QPoint(3, 0) << true << false;
    QTest::newRow("left, 4.47 away") << int(Qt::LeftButton) << QPoint(-4, 2) << true << false;
    QTest::newRow("left, exactly 5 away") << int(Qt::LeftButton) << QPoint(3, 4) << false << true;
    QTest::newRow("left, far drag") << int(Qt::LeftButton) << QPoint(0, -40) << false << true;
    QTest::newRow("right, same point") << int(Qt::RightButton) << QPoint(0, 0) << false << false;
    QTest::newRow("right, 5 away") << int(Qt::RightButton) << QPoint(5, 0) << false << true;
}

void TestSmallWidgets::labelClickTolerance()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseDelta);
    QFETCH(bool, clicked);
    QFETCH(bool, passedOn);

    ReleaseRecorder parent;
    parent.resize(200, 200);
    auto label = new Label(&parent);
    label->setGeometry(50, 50, 100, 100);
    QSignalSpy spy(label, &Label::clicked);

    const QPoint press = label->mapToGlobal(QPoint(50, 50));
    sendMouse(label, QEvent::MouseButtonPress, press, Qt::MouseButton(button));
    QCOMPARE(spy.count(), 0);
    sendMouse(label, QEvent::MouseButtonRelease, press + releaseDelta, Qt::MouseButton(button));

    QCOMPARE(spy.count(), clicked ? 1 : 0);
    QCOMPARE(parent.releases, passedOn ? 1 : 0);
}

void TestSmallWidgets::pictureLabelClicksOnPressOfAnyButton_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

// The click comes on the press of any button; the release adds no second click.
void TestSmallWidgets::pictureLabelClicksOnPressOfAnyButton()
{
    QFETCH(int, button);
    PictureLabel label;
    label.resize(50, 20);
    QSignalSpy spy(&label, &PictureLabel::click);

    sendMouse(&label, QEvent::MouseButtonPress, label.mapToGlobal(QPoint(5, 5)),
              Qt::MouseButton(button));
    QCOMPARE(spy.count(), 1);
    sendMouse(&label, QEvent::MouseButtonRelease, label.mapToGlobal(QPoint(5, 5)),
              Qt::MouseButton(button));
    QCOMPARE(spy.count(), 1);
}

void TestSmallWidgets::defaultPlayBackRecord()
{
    const PlayBackStc none;
    QCOMPARE(none.eventType, -1);
    QCOMPARE(none.markerX, -100);
    // The two 64-bit words of the null picture rectangle are 0 and -1.
    QVERIFY(none.imageRect.isNull());
    QCOMPARE(none.imageRect, QRect(QPoint(0, 0), QPoint(-1, -1)));

    // It travels as a meta type through queued connections.
    InheritedSlider slider;
    QVERIFY(QMetaType::type("PlayBackStc") != QMetaType::UnknownType);
    QVariant value = QVariant::fromValue(mark(3, 42, 9));
    QCOMPARE(value.value<PlayBackStc>().videoMillisecond, qint64(42));
}

// Records with a negative markerX (-1, -100) are dropped, while 0 is kept. An empty list leaves
// the previous list in place. A non-empty list replaces it, even when all of its records are
// dropped.
void TestSmallWidgets::setPlayBackListKeepsPlacedMarks()
{
    InheritedSlider slider;
    slider.setPlayBackList({mark(1, 100, -1), mark(2, 200, 0), mark(3, 300, 7)});
    const QVector<PlayBackStc> kept = slider.playBackList();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).eventType, 2);
    QCOMPARE(kept.at(1).eventType, 3);

    slider.setPlayBackList({});
    QCOMPARE(slider.playBackList().size(), 2);

    slider.setPlayBackList({mark(5, 500, -100)});
    QVERIFY(slider.playBackList().isEmpty());
}

// Every row fits x = 5 + (time - minimum) * (width - 10) / (maximum - minimum) in integer
// arithmetic, with 5 for an empty range. Example: 410 wide, range 0 to 3, time 1 gives 5 + 400 / 3
// = 5 + 133 = 138.
void TestSmallWidgets::markPositions_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("x");

    QTest::newRow("middle") << 410 << 0 << 100000 << qint64(50000) << 205;
    QTest::newRow("start") << 410 << 0 << 100000 << qint64(0) << 5;
    QTest::newRow("end") << 410 << 0 << 100000 << qint64(100000) << 405;
    QTest::newRow("truncated") << 410 << 0 << 3 << qint64(1) << 138;
    QTest::newRow("range not from 0") << 210 << 1000 << 2000 << qint64(1500) << 105;
    QTest::newRow("zero range") << 410 << 5000 << 5000 << qint64(5000) << 5;
    QTest::newRow("zero range, later time") << 410 << 0 << 0 << qint64(70000) << 5;
}

void TestSmallWidgets::markPositions()
{
    QFETCH(int, width);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(qint64, time);
    QFETCH(int, x);

    InheritedSlider slider;
    QVERIFY(!slider.markerImage().isNull());
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(minimum, maximum);
    slider.resize(width, 22);
    // The mark starts with markerX 0, and the grab below places it.
    slider.setPlayBackList({mark(2, time)});

    const QImage painted = slider.grab().toImage();
    QCOMPARE(slider.playBackList().at(0).markerX, x);

    // The flag is drawn in the 6 x 6 box there, centred vertically: it is
    // not the plain slider picture.
    InheritedSlider plain;
    plain.setOrientation(Qt::Horizontal);
    plain.setRange(minimum, maximum);
    plain.resize(width, 22);
    const QImage background = plain.grab().toImage();
    bool differs = false;
    for (int dy = 0; dy < 6; ++dy)
        for (int dx = 0; dx < 6 && x + dx < width; ++dx)
            differs |= painted.pixel(x + dx, 8 + dy) != background.pixel(x + dx, 8 + dy);
    QVERIFY(differs);
}

// With m_showMarks off, painting leaves markerX as given (3). Once it is on, the next paint places
// the mark at 205.
void TestSmallWidgets::hiddenMarksAreNotPlaced()
{
    InheritedSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100000);
    slider.resize(410, 22);
    slider.m_showMarks = false;
    slider.setPlayBackList({mark(2, 50000, 3)});
    slider.grab();
    QCOMPARE(slider.playBackList().at(0).markerX, 3);

    slider.m_showMarks = true;
    slider.grab();
    QCOMPARE(slider.playBackList().at(0).markerX, 205);
}

// A flag at x covers the box from (x, 8) to (x + 5, 13) inclusive, so one pixel outside any side
// is a miss.
void TestSmallWidgets::markUnderMouse_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("eventType");

    QTest::newRow("on the flag") << QPoint(207, 10) << 2;
    QTest::newRow("top left corner") << QPoint(205, 8) << 2;
    QTest::newRow("bottom right corner") << QPoint(210, 13) << 2;
    QTest::newRow("below the box") << QPoint(207, 14) << -1;
    QTest::newRow("above the box") << QPoint(207, 7) << -1;
    QTest::newRow("left of the box") << QPoint(204, 10) << -1;
    QTest::newRow("second flag") << QPoint(307, 11) << 3;
    QTest::newRow("nowhere near") << QPoint(30, 10) << -1;
}

// Each move emits SigMouseInCircular once. On a miss it carries a default record with eventType -1
// and markerX -100.
void TestSmallWidgets::markUnderMouse()
{
    QFETCH(QPoint, pos);
    QFETCH(int, eventType);

    InheritedSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100000);
    slider.resize(410, 22);
    slider.setPlayBackList({mark(2, 50000), mark(3, 75000)});
    slider.grab(); // places the flags at 205 and 305
    QSignalSpy spy(&slider, &InheritedSlider::SigMouseInCircular);

    sendMove(&slider, pos);
    QCOMPARE(spy.count(), 1);
    const auto reported = spy.at(0).at(0).value<PlayBackStc>();
    QCOMPARE(reported.eventType, eventType);
    if (eventType == -1) {
        QCOMPARE(reported.markerX, -100);
        QVERIFY(reported.imageRect.isNull());
    } else {
        QCOMPARE(reported.eventObjectId, qint64(1000 + eventType));
        QCOMPARE(reported.markerX, eventType == 2 ? 205 : 305);
    }
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
