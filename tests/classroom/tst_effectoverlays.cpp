/*
 * Tests SEffectDialog, SEffectDialogPri, QRateChangeTip and QPlaySound as children of one shown
 * lesson widget. The effect GIFs, a PNG and the sounds are generated in initTestCase. A SoundSpy
 * records the sound calls, and log.txt is read back to check the dialogs' log lines. Timed ends
 * are checked by holding a HeldClock or stepping SteppedAnimations: each test asserts the state
 * just short of a deadline, then again right at it. The overlays delete themselves, which QPointer
 * guards observe.
 */
#include <QtTest>

#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

#include "classroom/qplaysound.h"
#include "classroom/qratechangetip.h"
#include "classroom/seffectdialog.h"
#include "classroom/seffectdialogpri.h"
#include "classroomfixture.h"
#include "common/qmoiveex.h"
#include "common/qsoundex.h"
#include "common/soundout.h"
#include "core/logging.h"
#include "pkfixture.h"
#include "soundspy.h"
#include "heldclock.h"
#include "steppedanimations.h"
#include "testsupport.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::QRateChangeTip;
using zorv::SEffectDialog;
using zorv::SEffectDialogPri;

namespace {

QString effect(const QString &name)
{
    // Full path of a file in the effects directory that initTestCase fills.
    return QDir(classroom::effectsDir()).filePath(name);
}

QString logText()
{
    // Gives an empty string when the log cannot be opened, so the contains checks fail rather than
    // error.
    QFile log(QStringLiteral("log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(log.readAll());
}

// The calls of one kind ("play", "stop", ...) that the spy saw.
QVector<SoundCall> callsOf(const SoundSpy &spy, const QString &call)
{
    // Keeps the spy's order, so first() is the earliest call of that kind.
    QVector<SoundCall> found;
    for (const SoundCall &entry : spy.calls()) {
        if (entry.call == call)
            found.append(entry);
    }
    return found;
}

} // namespace

// The praise overlays (ordinary and primary class), the page sound holder and
// the quality-switch tip.
class TestEffectOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void overlayPlaysLoopOnce_data();
    void overlayPlaysLoopOnce();
    void overlayRescalesOnResize();
    void primaryStillPictureZooms();
    void primaryPictureMode_data();
    void primaryPictureMode();
    void overlayWithNothingToShowEnds_data();
    void overlayWithNothingToShowEnds();

    void rateTipTexts();
    void rateTipHidesThreeSecondsAfterEachDone();
    void deletedRateTipIsNotReached();

    void playSoundWithoutPlayer();
    void playSoundThroughSeam();

private:
    // Parent of every overlay and tip, shown at 1280x720 so its children can become visible.
    QWidget m_lesson;
};

void TestEffectOverlays::initTestCase()
{
    // The old log is removed before initLogging, so the log read back holds only this run's lines.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(classroom::makeEffectFiles());
    // praise.gif loops and once.gif plays once, with 8 frames each. still.GIF has a 3-frame,
    // upper-case extension for primaryPictureMode.
    QVERIFY(classroom::makeGif(effect(QStringLiteral("praise.gif")), 8, true, 460, 460));
    QVERIFY(classroom::makeGif(effect(QStringLiteral("once.gif")), 8, false, 460, 460));
    QVERIFY(classroom::makeGif(effect(QStringLiteral("still.GIF")), 3, true, 300, 300));
    // A flat orange PNG that the primary overlay treats as a still picture.
    QImage flower(300, 300, QImage::Format_ARGB32);
    flower.fill(QColor(255, 149, 0));
    QVERIFY(flower.save(effect(QStringLiteral("flower.png"))));
    m_lesson.resize(1280, 720);
    m_lesson.show();
}

void TestEffectOverlays::init()
{
    // Shown again before each test, so every overlay has a visible parent.
    m_lesson.show();
}

void TestEffectOverlays::overlayPlaysLoopOnce_data()
{
    QTest::addColumn<QString>("gif");
    QTest::addColumn<QString>("tip");
    // Only the first row has a tip; the second row checks that an empty tip leaves the tip label
    // hidden.
    QTest::newRow("looping, with tip") << "praise.gif" << "小明同学获得了老师的表扬";
    QTest::newRow("played once, no tip") << "once.gif" << "";
}

void TestEffectOverlays::overlayPlaysLoopOnce()
{
    QFETCH(QString, gif);
    QFETCH(QString, tip);

    SoundSpy spy;
    auto *overlay = new SEffectDialog(&m_lesson);
    QPointer<SEffectDialog> guard(overlay);
    // Masking out the window type leaves only the hint flags, which must be exactly frameless and
    // stay-on-top.
    QCOMPARE(overlay->windowFlags() & ~Qt::WindowType_Mask,
             Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    // Despite these hints the overlay is not a window, because it draws inside the lesson widget.
    QVERIFY(!overlay->isWindow());
    QCOMPARE(overlay->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(overlay->testAttribute(Qt::WA_TranslucentBackground));

    overlay->setGifPath(effect(gif));
    overlay->setSoundPath(effect(QStringLiteral("get_award.wav")));
    overlay->setFixedSize(400, 400);
    overlay->tipText = tip;
    // The label shows the same QMovie that the wrapper plays, so the frames recorded below are the
    // ones on screen.
    QMovie *movie = overlay->m_movie->m_movie;
    QCOMPARE(overlay->ui->label->movie(), movie);
    const int frames = movie->frameCount();
    // More than two frames are needed so that the first and last frames differ from the middle
    // ones.
    QVERIFY(frames > 2);
    QVector<int> shown;
    connect(movie, &QMovie::frameChanged, this, [&](int frame) { shown.append(frame); });

    overlay->start();
    overlay->show();
    QCOMPARE(overlay->ui->labelTip->isVisible(), !tip.isEmpty());
    QCOMPARE(overlay->ui->labelTip->text(), tip);
    // The overlay deletes itself after one pass; 20 s is only an upper bound.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 20000);

    // One pass: every frame once, ending on the last.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last(), frames - 1);
    // With 8 frames, shown must end on 7, and 0 and 7 must appear once each between them. A
    // looping GIF that went on playing would repeat them.
    QCOMPARE(shown.count(0) + shown.count(frames - 1), 2);

    const QVector<SoundCall> plays = callsOf(spy, QStringLiteral("play"));
    QCOMPARE(plays.size(), 1);
    // The award sound is played once through the spy, with loops 2 at half volume.
    QCOMPARE(plays.first().loops, 2);
    QCOMPARE(plays.first().volume, 0.5);
    QVERIFY(plays.first().file.endsWith(QStringLiteral("get_award.wav")));
    // The last sound call is a stop, so the sound does not outlive the overlay.
    QCOMPARE(spy.calls().last().call, QStringLiteral("stop"));

    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("Init  SEffectDialog")));
    // On failure the last 400 characters of the log are printed.
    QVERIFY2(log.contains(QStringLiteral("SEffectDialog close: ") + tip), qPrintable(log.right(400)));
}

void TestEffectOverlays::overlayRescalesOnResize()
{
    auto *overlay = new SEffectDialog(&m_lesson);
    overlay->setGifPath(effect(QStringLiteral("praise.gif")));
    overlay->resize(400, 400);
    overlay->show();
    // The movie's scaled size follows the label width once the layout has run after show.
    QTRY_COMPARE(overlay->m_movie->m_movie->scaledSize().width(), overlay->ui->label->width());
    overlay->resize(600, 600);
    // Waits for the label to grow after the resize; the movie is then scaled to a square of the
    // new label width.
    QTRY_VERIFY(overlay->ui->label->width() > 500);
    QCOMPARE(overlay->m_movie->m_movie->scaledSize(),
             QSize(overlay->ui->label->width(), overlay->ui->label->width()));
    // Deleted here, since this overlay is never started.
    delete overlay;
}

void TestEffectOverlays::primaryStillPictureZooms()
{
    SoundSpy spy;
    auto *overlay = new SEffectDialogPri(&m_lesson);
    QPointer<SEffectDialogPri> guard(overlay);
    // Unlike the ordinary overlay, the primary one has an opaque background.
    QVERIFY(!overlay->testAttribute(Qt::WA_TranslucentBackground));
    overlay->setEffectFile(effect(QStringLiteral("flower.png")));
    // A PNG sets stillPicture to 1, so the overlay zooms the icon instead of playing a movie.
    QCOMPARE(overlay->stillPicture, 1);
    overlay->sound->setSource(effect(QStringLiteral("get_award.wav")));
    overlay->sound->setVolume(0.5);
    overlay->tipText = QStringLiteral("送你一朵小红花");
    overlay->show();

    // The zoom on the animations' clock, the hold after it on the waits' clock:
    // 200 ms of zoom, then 1000 ms held.
    constexpr int zoomMs = 200;
    constexpr int holdMs = 1000;
    SteppedAnimations animations;
    HeldClock clock;
    overlay->start();
    QCOMPARE(overlay->ui->btnEff->iconSize(), QSize(224, 224));
    QVERIFY(!overlay->ui->btnEff->icon().isNull());
    QTRY_VERIFY(animations.isRunning());
    // Stepping 0 lets the started animation report its current time. begun is how far it got, so
    // the next step stops 1 ms short of the zoom end. For example, begun 0 gives a step of 199,
    // time 199, and an icon between 224 and 448.
    animations.step(0);
    const int begun = overlay->iconAnimation->currentTime();
    QVERIFY2(begun < zoomMs, qPrintable(QString::number(begun)));
    animations.step(zoomMs - 1 - begun);
    QVERIFY(overlay->ui->btnEff->iconSize().width() > 224);
    QVERIFY(overlay->ui->btnEff->iconSize().width() < 448);
    QVERIFY(!overlay->closeTimer->isActive());
    const qint64 zoomed = clock.now();
    // One more millisecond reaches 200 ms: the icon ends at 448, twice its starting size, and the
    // close timer starts.
    animations.step(1);
    QCOMPARE(overlay->ui->btnEff->iconSize(), QSize(448, 448));
    // Held for its second after the zoom, then gone.
    QVERIFY(overlay->closeTimer->isActive());
    // Nothing may close the overlay before the full 1000 ms hold has passed.
    QVERIFY(clock.stopShortOf(zoomed + holdMs, holdMs));
    QVERIFY(!guard.isNull());
    QVERIFY(overlay->isVisible());
    // Jumping to exactly the end of the hold lets the close timer fire.
    clock.set(zoomed + holdMs);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);

    // The primary overlay plays like the ordinary one: 2 loops, at the volume set on its sound
    // before start.
    QCOMPARE(callsOf(spy, QStringLiteral("play")).first().loops, 2);
    QCOMPARE(callsOf(spy, QStringLiteral("play")).first().volume, 0.5);
    QCOMPARE(spy.calls().last().call, QStringLiteral("stop"));
    QVERIFY(logText().contains(QStringLiteral("SEffectDialogPri close: 送你一朵小红花")));
    QVERIFY(logText().contains(QStringLiteral("Init  SEffectDialogPri")));
}

void TestEffectOverlays::primaryPictureMode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("still");
    // Only a lower-case ".gif" is an animation.
    QTest::newRow("upper-case GIF") << "still.GIF" << true;
    QTest::newRow("gif") << "once.gif" << false;
}

void TestEffectOverlays::primaryPictureMode()
{
    QFETCH(QString, file);
    QFETCH(bool, still);

    auto *overlay = new SEffectDialogPri(&m_lesson);
    QPointer<SEffectDialogPri> guard(overlay);
    overlay->setEffectFile(effect(file));
    overlay->show();
    // A still picture shows btnEff, and an animation shows label_2; label is hidden in both modes.
    QCOMPARE(overlay->stillPicture, still ? 1 : 0);
    QCOMPARE(overlay->ui->btnEff->isVisible(), still);
    QCOMPARE(overlay->ui->label_2->isVisible(), !still);
    QVERIFY(!overlay->ui->label->isVisible());
    if (!still) {
        QMovie *movie = overlay->m_movie->m_movie;
        QCOMPARE(overlay->ui->label_2->movie(), movie);
        int last = -1;
        connect(movie, &QMovie::frameChanged, this, [&](int frame) { last = frame; });
        overlay->start();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        // once.gif was made with 8 frames, so its single pass ends on index 7.
        QCOMPARE(last, 7);
    } else {
        overlay->start();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
    }
}

void TestEffectOverlays::overlayWithNothingToShowEnds_data()
{
    QTest::addColumn<bool>("primary");
    QTest::newRow("ordinary") << false;
    QTest::newRow("primary") << true;
}

void TestEffectOverlays::overlayWithNothingToShowEnds()
{
    QFETCH(bool, primary);
    QPointer<QDialog> guard;
    HeldClock clock;
    qint64 started = 0;
    if (primary) {
        auto *overlay = new SEffectDialogPri(&m_lesson);
        // A missing file leaves the primary overlay nothing to show.
        overlay->setEffectFile(effect(QStringLiteral("missing.gif")));
        guard = overlay;
        overlay->show();
        started = clock.now();
        overlay->start();
    } else {
        auto *overlay = new SEffectDialog(&m_lesson);
        // The ordinary overlay gets a missing path and then an empty one, so neither leaves
        // anything to play.
        overlay->setGifPath(effect(QStringLiteral("missing.gif")));
        overlay->setGifPath(QString());
        guard = overlay;
        overlay->show();
        started = clock.now();
        overlay->start();
    }
    // It lives its 1.5 s, and goes at their end.
    constexpr int endMs = 1500;
    // As before, the overlay must survive up to just short of the deadline and end once it is
    // reached.
    QVERIFY(clock.stopShortOf(started + endMs, endMs));
    QVERIFY(!guard.isNull());
    clock.set(started + endMs);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
}

void TestEffectOverlays::rateTipTexts()
{
    QRateChangeTip tip(&m_lesson);
    // The default size and switching text are set before any showRateTip call.
    QCOMPARE(tip.size(), QSize(280, 39));
    QCOMPARE(tip.ui->label_Rate_Tip->text(), QStringLiteral("正在为你切换至高清视频，请稍后..."));
    tip.show();
    // false gives the switching text with the quality name in orange rich text; true gives the
    // done text.
    tip.showRateTip(QStringLiteral("高清"), false);
    QCOMPARE(tip.ui->label_Rate_Tip->text(),
             QStringLiteral("正在为你切换至<font color=#ff9500>高清</font>视频，请稍后..."));
    QCOMPARE(tip.ui->label_Rate_Tip->textFormat(), Qt::RichText);
    tip.showRateTip(QStringLiteral("原画"), true);
    QCOMPARE(tip.ui->label_Rate_Tip->text(), QStringLiteral("你已切换到<font color=#ff9500>原画</font>视频"));
}

void TestEffectOverlays::rateTipHidesThreeSecondsAfterEachDone()
{
    QRateChangeTip tip(&m_lesson);
    QSignalSpy hides(&tip, &QRateChangeTip::SigHide);
    HeldClock clock;
    tip.show();
    const qint64 firstDone = clock.now();
    tip.showRateTip(QStringLiteral("高清"), true);
    // The second done text comes 1500 ms after the first.
    clock.advance(1500);
    const qint64 secondDone = clock.now();
    tip.showRateTip(QStringLiteral("超清"), true);
    // A switching text in between does not stop the hide.
    tip.showRateTip(QStringLiteral("原画"), false);
    QVERIFY(tip.isVisible());

    // Counted from the first text, not put off by the second.
    constexpr int hideMs = 3000;
    // With the first text at t and the second at t+1500, the first hide comes at t+3000 and the
    // second at t+4500.
    QVERIFY(clock.stopShortOf(firstDone + hideMs, hideMs));
    QVERIFY(tip.isVisible());
    QCOMPARE(hides.count(), 0);
    clock.set(firstDone + hideMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 30000);
    QCOMPARE(hides.count(), 1);
    // The second text's own three seconds.
    tip.show();
    QVERIFY(clock.stopShortOf(secondDone + hideMs, hideMs));
    QVERIFY(tip.isVisible());
    QCOMPARE(hides.count(), 1);
    clock.set(secondDone + hideMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 30000);
    QCOMPARE(hides.count(), 2);
}

void TestEffectOverlays::deletedRateTipIsNotReached()
{
    auto *tip = new QRateChangeTip(&m_lesson);
    int hides = 0;
    connect(tip, &QRateChangeTip::SigHide, this, [&] { ++hides; });
    tip->show();
    tip->showRateTip(QStringLiteral("高清"), true);
    // Events queued by showRateTip are processed before the tip is deleted.
    QVERIFY(flushPostedEvents());
    delete tip;
    // The 3 s hide the tip had started has fallen due by now.
    QVERIFY(runTimersDueWithin(3200));
    QCOMPARE(hides, 0);
}

void TestEffectOverlays::playSoundWithoutPlayer()
{
    SoundSpy spy;
    // The log accumulates across tests, so the count is taken relative to the empty-player lines
    // already present.
    const int before = logText().count(QStringLiteral(" 声音播放器对象为空 "));
    QPlaySound holder;
    holder.Play();
    holder.Stop();
    // Two new lines appear, one each for Play and Stop, with no player set.
    QCOMPARE(logText().count(QStringLiteral(" 声音播放器对象为空 ")), before + 2);
    // No player is created and no sound call reaches the spy.
    QCOMPARE(spy.playersMade(), 0);
    QVERIFY(spy.calls().isEmpty());
}

void TestEffectOverlays::playSoundThroughSeam()
{
    SoundSpy spy;
    const int before = logText().count(QStringLiteral(" 声音播放器对象为空 "));
    {
        // The holder is destroyed at the end of this block, so the checks below include anything
        // its destruction does.
        QPlaySound holder;
        // What the lesson view does for a page's play-sound message.
        holder.m_player = zorv::SoundOut::create(zorv::SoundOut::Kind::Media);
        QVERIFY(holder.m_player->setSource(effect(QStringLiteral("countdown.wav"))));
        holder.m_player->setVolume(0.8);
        holder.Play();
        holder.Stop();
    }
    // Exactly one player is made, through SoundOut::create above.
    QCOMPARE(spy.playersMade(), 1);
    const QVector<SoundCall> plays = callsOf(spy, QStringLiteral("play"));
    QCOMPARE(plays.size(), 1);
    QCOMPARE(plays.first().kind, zorv::SoundOut::Kind::Media);
    QCOMPARE(plays.first().volume, 0.8);
    QVERIFY(plays.first().file.endsWith(QStringLiteral("countdown.wav")));
    QCOMPARE(spy.calls().last().call, QStringLiteral("stop"));
    // With a player set, Play and Stop write no empty-player lines.
    QCOMPARE(logText().count(QStringLiteral(" 声音播放器对象为空 ")), before);
}

// The default main runs the whole case in one application, so log.txt and the effect files are
// shared by all tests.
QTEST_MAIN(TestEffectOverlays)
#include "tst_effectoverlays.moc"
