// The play button shows what a click does: the pause glyph (two bars) while
// the lesson plays, the play glyph (a triangle) while it is paused. Measured
// on the button as the bars draw it (recorded lesson, replay, primary-class
// replay), and on every play and pause picture, normal and under the pointer.
#include <QtTest>

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/playerstyle.h"
#include "lesson/frame/lessonresources.h"
#include "playback/playbackresources.h"
#include "testsupport.h"
#include "ui_liverecplayerframe.h"
#include "ui_liverecprimaryclass.h"
#include "ui_recordplayerframe.h"

namespace {

enum class Glyph { None, Bars, Triangle, Other };

const char *glyphName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::None:
        return "nothing";
    case Glyph::Bars:
        return "two bars";
    case Glyph::Triangle:
        return "a triangle";
    case Glyph::Other:
        break;
    }
    return "another shape";
}

using Mask = std::function<bool(QRgb)>;

// The glyph's pixels: white ones (on the dark stage or the orange disc).
bool whitePixel(QRgb pixel)
{
    return qAlpha(pixel) > 128 && qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
}

bool opaquePixel(QRgb pixel)
{
    return qAlpha(pixel) > 128;
}

// Two bars: the middle row crosses the glyph twice and both bars stand as high
// as the glyph. A triangle pointing right: one crossing, and it narrows from
// its left side to its tip.
Glyph glyphOf(const QImage &picture, const Mask &inGlyph)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (inGlyph(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    if (box.width() < 4 || box.height() < 4)
        return Glyph::None;
    const int middle = box.center().y();
    int runs = 0;
    bool inside = false;
    for (int x = box.left(); x <= box.right(); ++x) {
        const bool hit = inGlyph(image.pixel(x, middle));
        if (hit && !inside)
            ++runs;
        inside = hit;
    }
    auto columnHeight = [&](int x) {
        int height = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            height += inGlyph(image.pixel(x, y)) ? 1 : 0;
        return height;
    };
    const int nearLeft = columnHeight(box.left() + box.width() / 6);
    const int nearRight = columnHeight(box.right() - box.width() / 6);
    if (runs == 2 && nearLeft * 10 >= box.height() * 8 && nearRight * 10 >= box.height() * 8)
        return Glyph::Bars;
    if (runs == 1 && nearLeft > 2 * nearRight)
        return Glyph::Triangle;
    return Glyph::Other;
}

// The primary-class button draws its glyph on an orange disc, and its bar is
// white: the glyph is measured inside the disc.
QImage insideDisc(const QImage &shown)
{
    QRect disc;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) > 80 && qGreen(pixel) < 180 && qBlue(pixel) < 80)
                disc |= QRect(x, y, 1, 1);
        }
    }
    if (disc.width() < 10)
        return shown;
    const int inset = disc.width() / 5;
    return shown.copy(disc.adjusted(inset, inset, -inset, -inset));
}

// A dark stand-in for the video behind the bar.
std::unique_ptr<QWidget> makeStage(QWidget *form)
{
    auto stage = std::make_unique<QWidget>();
    stage->setObjectName(QStringLiteral("stage"));
    stage->setStyleSheet(QStringLiteral("#stage{background:rgb(20,24,40);}"));
    auto *layout = new QVBoxLayout(stage.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    stage->resize(form->size());
    return stage;
}

} // namespace

class TestPlayGlyph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void glyphRule();
    void pictures_data();
    void pictures();
    void bars_data();
    void bars();
};

void TestPlayGlyph::initTestCase()
{
    zorv::initLessonResources();
    zorv::initPlaybackResources();
    QVERIFY(zorv::ServerContext::instance()->m_lessonInfo);
}

void TestPlayGlyph::cleanup()
{
    zorv::ServerContext::instance()->m_lessonInfo->teach_type.clear();
}

// The measure tells the two glyphs apart, and neither from a blank.
void TestPlayGlyph::glyphRule()
{
    QImage bars(30, 30, QImage::Format_ARGB32);
    bars.fill(Qt::transparent);
    QImage triangle = bars;
    const QImage blank = bars;
    for (int y = 6; y < 24; ++y) {
        for (int x = 8; x < 12; ++x)
            bars.setPixel(x, y, qRgba(255, 255, 255, 255));
        for (int x = 18; x < 22; ++x)
            bars.setPixel(x, y, qRgba(255, 255, 255, 255));
        const int half = 9 - qAbs(y - 15);
        for (int x = 8; x < 8 + 2 * half; ++x)
            triangle.setPixel(x, y, qRgba(255, 255, 255, 255));
    }
    QCOMPARE(glyphOf(bars, whitePixel), Glyph::Bars);
    QCOMPARE(glyphOf(triangle, whitePixel), Glyph::Triangle);
    QCOMPARE(glyphOf(blank, whitePixel), Glyph::None);
}

void TestPlayGlyph::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("whiteOnDisc");
    QTest::addColumn<int>("glyph");
    for (const char *look : {"", "Pri"}) {
        const bool primary = *look != '\0';
        for (const char *name : {"play", "play-haver", "pause", "pause-haver"}) {
            const QString path = QStringLiteral(":/icon/playres/") + QLatin1String(name) + QLatin1String(look)
                                 + QStringLiteral(".png");
            const Glyph glyph = QByteArray(name).startsWith("play") ? Glyph::Bars : Glyph::Triangle;
            QTest::newRow(qPrintable(path)) << path << primary << int(glyph);
        }
    }
}

// "play" pictures show while playing: the pause glyph; "pause" pictures the
// play glyph. The primary-class ones draw a white glyph on an orange disc.
void TestPlayGlyph::pictures()
{
    QFETCH(QString, path);
    QFETCH(bool, whiteOnDisc);
    QFETCH(int, glyph);
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    const Glyph seen = glyphOf(picture, whiteOnDisc ? Mask(whitePixel) : Mask(opaquePixel));
    QVERIFY2(seen == Glyph(glyph), glyphName(seen));
}

void TestPlayGlyph::bars_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<bool>("playing");
    for (const char *bar : {"recorded", "replay", "primary replay"}) {
        QTest::newRow(qPrintable(QLatin1String(bar) + QStringLiteral(" playing"))) << QString::fromLatin1(bar) << true;
        QTest::newRow(qPrintable(QLatin1String(bar) + QStringLiteral(" paused"))) << QString::fromLatin1(bar) << false;
    }
}

// The bar's button as the pupil sees it. The recorded bar's form marks a
// paused lesson by checking the button; the replay bars rebuild the button's
// sheet from its "status" ("play" while the engine plays, "pause" while it is
// paused).
void TestPlayGlyph::bars()
{
    QFETCH(QString, bar);
    QFETCH(bool, playing);

    auto *form = new QFrame;
    Ui_RecordPlayerFrame recorded;
    Ui::LiveRecPlayerFrame replay;
    Ui::LiveRecPrimaryClass primary;
    QPushButton *button = nullptr;
    QList<QPushButton *> others; // the bar's sound and full-screen buttons
    QWidget *controls = nullptr;
    if (bar == QLatin1String("recorded")) {
        recorded.setupUi(form);
        button = recorded.playAndPauseBtn;
        button->setFixedSize(27, 27);
        button->setChecked(!playing);
        controls = recorded.videoContrl;
    } else {
        const bool primaryLook = bar == QLatin1String("primary replay");
        zorv::ServerContext::instance()->m_lessonInfo->teach_type = primaryLook ? QStringLiteral("2")
                                                                                : QStringLiteral("1");
        if (primaryLook) {
            primary.setupUi(form);
            button = primary.playAndPauseBtn;
            others = {primary.audioBtn, primary.fullScreenBtn};
            controls = primary.videoContrl;
        } else {
            replay.setupUi(form);
            button = replay.playAndPauseBtn;
            others = {replay.audioBtn, replay.fullScreenBtn};
            controls = replay.videoContrl;
        }
        const QString status = playing ? QStringLiteral("play") : QStringLiteral("pause");
        button->setProperty("status", status);
        button->setStyleSheet(zorv::PlayerStyle::playButton(button->objectName(), status));
        others.at(0)->setStyleSheet(zorv::PlayerStyle::audioButton(others.at(0)->objectName(), 60));
        others.at(1)->setStyleSheet(
            zorv::PlayerStyle::fullScreenButton(others.at(1)->objectName(), QStringLiteral("NotFull")));
    }
    std::unique_ptr<QWidget> stage = makeStage(form);
    stage->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.get()));
    QVERIFY(kavolo::test::flushPostedEvents());
    QTRY_VERIFY(button->isVisible() && button->width() >= 20);

    const QImage shot = stage->grab().toImage();
    const QRect place(button->mapTo(stage.get(), QPoint(0, 0)), button->size());
    const QImage shown = shot.copy(place);
    const QString file = QStringLiteral("playglyph_") + QString(bar).replace(QLatin1Char(' '), QLatin1Char('_'))
                         + (playing ? QStringLiteral("_playing") : QStringLiteral("_paused"));
    shown.save(kavolo::test::artifactsDir() + QLatin1Char('/') + file + QStringLiteral(".png"));
    const Glyph seen = glyphOf(bar == QLatin1String("primary replay") ? insideDisc(shown) : shown, whitePixel);
    QVERIFY2(seen == (playing ? Glyph::Bars : Glyph::Triangle), glyphName(seen));

    // The whole bar, for a person to look at; its sound and full-screen
    // buttons show a picture, not the bare bar behind them.
    const QRect barPlace(controls->mapTo(stage.get(), QPoint(0, 0)), controls->size());
    shot.copy(barPlace).save(kavolo::test::artifactsDir() + QLatin1Char('/') + file + QStringLiteral("_bar.png"));
    for (QPushButton *other : qAsConst(others)) {
        const QImage area = shot.copy(QRect(other->mapTo(stage.get(), QPoint(0, 0)), other->size()));
        QSet<QRgb> colours;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x)
                colours.insert(area.pixel(x, y));
        }
        QVERIFY2(colours.size() > 4, qPrintable(other->objectName() + QStringLiteral(" shows no picture")));
    }
}

QTEST_MAIN(TestPlayGlyph)
#include "tst_playglyph.moc"
