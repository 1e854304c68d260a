/*
 * Checks the static helpers of CommonHelper and the free scaling functions against fixed inputs:
 * cropping a picture into a circle, trimming camera device names, scaling a design size to a
 * screen, centring a window on a screen rectangle, and loading a button picture from the theme or
 * the built-in resources. Most checks are data-driven, and each _data slot supplies rows whose
 * expected values are worked out by hand. The synthetic pictures from banded() let the circle test
 * tell which part of the source ended up inside. iconColour() samples the rendered icon to tell
 * which source file was picked.
 */
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "common/commonhelper.h"
#include "context/qthemepath.h"

using zorv::CommonHelper;

namespace {

// Three vertical (or horizontal) bands: red, green, blue. The middle band is
// exactly the centred square of the picture.
QPixmap banded(const QSize &size)
{
    // No initial fill is needed, because red covers the whole image before anything else is drawn.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    // A square counts as landscape: its middle band is the whole image and both side bands are
    // empty.
    const bool portrait = size.height() > size.width();
    const int side = qMin(size.width(), size.height());
    // The half difference is truncated. For 201x100, d = 50, giving red at x 0..49, green at x
    // 50..149 and blue at x 150..200, so the odd pixel goes to the blue band.
    const int d = qAbs(size.width() - size.height()) / 2;
    const QRect middle = portrait ? QRect(0, d, side, side) : QRect(d, 0, side, side);
    painter.fillRect(image.rect(), Qt::red);
    // The blue rectangle runs past the image's far edge, and QPainter clips it, so only its start
    // position matters.
    if (portrait)
        painter.fillRect(QRect(0, d + side, side, size.height()), Qt::blue);
    else
        painter.fillRect(QRect(d + side, 0, size.width(), side), Qt::blue);
    painter.fillRect(middle, Qt::green);
    painter.end();
    return QPixmap::fromImage(image);
}

// Compares the colour channels only, each within 16 levels to absorb smoothing from scaling;
// roundPixmap checks alpha on its own.
bool near(QRgb pixel, QColor expected)
{
    const int tolerance = 16;
    return qAbs(qRed(pixel) - expected.red()) <= tolerance
        && qAbs(qGreen(pixel) - expected.green()) <= tolerance
        && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Renders the icon at the button's own icon size and reads the centre pixel, which is enough to
// tell one solid test picture from another.
QColor iconColour(const QPushButton &button)
{
    const QImage image = button.icon().pixmap(button.iconSize()).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Slots without _data run once; each *_data slot feeds rows to the slot of the same name through
// QFETCH.
class TestCommonHelper : public QObject
{
    Q_OBJECT

private slots:
    void roundPixmap_data();
    void roundPixmap();
    void roundPixmapOfNothing();

    void cameraDevicePath_data();
    void cameraDevicePath();

    void scaledSize_data();
    void scaledSize();
    void scaledFixedSizeUsesTheWidgetsScreen();

    void screenCentre_data();
    void screenCentre();
    void singleScreenLeavesWidgetInPlace();

    void buttonIcon();
};

void TestCommonHelper::roundPixmap_data()
{
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<int>("radius");

    // The rows cover landscape, portrait, an odd width, a square whose radius fills it exactly,
    // and a 40x20 source blown up to a 100x100 circle.
    QTest::newRow("landscape") << QSize(200, 100) << 30;
    QTest::newRow("portrait") << QSize(100, 200) << 30;
    QTest::newRow("odd landscape") << QSize(201, 100) << 25;
    QTest::newRow("square") << QSize(64, 64) << 32;
    QTest::newRow("upscaled") << QSize(40, 20) << 50;
}

void TestCommonHelper::roundPixmap()
{
    QFETCH(QSize, sourceSize);
    QFETCH(int, radius);

    const QPixmap round = CommonHelper::getRoundPixmap(banded(sourceSize), radius);
    // The result is a 2*radius square whatever the source shape: 200x100 with radius 30 yields
    // 60x60.
    QCOMPARE(round.size(), QSize(2 * radius, 2 * radius));

    const QImage image = round.toImage().convertToFormat(QImage::Format_ARGB32);
    // The four corner pixels lie outside the inscribed circle and must be fully transparent, while
    // the centre at (radius, radius) must be opaque.
    const int last = 2 * radius - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QCOMPARE(qAlpha(image.pixel(radius, radius)), 255);

    // Only the centred square is shown: near the circle's edge, on all four
    // sides, the picture is the green middle band.
    for (const QPoint edge : {QPoint(3, radius), QPoint(last - 3, radius), QPoint(radius, 3),
                              QPoint(radius, last - 3)}) {
        // These samples sit three pixels in from each edge along the middle lines. Had the whole
        // 200x100 picture been squeezed into the circle, the left and right samples would be red
        // and blue instead of green.
        const QRgb pixel = image.pixel(edge);
        QVERIFY2(near(pixel, Qt::green) && qAlpha(pixel) > 200,
                 qPrintable(QStringLiteral("at %1,%2: %3")
                                .arg(edge.x())
                                .arg(edge.y())
                                .arg(QColor(pixel).name())));
    }
}

void TestCommonHelper::roundPixmapOfNothing()
{
    // A null source gives a null result for a positive radius and for a zero one alike.
    QVERIFY(CommonHelper::getRoundPixmap(QPixmap(), 30).isNull());
    QVERIFY(CommonHelper::getRoundPixmap(QPixmap(), 0).isNull());
}

void TestCommonHelper::cameraDevicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The rows encode the rule. Only a name holding the case-sensitive '@device:pnp:' marker and a
    // '\\?\' path after it is cut to start at that path; every other name, the empty one included,
    // comes back unchanged.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain name") << "Integrated Camera" << "Integrated Camera";
    QTest::newRow("pnp with path")
        << "@device:pnp:\\\\?\\usb#vid_046d&pid_0825#global"
        << "\\\\?\\usb#vid_046d&pid_0825#global";
    // The cut keeps everything from the first path to the end, including a second path.
    QTest::newRow("pnp, path further on")
        << "cam @device:pnp:xyz \\\\?\\usb#a \\\\?\\usb#b" << "\\\\?\\usb#a \\\\?\\usb#b";
    QTest::newRow("pnp without path") << "@device:pnp:usb#vid_046d" << "@device:pnp:usb#vid_046d";
    QTest::newRow("path without pnp") << "\\\\?\\usb#vid_046d" << "\\\\?\\usb#vid_046d";
    QTest::newRow("marker in other case")
        << "@DEVICE:PNP:\\\\?\\usb#vid" << "@DEVICE:PNP:\\\\?\\usb#vid";
    QTest::newRow("v4l2 node") << "/dev/video0" << "/dev/video0";
}

void TestCommonHelper::cameraDevicePath()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(CommonHelper::getCameraDevicePath(name), expected);
}

void TestCommonHelper::scaledSize_data()
{
    QTest::addColumn<QSize>("design");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("expected");

    // Sizes scale from a 1920x1080 design. Width is multiplied by screen width / 1920 and height
    // by screen height / 1080, each truncated.
    QTest::newRow("design screen") << QSize(460, 88) << QSize(1920, 1080) << QSize(460, 88);
    // 40 * 1366 / 1920 = 28.46 becomes 28, and 80 * 768 / 1080 = 56.89 becomes 56.
    QTest::newRow("1366x768 truncates") << QSize(40, 80) << QSize(1366, 768) << QSize(28, 56);
    // 300 * 2560 / 1920 = 400, and 200 * 1440 / 1080 = 266.67 is truncated to 266.
    QTest::newRow("2560x1440") << QSize(300, 200) << QSize(2560, 1440) << QSize(400, 266);
    // Width and height scale independently, so a 1280x1024 screen changes the aspect ratio instead
    // of letterboxing.
    QTest::newRow("1280x1024 stretches") << QSize(1920, 1080) << QSize(1280, 1024)
                                         << QSize(1280, 1024);
    QTest::newRow("empty") << QSize(0, 0) << QSize(1366, 768) << QSize(0, 0);
}

void TestCommonHelper::scaledSize()
{
    QFETCH(QSize, design);
    QFETCH(QSize, screen);
    QFETCH(QSize, expected);
    QCOMPARE(zorv::scaledDesignSize(design, screen), expected);
}

void TestCommonHelper::scaledFixedSizeUsesTheWidgetsScreen()
{
    QWidget widget;
    const QSize design(960, 540);
    zorv::setScaledFixedSize(&widget, design);

    // The expected size comes from the same function applied to the widget's own screen, so the
    // check holds on any display. Equal minimum and maximum sizes mean the size is fixed.
    const QSize screen = widget.screen()->geometry().size();
    const QSize expected = zorv::scaledDesignSize(design, screen);
    QCOMPARE(widget.minimumSize(), expected);
    QCOMPARE(widget.maximumSize(), expected);

    // Only proves the call returns on a null widget.
    zorv::setScaledFixedSize(nullptr, design); // a null widget is ignored
}

void TestCommonHelper::screenCentre_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");

    // x = 1920 + (1280 - 400) / 2 = 2360 and y = (1024 - 300) / 2 = 362, so the offset is added to
    // the screen's own origin.
    QTest::newRow("second screen") << QSize(400, 300) << QRect(1920, 0, 1280, 1024)
                                   << QPoint(2360, 362);
    QTest::newRow("first screen") << QSize(400, 300) << QRect(0, 0, 1920, 1080)
                                  << QPoint(760, 390);
    // (1366 - 401) / 2 = 482.5 and (768 - 301) / 2 = 233.5 both drop their half.
    QTest::newRow("screen to the left, odd sizes")
        << QSize(401, 301) << QRect(-1366, 0, 1366, 768) << QPoint(-1366 + 482, 233);
    // y = -1080 + (1080 - 100) / 2 = -590: a screen above the primary one has a negative origin.
    QTest::newRow("screen above") << QSize(200, 100) << QRect(0, -1080, 1920, 1080)
                                  << QPoint(860, -590);
    // Nothing is clamped. A window bigger than the screen gets negative offsets: (1280 - 2000) / 2
    // = -360 gives x 1560, and (1024 - 1200) / 2 gives y -88.
    QTest::newRow("window larger than screen")
        << QSize(2000, 1200) << QRect(1920, 0, 1280, 1024) << QPoint(1560, -88);
}

void TestCommonHelper::screenCentre()
{
    QFETCH(QSize, window);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(CommonHelper::screenCenterPosition(window, screen), expected);
}

void TestCommonHelper::singleScreenLeavesWidgetInPlace()
{
    // The test presumes exactly one attached screen and fails outright on any other count.
    QCOMPARE(QGuiApplication::screens().size(), 1);
    QWidget widget;
    widget.resize(400, 300);
    widget.move(13, 17);
    // With a single screen, moveToScreenCenter is expected to leave the position alone; the null
    // call afterwards only has to return.
    CommonHelper::moveToScreenCenter(&widget);
    QCOMPARE(widget.pos(), QPoint(13, 17));
    CommonHelper::moveToScreenCenter(nullptr);
}

void TestCommonHelper::buttonIcon()
{
    // A theme picture wins over the compiled-in one of the same name.
    const QString themeDir = zorv::QThemePath::instance()->themeDir();
    // The picture is written into the directory QThemePath reports, so the helper finds it by name
    // just as it would a theme file.
    QVERIFY(QDir().mkpath(themeDir));
    QImage themed(64, 64, QImage::Format_ARGB32);
    themed.fill(Qt::magenta);
    QVERIFY(themed.save(QDir(themeDir).filePath(QStringLiteral("kavolo-test-icon.png"))));

    QPushButton button;
    button.resize(30, 30);
    CommonHelper::setButtonIMG(&button, QStringLiteral("kavolo-test-icon"));
    QVERIFY(button.isFlat());
    // The icon size follows the button's current size, so the button has to be sized before the
    // call.
    QCOMPARE(button.iconSize(), QSize(30, 30));
    QVERIFY(!button.icon().isNull());
    // A magenta centre shows that the theme file supplied the icon, not a compiled-in picture of
    // the same name.
    QCOMPARE(iconColour(button), QColor(Qt::magenta));

    // Missing from the theme: the compiled-in picture of that name.
    QPushButton builtIn;
    builtIn.resize(20, 24);
    CommonHelper::setButtonIMG(&builtIn, QStringLiteral("close"));
    QVERIFY(!builtIn.icon().isNull());
    // For the compiled-in picture too, the icon size copies the button size, here a non-square
    // 20x24.
    QCOMPARE(builtIn.iconSize(), QSize(20, 24));

    // Missing everywhere: an empty icon, the button still made flat.
    QPushButton missing;
    CommonHelper::setButtonIMG(&missing, QStringLiteral("kavolo-no-such-icon"));
    QVERIFY(missing.icon().isNull());
    QVERIFY(missing.isFlat());

    // Nothing to do without a button or a name.
    QPushButton untouched;
    // An empty name leaves the button untouched, not even flat, and a null button is ignored.
    CommonHelper::setButtonIMG(&untouched, QString());
    QVERIFY(!untouched.isFlat());
    CommonHelper::setButtonIMG(nullptr, QStringLiteral("close"));
}

QTEST_MAIN(TestCommonHelper)
#include "tst_commonhelper.moc"
