// The second engine over its media layer: status mapping, the answers before
// `init`, the layer settings made by `init`, and real playback of clips from
// files and over the school server on the suite's X server.

#include "context/servercontext.h"
#include "core/logging.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qtavplayer.h"
#include "mediafixtures.h"
#include "platform/av/avplayer.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "timescale.h"

#include <QAbstractVideoBuffer>
#include <QAbstractVideoSurface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>
#include <QWidget>
#include <atomic>
#include <memory>

using kavolo::mediatest::Fixture;
using kavolo::test::SchoolServer;
using zorv::Player;
using zorv::QtAvPlayer;


class TstQtAvPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusMapping_data();
    void statusMapping();
    void inertBeforeInit();
    void initSetsUpLayer_data();
    void initSetsUpLayer();
    void frameHandOver_data();
    void frameHandOver();
    void playsClip_data();
    void playsClip();
    void invalidMedia_data();
    void invalidMedia();
    void seekAndSpeedFollowPlayState();
    void startPositionAppliedOnLoad();
    void bufferProgressReachesFacade();

private:
    SchoolServer m_server;
};

namespace {

// How long a poll waits for the player: only a wait, no time rule, so long enough for a
// loaded machine decoding on a shared processor.
const int kPlayWaitMs = kavolo::test::scaledMs(60000);

int logCount(const QByteArray &text)
{
    QFile file(QStringLiteral("log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count(text);
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// Share of clearly non-black pixels on a coarse grid.
double litShare(const QImage &image)
{
    int lit = 0;
    int total = 0;
    for (int y = 4; y < image.height(); y += 16) {
        for (int x = 4; x < image.width(); x += 16) {
            ++total;
            if (!isBlack(image.pixel(x, y)))
                ++lit;
        }
    }
    return total ? double(lit) / total : 0.0;
}

// A frame of one colour that counts how often its pixels are read; an
// unreadable one stands for a frame the back end cannot map.
class CountingBuffer : public QAbstractVideoBuffer
{
public:
    CountingBuffer(const QColor &colour, bool readable, std::atomic<int> *reads)
        : QAbstractVideoBuffer(NoHandle)
        , m_image(kSize, QImage::Format_RGB32)
        , m_readable(readable)
        , m_reads(reads)
    {
        m_image.fill(colour);
    }

    static constexpr QSize kSize{64, 48};

    MapMode mapMode() const override { return m_mode; }
    uchar *map(MapMode mode, int *numBytes, int *bytesPerLine) override
    {
        ++*m_reads;
        if (!m_readable)
            return nullptr;
        m_mode = mode;
        *numBytes = int(m_image.sizeInBytes());
        *bytesPerLine = m_image.bytesPerLine();
        return m_image.bits();
    }
    void unmap() override { m_mode = NotMapped; }

private:
    QImage m_image;
    bool m_readable;
    std::atomic<int> *m_reads;
    MapMode m_mode = NotMapped;
};

QVideoFrame countingFrame(const QColor &colour, bool readable, std::atomic<int> *reads)
{
    return QVideoFrame(new CountingBuffer(colour, readable, reads), CountingBuffer::kSize,
                       QVideoFrame::Format_RGB32);
}

// The colour at the middle of what the widget paints.
QColor centreOf(QWidget *view)
{
    const QImage image = view->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

// A facade whose second engine is current and set up, with its widget shown
// the way the lesson view shows it.
struct EngineFixture
{
    explicit EngineFixture(bool keepFrame = false)
    {
        engine = static_cast<QtAvPlayer *>(player->engine(0));
        player->m_curPlayer = engine;
        engine->setKeepFrame(keepFrame);
        engine->init();
        if (QWidget *view = engine->widget()) {
            view->resize(640, 480);
            view->show();
        }
    }
    ~EngineFixture()
    {
        // The engine's parent is the facade's parent (none here): the facade
        // deletes it with itself.
        player.reset();
    }

    std::unique_ptr<Player> player{new Player};
    QtAvPlayer *engine = nullptr;
};

} // namespace

void TstQtAvPlayer::initTestCase()
{
    zorv::ServerContext::instance();
    // As in the client: the back end loads on its worker while the first
    // players are made and play on the GUI thread.
    QtAV::warmUpMediaBackend();
    QVERIFY(!kavolo::mediatest::fixture(Fixture::Vga).isEmpty());
    QVERIFY(!kavolo::mediatest::fixture(Fixture::SeekTen).isEmpty());
    QVERIFY(m_server.listen());
    m_server.setStaticDir(kavolo::mediatest::mediaDir());
}

void TstQtAvPlayer::cleanupTestCase()
{
    // The warm-up ran beside the cases above (it loads nothing they needed
    // to wait for, and a second call starts no second worker).
    QTRY_VERIFY_WITH_TIMEOUT(QtAV::mediaBackendWarm(), 60000);
    QtAV::warmUpMediaBackend();
    m_server.close();
}

void TstQtAvPlayer::statusMapping_data()
{
    QTest::addColumn<int>("mediaStatus");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown") << 0 << 10;
    QTest::newRow("no media reads as unknown") << 1 << 10;
    QTest::newRow("loading") << 2 << 12;
    QTest::newRow("loaded") << 3 << 13;
    QTest::newRow("stalled") << 4 << 14;
    QTest::newRow("buffering") << 5 << 15;
    QTest::newRow("buffered") << 6 << 16;
    QTest::newRow("end of media") << 7 << 17;
    QTest::newRow("invalid") << 8 << 18;
}

void TstQtAvPlayer::statusMapping()
{
    QFETCH(int, mediaStatus);
    QFETCH(int, status);
    Player player;
    auto *engine = static_cast<QtAvPlayer *>(player.engine(0));
    QSignalSpy engineStatuses(engine, &QtAvPlayer::playerstatuschange);
    QSignalSpy statuses(&player, &Player::playerstatuschange);
    QSignalSpy stopped(&player, &Player::stopped);
    QSignalSpy started(&player, &Player::started);
    QSignalSpy buffing(&player, &Player::buffing);

    engine->handlemediaStatusChanged(static_cast<QtAV::MediaStatus>(mediaStatus));
    QCOMPARE(engineStatuses.count(), 1);
    QCOMPARE(int(engineStatuses.at(0).at(0).value<zorvPlayerStatus>()), status);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(int(statuses.at(0).at(0).value<zorvPlayerStatus>()), status);
    // 10..18 carry no meaning of their own for the facade.
    QCOMPARE(stopped.count() + started.count() + buffing.count(), 0);
}

void TstQtAvPlayer::inertBeforeInit()
{
    Player player;
    auto *engine = static_cast<QtAvPlayer *>(player.engine(0));
    QSignalSpy statuses(engine, &QtAvPlayer::playerstatuschange);
    QSignalSpy started(engine, &QtAvPlayer::started);

    QVERIFY(!engine->widget());
    QVERIFY(!engine->avPlayer());
    QCOMPARE(engine->url(), QString());
    QCOMPARE(engine->duration(), 0);
    QCOMPARE(engine->position(), 0);
    QVERIFY(!engine->isPlaying());
    QVERIFY(!engine->isStopped());
    QVERIFY(!engine->isPaused());
    engine->volume(50);
    QCOMPARE(engine->getVolume(), 100);
    qint64 ms = 12345;
    int result = 77;
    QCOMPARE(engine->seek(ms, result), 0);
    QCOMPARE(ms, 12345);
    QCOMPARE(result, 77);
    QCOMPARE(engine->setSpeed(2.0), 0);
    QCOMPARE(engine->pause(), 0);
    QCOMPARE(engine->resume(), 0);
    QString url = kavolo::mediatest::fixture(Fixture::Vga);
    QCOMPARE(engine->play(url), 0);
    qint64 pos = 1000;
    QCOMPARE(engine->play(url, pos), 0);
    engine->setStartPosition(1000);
    engine->setPosition(1000);
    engine->stop();
    QVERIFY(engine->snapshot().isNull());
    QCOMPARE(engine->url(), QString());
    QVERIFY(!engine->isPlaying());
    // Without a layer nothing runs that could report later: what was queued
    // has been handled.
    QVERIFY(!engine->avPlayer());
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(started.count(), 0);
}

void TstQtAvPlayer::initSetsUpLayer_data()
{
    QTest::addColumn<bool>("keepFrame");
    QTest::newRow("keep-frame off") << false;
    QTest::newRow("keep-frame on") << true;
}

void TstQtAvPlayer::initSetsUpLayer()
{
    QFETCH(bool, keepFrame);
    EngineFixture f(keepFrame);
    QtAV::AVPlayer *layer = f.engine->avPlayer();
    QVERIFY(layer);
    QVERIFY(f.engine->widget());
    QCOMPARE(f.engine->widget(), f.engine->videoOutput()->widget());
    QCOMPARE(layer->renderer(), f.engine->videoOutput());
    QVERIFY(layer->optionsForFormat().isEmpty());
    QCOMPARE(layer->notifyInterval(), 500);
    QCOMPARE(f.engine->keepFrame(), keepFrame);
    if (keepFrame) {
        // The layer's own defaults stay.
        QCOMPARE(layer->bufferMode(), QtAV::BufferPackets);
        QCOMPARE(layer->bufferValue(), -1);
        QCOMPARE(int(layer->mediaEndAction()), int(QtAV::MediaEndAction_Default));
    } else {
        QCOMPARE(layer->bufferMode(), QtAV::BufferTime);
        QCOMPARE(layer->bufferValue(), 10000);
        QCOMPARE(int(layer->mediaEndAction()), int(QtAV::MediaEndAction_KeepDisplay));
    }
    // Operations that need no media answer from the layer now.
    QVERIFY(f.engine->isStopped());
    QVERIFY(!f.engine->isPlaying());
    f.engine->volume(50);
    QCOMPARE(f.engine->getVolume(), 50);
    QCOMPARE(layer->audio()->volume(), 0.5);
}

void TstQtAvPlayer::frameHandOver_data()
{
    QTest::addColumn<bool>("secondReadable");
    QTest::addColumn<bool>("keepLast");
    QTest::addColumn<QColor>("afterSecond");
    QTest::addColumn<QColor>("afterStop");
    const QColor orange(250, 120, 10);
    const QColor blue(20, 60, 230);
    const QColor black(0, 0, 0);
    QTest::newRow("readable, cleared at the end") << true << false << blue << black;
    QTest::newRow("readable, kept at the end") << true << true << blue << blue;
    QTest::newRow("unreadable keeps the last, cleared at the end") << false << false << orange << black;
    QTest::newRow("unreadable keeps the last, kept at the end") << false << true << orange << orange;
}

// The back end gives each hand-over a bounded time and fails the whole stream
// when a hand-over is still running at its end: handing a frame over reads no
// pixel, the widget reads them when it paints.
void TstQtAvPlayer::frameHandOver()
{
    QFETCH(bool, secondReadable);
    QFETCH(bool, keepLast);
    QFETCH(QColor, afterSecond);
    QFETCH(QColor, afterStop);
    QtAV::VideoOutput output;
    QWidget *view = output.widget();
    QVERIFY(view);
    view->resize(160, 120);
    output.setKeepLastPicture(keepLast);
    QAbstractVideoSurface *surface = output.surface();
    QVERIFY(surface->start(QVideoSurfaceFormat(CountingBuffer::kSize, QVideoFrame::Format_RGB32)));

    std::atomic<int> firstReads{0};
    QVERIFY(surface->present(countingFrame(QColor(250, 120, 10), true, &firstReads)));
    QCOMPARE(firstReads.load(), 0);
    QCOMPARE(output.picturesShown(), 1);
    QVERIFY2(near(centreOf(view), QColor(250, 120, 10)), qPrintable(centreOf(view).name()));
    QVERIFY(firstReads.load() > 0);

    std::atomic<int> secondReads{0};
    // A frame that cannot be read is no failure of the stream.
    QVERIFY(surface->present(countingFrame(QColor(20, 60, 230), secondReadable, &secondReads)));
    QCOMPARE(secondReads.load(), 0);
    QCOMPARE(output.picturesShown(), 2);
    QColor centre = centreOf(view);
    QVERIFY2(near(centre, afterSecond), qPrintable(centre.name()));
    QVERIFY(secondReads.load() > 0);

    surface->stop();
    centre = centreOf(view);
    QVERIFY2(near(centre, afterStop), qPrintable(centre.name()));
}

void TstQtAvPlayer::playsClip_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<bool>("keepFrame");
    QTest::newRow("file") << false << false;
    QTest::newRow("over http") << true << false;
    QTest::newRow("file, keep-frame flag") << false << true;
}

void TstQtAvPlayer::playsClip()
{
    QFETCH(bool, overHttp);
    QFETCH(bool, keepFrame);
    const QString file = kavolo::mediatest::fixture(Fixture::Vga);
    QString url = overHttp ? m_server.url(QLatin1Char('/') + QFileInfo(file).fileName()) : file;

    EngineFixture f(keepFrame);
    QWidget *view = f.engine->widget();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));

    QSignalSpy engineStarted(f.engine, &QtAvPlayer::started);
    QSignalSpy engineOpened(f.engine, &QtAvPlayer::opened);
    QSignalSpy facadeStarted(f.player.get(), &Player::started);
    QSignalSpy facadeOpened(f.player.get(), &Player::opened);
    QSignalSpy statuses(f.player.get(), &Player::playerstatuschange);
    QSignalSpy engineStopped(f.engine, &QtAvPlayer::stopped);
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> reportTimes;
    QVector<qint64> positions;
    connect(f.player.get(), &Player::positionChanged, this, [&](qlonglong position) {
        reportTimes.append(clock.elapsed());
        positions.append(position);
    });
    const auto statusList = [&statuses] {
        QVector<int> list;
        for (const auto &args : statuses)
            list.append(int(args.at(0).value<zorvPlayerStatus>()));
        return list;
    };

    f.player->play(url);
    const auto statusText = [&statusList] {
        QStringList names;
        for (int status : statusList())
            names << QString::number(status);
        return names.join(QLatin1Char(' '));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(statusList().contains(PS_BufferedMedia), qPrintable(statusText()), kPlayWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(engineStarted.count(), 1, kPlayWaitMs);
    QCOMPARE(engineOpened.count(), 1);
    QCOMPARE(facadeStarted.count(), 1);
    QCOMPARE(facadeOpened.count(), 1);
    QCOMPARE(f.engine->url(), url);
    QVERIFY(f.engine->isPlaying());
    QVERIFY(!f.engine->isStopped());

    // A picture is on screen while it plays.
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->videoOutput()->picturesShown() >= 5, kPlayWaitMs);
    QVERIFY(kavolo::test::flushPostedEvents());
    const QImage shown = f.engine->snapshot().toImage();
    QCOMPARE(shown.size(), QSize(640, 480));
    QVERIFY2(litShare(shown) > 0.5, "the video widget shows no picture");
    if (!overHttp && !keepFrame)
        QVERIFY(kavolo::test::saveScreenshot(view, QStringLiteral("qtavplayer_playing")));

    // Pausing twice resumes.
    QCOMPARE(f.engine->pause(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPaused(), kPlayWaitMs);
    QVERIFY(!f.engine->isPlaying());
    QCOMPARE(f.engine->pause(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPlaying(), kPlayWaitMs);
    QVERIFY(!f.engine->isPaused());
    QVERIFY(!f.engine->isStopped());

    QTRY_VERIFY2_WITH_TIMEOUT(statusList().contains(PS_EndOfMedia), qPrintable(statusText()), kPlayWaitMs);
    const QVector<int> list = statusList();
    QVERIFY(list.indexOf(PS_BufferedMedia) < list.lastIndexOf(PS_EndOfMedia));
    QVERIFY(!list.contains(PS_NoMedia));
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isStopped(), kPlayWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(engineStopped.count(), 1, kPlayWaitMs);
    // Resuming is no new start.
    QCOMPARE(engineStarted.count(), 1);

    // Positions come about every 500 ms and go forward to the end.
    QVERIFY2(positions.size() >= 4, qPrintable(QString::number(positions.size())));
    QVERIFY(positions.last() >= 2500);
    int regular = 0;
    for (int i = 1; i < reportTimes.size(); ++i) {
        const qint64 gap = reportTimes.at(i) - reportTimes.at(i - 1);
        if (gap >= 300 && gap <= 900)
            ++regular;
    }
    QVERIFY2(regular >= 2, qPrintable(QString::number(regular)));

    // The last picture stays when the media ends, unless the keep-frame flag
    // left the layer's default end action. The end (stopped, above) and what
    // it queued have been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    double lit = 0;
    if (keepFrame) {
        QTRY_VERIFY2_WITH_TIMEOUT((lit = litShare(view->grab().toImage())) < 0.05, qPrintable(QString::number(lit)),
                                  kPlayWaitMs);
    } else {
        lit = litShare(view->grab().toImage());
        QVERIFY2(lit > 0.5, qPrintable(QString::number(lit)));
    }

    const int inBefore = logCount("IN Stop player");
    const int outBefore = logCount("OUT Stop player");
    f.engine->stop();
    QCOMPARE(logCount("IN Stop player"), inBefore + 1);
    QCOMPARE(logCount("OUT Stop player"), outBefore + 1);
}

void TstQtAvPlayer::invalidMedia_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("file that holds no media") << false;
    QTest::newRow("missing over http") << true;
}

void TstQtAvPlayer::invalidMedia()
{
    QFETCH(bool, overHttp);
    const QString garbage = QDir::current().absoluteFilePath(QStringLiteral("not_media.mp4"));
    QVERIFY(kavolo::test::writeFile(garbage, QByteArray(4096, 'x')));
    QString url = overHttp ? m_server.url(QStringLiteral("/no_such_clip.mp4")) : garbage;

    EngineFixture f;
    QSignalSpy statuses(f.player.get(), &Player::playerstatuschange);
    QSignalSpy opened(f.player.get(), &Player::opened);
    f.player->play(url);
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty()
                                 && statuses.last().at(0).value<zorvPlayerStatus>() == PS_InvalidMedia,
                             kPlayWaitMs);
    QVERIFY(!f.engine->isPlaying());
    // The failure is the open's last word: what came with it has been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(f.engine->url(), url);
}

void TstQtAvPlayer::seekAndSpeedFollowPlayState()
{
    EngineFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.engine->widget()));
    QString url = kavolo::mediatest::fixture(Fixture::SeekTen);
    f.player->play(url);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPlaying() && f.engine->position() > 0, kPlayWaitMs);

    QCOMPARE(f.engine->pause(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPaused(), kPlayWaitMs);
    const qint64 pausedAt = f.engine->position();
    qint64 target = 7000;
    int result = 5;
    QCOMPARE(f.engine->seek(target, result), 0);
    QCOMPARE(f.engine->setSpeed(2.0), 0);
    // Both were left out on the spot (a paused engine); guards against a
    // seek the layer would still carry out.
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(500);
    QVERIFY(qAbs(f.engine->position() - pausedAt) < 300);
    QCOMPARE(f.engine->avPlayer()->speed(), 1.0);
    QCOMPARE(target, 7000);
    QCOMPARE(result, 5);

    QCOMPARE(f.engine->resume(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPlaying(), kPlayWaitMs);
    QCOMPARE(f.engine->setSpeed(1.5), 0);
    QCOMPARE(f.engine->avPlayer()->speed(), 1.5);
    QCOMPARE(f.engine->avPlayer()->mediaPlayer()->playbackRate(), 1.5);
    QCOMPARE(f.engine->seek(target, result), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->position() >= 6500, kPlayWaitMs);
    QCOMPARE(target, 7000);
    QCOMPARE(result, 5);

    f.engine->volume(30);
    f.engine->mute();
    QCOMPARE(f.engine->getVolume(), 0);
    QCOMPARE(f.engine->avPlayer()->audio()->volume(), 0.0);
    f.engine->unmute();
    QCOMPARE(f.engine->getVolume(), 80);
    QCOMPARE(f.engine->avPlayer()->audio()->volume(), 0.8);
    QCOMPARE(f.engine->avPlayer()->mediaPlayer()->volume(), 80);

    f.player->stop();
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isStopped(), kPlayWaitMs);
    QVERIFY(!f.engine->isPlaying());
}

void TstQtAvPlayer::startPositionAppliedOnLoad()
{
    // Declared first: the engine may still report while the fixture stops it,
    // also after a failed check has left the test early.
    QVector<qint64> positions;
    EngineFixture f;
    connect(f.player.get(), &Player::positionChanged, this,
            [&positions](qlonglong position) { positions.append(position); });
    f.engine->setStartPosition(6000);
    QCOMPARE(f.engine->avPlayer()->startPosition(), 6000);
    QString url = kavolo::mediatest::fixture(Fixture::SeekTen);
    f.player->play(url);
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->isPlaying() && f.engine->position() >= 5500, kPlayWaitMs);
    // No report lies near the head of the media, not even one made before
    // the start position was applied.
    QTRY_VERIFY_WITH_TIMEOUT(positions.size() >= 3, kPlayWaitMs);
    for (const qint64 position : qAsConst(positions))
        QVERIFY2(position >= 5500, qPrintable(QString::number(position)));
    f.engine->stop();
}

void TstQtAvPlayer::bufferProgressReachesFacade()
{
    EngineFixture f;
    QSignalSpy engineProgress(f.engine, &QtAvPlayer::sigBufferProgressChanged);
    QSignalSpy buffing(f.player.get(), &Player::buffing);
    // The back end tells its fill level in percent.
    emit f.engine->avPlayer()->mediaPlayer()->bufferStatusChanged(42);
    QCOMPARE(engineProgress.count(), 1);
    QCOMPARE(engineProgress.at(0).at(0).toDouble(), 0.42);
    QCOMPARE(buffing.count(), 1);
    QCOMPARE(buffing.at(0).at(0).toDouble(), 0.42);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDir().remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    TstQtAvPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtavplayer.moc"
