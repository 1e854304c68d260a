// The engine's widget on a real X display: pictures are fitted into the
// widget with black bars on the sides, or stretched when the bars would be thin.

#include "context/servercontext.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qmixplayer.h"
#include "mediafixtures.h"
#include "testsupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <vector>

using zorv::Player;
using zorv::QMixPlayer;

// Each test builds its own Player, takes engine(1) as a shown widget and drives it through the
// open, status and render callbacks, or through a real clip, then reads the pixels back with
// grabFramebuffer.
class TstQMixPlayerView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsPicture_data();
    void fitsPicture();
    void playsClipIntoWidget();
    void stopShowsBlack();
    void oddWidthRowsStayAligned_data();
    void oddWidthRowsStayAligned();
};

namespace {

// Needs full opacity as well as every channel below 16, so a transparent or unpainted pixel never
// counts as a bar.
bool isBlack(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// A flat mid-grey picture with a red tint, easy to tell from the bars.
std::vector<unsigned char> greyPicture(int width, int height)
{
    // A 4:2:0 layout: width*height luma bytes, then two planes of a quarter each; for 320x240 that
    // is 76800 + 19200 + 19200 = 115200 bytes. The offsets hold for even sides only.
    std::vector<unsigned char> picture(static_cast<size_t>(width) * height * 3 / 2, 128);
    std::fill(picture.begin(), picture.begin() + width * height, 160);
    // Starts at the second chroma plane, so the first stays 128 and only the second is raised to
    // 200, which gives the red tint.
    std::fill(picture.begin() + width * height + width * height / 4, picture.end(), 200);
    return picture;
}

} // namespace

void TstQMixPlayerView::initTestCase()
{
    // Makes the context singleton exist before any Player is built.
    zorv::ServerContext::instance();
}

void TstQMixPlayerView::fitsPicture_data()
{
    QTest::addColumn<int>("videoWidth");
    QTest::addColumn<int>("videoHeight");
    // Worked for a 1280x720 widget: 640x480 scales by 1.5 to 960 wide, leaving (1280-960)/2 = 160
    // per side; 1920x800 scales by 2/3 to about 533 rows, leaving about 93 above and below.
    // 1920x1000 would leave about 27 rows each, so it is expected stretched with no bars.
    QTest::addColumn<int>("barLeft");   // black columns on each side
    QTest::addColumn<int>("barTop");    // black rows on each side
    QTest::newRow("640x480: bars left and right") << 640 << 480 << 160 << 0;
    QTest::newRow("1920x1000: thin bars dropped") << 1920 << 1000 << 0 << 0;
    QTest::newRow("1920x800: bars above and below") << 1920 << 800 << 0 << 93;
}

void TstQMixPlayerView::fitsPicture()
{
    QFETCH(int, videoWidth);
    QFETCH(int, videoHeight);
    QFETCH(int, barLeft);
    QFETCH(int, barTop);

    Player player;
    auto *engine = static_cast<QMixPlayer *>(player.engine(1));
    engine->resize(1280, 720);
    engine->show();
    QVERIFY(QTest::qWaitForWindowExposed(engine));

    // The open callback takes the height before the width, as in every call in this file.
    QCOMPARE(zorv::qt_mix_open_call(engine, 0, 0, 0, 0, videoHeight, videoWidth, 0), 0);
    zorv::qt_mix_status_call(engine, 5);
    std::vector<unsigned char> picture = greyPicture(videoWidth, videoHeight);
    // The length argument is the luma byte count; the chroma planes follow it in the same buffer.
    zorv::qt_render_call(engine, "VIDEO", picture.data(), videoWidth * videoHeight, 0, 1.0);
    // The repaint the picture queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());

    const QImage frame = engine->grabFramebuffer();
    QCOMPARE(frame.size(), QSize(1280, 720));
    kavolo::test::saveScreenshot(engine, QStringLiteral("qmixplayer_%1x%2").arg(videoWidth).arg(videoHeight));
    const int midY = 360;
    const int midX = 640;
    QVERIFY(!isBlack(frame.pixel(midX, midY)));
    if (barLeft > 0) {
        // Probes stay two pixels inside and one outside each edge, so rounding of the fitted
        // rectangle does not decide the result; for 160 that is columns 158, 161, 1118 and 1121.
        QVERIFY(isBlack(frame.pixel(barLeft - 2, midY)));
        QVERIFY(!isBlack(frame.pixel(barLeft + 1, midY)));
        QVERIFY(!isBlack(frame.pixel(1280 - barLeft - 2, midY)));
        QVERIFY(isBlack(frame.pixel(1280 - barLeft + 1, midY)));
    } else {
        QVERIFY(!isBlack(frame.pixel(0, midY)));
        QVERIFY(!isBlack(frame.pixel(1279, midY)));
    }
    if (barTop > 0) {
        QVERIFY(isBlack(frame.pixel(midX, barTop - 2)));
        QVERIFY(!isBlack(frame.pixel(midX, barTop + 1)));
        // Only the bottom bar is checked on its inner side, at row 720 - 93 + 1 = 628.
        QVERIFY(isBlack(frame.pixel(midX, 720 - barTop + 1)));
    } else {
        QVERIFY(!isBlack(frame.pixel(midX, 0)));
        QVERIFY(!isBlack(frame.pixel(midX, 719)));
    }
}

void TstQMixPlayerView::playsClipIntoWidget()
{
    const QString clip = kavolo::mediatest::fixture(kavolo::mediatest::Fixture::Vga);
    QVERIFY(!clip.isEmpty());
    Player player;
    auto *engine = static_cast<QMixPlayer *>(player.engine(1));
    player.m_curPlayer = engine;
    engine->resize(1280, 720);
    engine->show();
    QVERIFY(QTest::qWaitForWindowExposed(engine));
    QString url = clip;
    player.play(url);
    // Counting painted pictures rather than positions makes sure decoded frames have reached the
    // widget before it is grabbed.
    QTRY_VERIFY_WITH_TIMEOUT(engine->paintStats().picturesPainted >= 10, 20000);
    const QImage frame = engine->grabFramebuffer();
    kavolo::test::saveScreenshot(engine, QStringLiteral("qmixplayer_vga_clip"));
    // Columns 100 and 1180 lie inside the 160-pixel bars of the 640x480 row above.
    QVERIFY(isBlack(frame.pixel(100, 360)));
    QVERIFY(!isBlack(frame.pixel(640, 360)));
    QVERIFY(isBlack(frame.pixel(1180, 360)));
    player.stop();
}

void TstQMixPlayerView::stopShowsBlack()
{
    Player player;
    auto *engine = static_cast<QMixPlayer *>(player.engine(1));
    engine->resize(320, 240);
    engine->show();
    QVERIFY(QTest::qWaitForWindowExposed(engine));
    QCOMPARE(zorv::qt_mix_open_call(engine, 0, 0, 0, 0, 240, 320, 0), 0);
    zorv::qt_mix_status_call(engine, 5);
    std::vector<unsigned char> picture = greyPicture(320, 240);
    zorv::qt_render_call(engine, "VIDEO", picture.data(), 320 * 240, 0, 1.0);
    QTRY_VERIFY(!isBlack(engine->grabFramebuffer().pixel(160, 120)));
    // Status 1 after a shown picture must paint black. The explicit update() queues the repaint,
    // and QTRY waits until it has run.
    zorv::qt_mix_status_call(engine, 1);
    engine->update();
    QTRY_VERIFY(isBlack(engine->grabFramebuffer().pixel(160, 120)));
}

void TstQMixPlayerView::oddWidthRowsStayAligned_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    // 330 pixels wide: the chroma rows are 165 bytes, not a multiple of 4.
    QTest::newRow("330x240") << 330 << 240;
    // Odd sides: chroma planes of 166 x 121, rounded up.
    QTest::newRow("331x241") << 331 << 241;
}

void TstQMixPlayerView::oddWidthRowsStayAligned()
{
    QFETCH(int, w);
    QFETCH(int, h);
    // Chroma sides round up: 331x241 gives 166x121, and 330 gives 165.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    // For 330x240 the buffer is 79200 + 2*165*120 = 118800 bytes. Only the first chroma plane is
    // changed, the other stays neutral at 128.
    std::vector<unsigned char> picture(static_cast<size_t>(w) * h + 2 * cw * ch, 128);
    unsigned char *u = picture.data() + w * h;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c)
            u[r * cw + c] = c < w / 4 ? 40 : 216; // blue-ish right, yellow-ish left

    Player player;
    auto *engine = static_cast<QMixPlayer *>(player.engine(1));
    // The widget has the picture's own size, so neither bars nor stretching should move a column.
    engine->resize(w, h);
    engine->show();
    QVERIFY(QTest::qWaitForWindowExposed(engine));
    QCOMPARE(zorv::qt_mix_open_call(engine, 0, 0, 0, 0, h, w, 0), 0);
    zorv::qt_mix_status_call(engine, 5);
    zorv::qt_render_call(engine, "VIDEO", picture.data(), w * h, 0, 1.0);
    QVERIFY(kavolo::test::flushPostedEvents());
    const QImage frame = engine->grabFramebuffer();
    kavolo::test::saveScreenshot(engine, QStringLiteral("qmixplayer_%1x%2").arg(w).arg(h));
    // Close to the edge between the halves, where rows read with a wrong
    // stride would drift across it.
    for (int y : {20, h / 2, h - 20}) {
        // Column 150 maps to chroma column 75, below w/4 = 82, and so reads the low value. Column
        // 180 maps to 90 and reads the high one.
        QVERIFY2(qBlue(frame.pixel(150, y)) < qRed(frame.pixel(150, y)), qPrintable(QString::number(y)));
        QVERIFY2(qBlue(frame.pixel(180, y)) > qRed(frame.pixel(180, y)), qPrintable(QString::number(y)));
    }
}

int main(int argc, char **argv)
{
    // QApplication rather than a core application, since the engine is a shown widget.
    QApplication app(argc, argv);
    TstQMixPlayerView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmixplayerview.moc"
