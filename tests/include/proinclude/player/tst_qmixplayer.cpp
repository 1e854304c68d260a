// The engine over the media player library, driven through the facade with
// clips made by ffmpeg at test time, from files and over the school server.

#include "context/servercontext.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qmixplayer.h"
#include "include/proinclude/player/qmixplayer.h"
#include "mediacore/core/mixplayer.h"
#include "mediacore/core/mixplayer.h"
#include "mediafixtures.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

// The library's internal records, to see what reached it; they use a name
// that Qt defines as a macro.
#pragma push_macro("slots")
#undef slots
#include "mediacore/core/mixcore.h"
#pragma pop_macro("slots")

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <SDL2/SDL_mutex.h>
#include <atomic>
#include <memory>
#include <vector>

using kavolo::mediatest::Fixture;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::Player;
using zorv::QMixPlayer;

namespace {

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

const QString kHangPath = QStringLiteral("/never/answers.mp4");

int logCount(const QByteArray &text)
{
    QFile file(QStringLiteral("log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count(text);
}

// A facade with the library engine current, and spies on what a frame sees.
struct EngineFixture
{
    std::unique_ptr<Player> player{new Player};
    QMixPlayer *engine = nullptr;
    std::unique_ptr<QSignalSpy> statuses;
    std::unique_ptr<QSignalSpy> positions;
    std::unique_ptr<QSignalSpy> opened;

    EngineFixture()
    {
        engine = static_cast<QMixPlayer *>(player->engine(1));
        player->m_curPlayer = engine;
        statuses.reset(new QSignalSpy(player.get(), &Player::playerstatuschange));
        positions.reset(new QSignalSpy(player.get(), &Player::positionChanged));
        opened.reset(new QSignalSpy(player.get(), &Player::opened));
    }
    QVector<int> statusList() const
    {
        QVector<int> list;
        for (const auto &args : *statuses)
            list << args.at(0).toInt();
        return list;
    }
    bool waitPlaying(int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!engine->isPlaying() && t.elapsed() < timeoutMs)
            QTest::qWait(20);
        return engine->isPlaying();
    }
    qint64 lastPosition() const { return positions->isEmpty() ? -1 : positions->last().at(0).toLongLong(); }
};

} // namespace

class TstQMixPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsClip_data();
    void playsClip();
    void refusesPlay();
    void seekWhenNotPlaying();
    void seekMovesTargetBeforeTheEnd_data();
    void seekMovesTargetBeforeTheEnd();
    void secondSeekWhileOneRunsIsRefused();
    void speedAndVolume();
    void startPosition();
    void snapshotConvertsPicture();
    void snapshotOfOddSidesReadsRoundedChroma();
    void snapshotKeepsTheVideoSize();
    void renderCopyStaysInBuffer();
    void stopDuringOpenCancelsIt();
    void destroyDuringOpen();

private:
    SchoolServer m_server;
    QString m_hangUrl;
};

void TstQMixPlayer::initTestCase()
{
    zorv::ServerContext::instance();
    QVERIFY(!kavolo::mediatest::fixture(Fixture::H264Small).isEmpty());
    QVERIFY(!kavolo::mediatest::fixture(Fixture::SeekTen).isEmpty());
    QVERIFY(!kavolo::mediatest::fixture(Fixture::TenMinutes).isEmpty());
    QVERIFY(m_server.listen());
    m_server.setStaticDir(kavolo::mediatest::mediaDir());
    SchoolRoute hang;
    hang.path = kHangPath;
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    m_hangUrl = m_server.url(hang.path);
}

void TstQMixPlayer::cleanupTestCase()
{
    m_server.close();
}

void TstQMixPlayer::playsClip_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("file") << false;
    QTest::newRow("http") << true;
}

void TstQMixPlayer::playsClip()
{
    QFETCH(bool, overHttp);
    QFile::remove(QStringLiteral("mixplayer.log"));
    const QString file = kavolo::mediatest::fixture(Fixture::H264Small);
    QString url = overHttp ? m_server.url(QStringLiteral("/h264_320x240.mp4")) : file;

    EngineFixture f;
    QSignalSpy enginePositions(f.engine, &QMixPlayer::positionChanged);
    f.player->play(url);
    QTRY_VERIFY_WITH_TIMEOUT(f.positions->count() >= 20, 20000);
    QCOMPARE(f.opened->count(), 1);
    QCOMPARE(f.engine->url(), url);
    QVERIFY(qAbs(f.engine->duration() - 3000) <= 100);

    const QVector<int> statuses = f.statusList();
    const int opening = statuses.indexOf(2);
    const int buffering = statuses.indexOf(4, opening);
    const int playing = statuses.indexOf(5, buffering);
    QVERIFY2(opening >= 0 && buffering > opening && playing > buffering, qPrintable(QString::number(statuses.size())));

    qint64 previous = -1;
    for (const auto &args : *f.positions) {
        QVERIFY(args.at(0).toLongLong() >= previous);
        previous = args.at(0).toLongLong();
    }
    QVERIFY(f.lastPosition() > f.positions->first().at(0).toLongLong());

    f.player->stop();
    QVERIFY(f.engine->isStopped());
    QVERIFY(!f.engine->isPlaying());
    // Reports already queued arrive; none come after them.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(f.engine->position(), enginePositions.last().at(0).toLongLong());
    const int afterStop = enginePositions.count();
    // Guards against a report sent after the stop.
    QTest::qWait(300);
    QCOMPARE(enginePositions.count(), afterStop);
    QVERIFY(QFile::exists(QDir::current().filePath(QStringLiteral("mixplayer.log"))));
}

void TstQMixPlayer::refusesPlay()
{
    EngineFixture f;
    const int before = logCount("不能播放 -- ");
    QString empty;
    QCOMPARE(f.engine->play(empty), 0);
    QCOMPARE(f.engine->url(), QString());
    QCOMPARE(logCount("不能播放 -- "), before + 1);

    QString hang = m_hangUrl;
    QCOMPARE(f.engine->play(hang), 0);
    qint64 pos = 1000;
    QCOMPARE(f.engine->play(kavolo::mediatest::fixture(Fixture::H264Small), pos), 1);
    QString other = kavolo::mediatest::fixture(Fixture::H264Small);
    QCOMPARE(f.engine->play(other), 0);
    QCOMPARE(f.engine->url(), m_hangUrl);
    QCOMPARE(f.engine->setSpeed(1.5), -1);
    QCOMPARE(logCount("不能播放 -- "), before + 3);
    // Both plays were turned down on the spot (the log above); what the
    // engine had queued meanwhile has been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(!f.statusList().contains(5));
}

void TstQMixPlayer::seekWhenNotPlaying()
{
    EngineFixture f;
    qint64 ms = 5000;
    int result = -7;
    QCOMPARE(f.engine->seek(ms, result), 1);
    QCOMPARE(ms, qint64(5000));
    // A seek worker hands its result over as a queued call: none has come.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(result, -7);
}

void TstQMixPlayer::seekMovesTargetBeforeTheEnd_data()
{
    QTest::addColumn<int>("clip");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("sought");
    QTest::newRow("10 minutes, 9:50") << int(Fixture::TenMinutes) << qint64(590000) << qint64(560000);
    QTest::newRow("10 minutes, middle") << int(Fixture::TenMinutes) << qint64(300000) << qint64(300000);
    QTest::newRow("10 seconds") << int(Fixture::SeekTen) << qint64(5000) << qint64(0);
}

void TstQMixPlayer::seekMovesTargetBeforeTheEnd()
{
    QFETCH(int, clip);
    QFETCH(qint64, target);
    QFETCH(qint64, sought);
    EngineFixture f;
    QString url = kavolo::mediatest::fixture(static_cast<Fixture>(clip));
    f.player->play(url);
    QVERIFY(f.waitPlaying());
    // Pictures are coming: the media plays past its first frame.
    QTRY_VERIFY_WITH_TIMEOUT(f.engine->position() > 0, 30000);

    qint64 ms = target;
    f.player->m_ignorePosition = false;
    f.player->m_targetReached = f.engine->seek(ms, f.player->m_targetReached);
    QCOMPARE(f.player->m_targetReached, 0);
    QCOMPARE(ms, sought);
    f.player->m_seekTarget = ms;
    QTRY_COMPARE_WITH_TIMEOUT(f.player->m_targetReached, 1, 10000);
    // Playback goes on from the target.
    f.positions->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!f.positions->isEmpty(), 10000);
    QVERIFY2(qAbs(f.lastPosition() - sought) < 3000, qPrintable(QString::number(f.lastPosition())));
    f.player->stop();
}

void TstQMixPlayer::secondSeekWhileOneRunsIsRefused()
{
    EngineFixture f;
    QString url = kavolo::mediatest::fixture(Fixture::TenMinutes);
    f.player->play(url);
    QVERIFY(f.waitPlaying());
    mixplayer_core *core = f.engine->libraryHandle()->core;

    // While the library's loop lock is held, the first seek stays in progress.
    SDL_LockMutex(core->loop_mutex);
    qint64 first = 120000;
    int firstResult = -7;
    const int seeksBefore = logCount("In handleSeek: ");
    QCOMPARE(f.engine->seek(first, firstResult), 0);
    // The worker has begun the first seek.
    QTRY_VERIFY_WITH_TIMEOUT(logCount("In handleSeek: ") > seeksBefore, 30000);
    qint64 second = 240000;
    int secondResult = -7;
    QCOMPARE(f.engine->seek(second, secondResult), 1);
    SDL_UnlockMutex(core->loop_mutex);

    QTRY_COMPARE_WITH_TIMEOUT(firstResult, 0, 30000);
    // Results come as queued calls: the first's has, no second one is queued.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(secondResult, -7);
    // Once the first has finished, seeking works again.
    QVERIFY(f.waitPlaying());
    QCOMPARE(f.engine->seek(second, secondResult), 0);
    QTRY_COMPARE_WITH_TIMEOUT(secondResult, 0, 10000);
    f.player->stop();
}

void TstQMixPlayer::speedAndVolume()
{
    EngineFixture f;
    f.engine->volume(50);
    QCOMPARE(f.engine->getVolume(), 100); // no library yet: nothing is stored

    QString url = kavolo::mediatest::fixture(Fixture::SeekTen);
    f.player->play(url);
    QVERIFY(f.waitPlaying());
    mixplayer_core *core = f.engine->libraryHandle()->core;
    const QVector<QPair<double, int>> speeds{{1.2, 19}, {0.8, -19}, {1.5, 50}, {2.0, 100}, {1.0, 0}};
    for (const auto &speed : speeds) {
        QCOMPARE(f.engine->setSpeed(speed.first), 0);
        QCOMPARE(core->speed.load(), speed.second);
    }

    f.engine->volume(50);
    QCOMPARE(f.engine->getVolume(), 50);
    QCOMPARE(core->renderer->volume.load(), 0.5);
    f.engine->mute();
    QCOMPARE(f.engine->getVolume(), 0);
    f.engine->unmute();
    QCOMPARE(f.engine->getVolume(), 80);
    QCOMPARE(core->renderer->volume.load(), 0.8);

    QCOMPARE(f.engine->pause(), 0);
    QTRY_VERIFY(f.engine->isPaused());
    f.player->pauseOrResume();
    QTRY_VERIFY(f.engine->isPlaying());
    f.player->stop();
    QCOMPARE(f.engine->resume(), -1);
    QCOMPARE(f.engine->pause(), MIXPLAYER_ERR_ARG);
}

void TstQMixPlayer::startPosition()
{
    EngineFixture f;
    QString url = kavolo::mediatest::fixture(Fixture::SeekTen);
    // A frame that restores a play record waits for reports near the target.
    f.engine->setStartPosition(5000);
    f.player->m_seekTarget = 5000;
    f.player->m_targetReached = 0;
    // Measured from the open's end: opening may take long on a loaded
    // machine, the seek after it does not play the first seconds through.
    QElapsedTimer sinceOpened;
    QMetaObject::Connection opening = QObject::connect(f.player.get(), &Player::opened, [&sinceOpened] {
        if (!sinceOpened.isValid())
            sinceOpened.start();
    });
    const int seeksBefore = logCount("In handleSeek: 5 ");
    f.player->play(url);
    QTRY_VERIFY_WITH_TIMEOUT(!f.positions->isEmpty(), 30000);
    const qint64 firstAfterOpenMs = sinceOpened.isValid() ? sinceOpened.elapsed() : -1;
    QObject::disconnect(opening);
    QVERIFY2(f.positions->first().at(0).toLongLong() >= 4000,
             qPrintable(QString::number(f.positions->first().at(0).toLongLong())));
    // Reached by seeking, not by playing the first seconds through.
    QVERIFY(logCount("In handleSeek: 5 ") > seeksBefore);
    QVERIFY2(firstAfterOpenMs >= 0 && firstAfterOpenMs < 4000, qPrintable(QString::number(firstAfterOpenMs)));

    f.player->stop();
    // Reports the first media posted before the stop may still wait in the
    // queue on a loaded machine; they are not the second play's.
    QCoreApplication::sendPostedEvents();
    f.positions->clear();
    f.player->m_targetReached = 1;
    f.player->play(url);
    QVERIFY(f.waitPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!f.positions->isEmpty(), 10000);
    QVERIFY2(f.positions->first().at(0).toLongLong() < 1000,
             qPrintable(QString::number(f.positions->first().at(0).toLongLong())));
    // A second of the media has played from the start, and no report of it
    // jumped to the old start position.
    QTRY_VERIFY_WITH_TIMEOUT(f.lastPosition() >= 1000, 30000);
    for (const auto &args : *f.positions)
        QVERIFY2(args.at(0).toLongLong() < 3000, qPrintable(QString::number(args.at(0).toLongLong())));
    f.player->stop();
}

void TstQMixPlayer::snapshotConvertsPicture()
{
    EngineFixture f;
    QVERIFY(f.engine->snapshot().isNull());

    QCOMPARE(zorv::qt_mix_open_call(f.engine, 0, 0, 0, 0, 2, 2, 0), 0);
    unsigned char picture[6] = {81, 81, 81, 81, 90, 240};
    QCOMPARE(zorv::qt_render_call(f.engine, "VIDEO", picture, 4, 0, 0.04), 0);
    const QImage image = f.engine->snapshot().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(2, 2));
    for (int r = 0; r < 2; ++r) {
        const uchar *line = image.constScanLine(r);
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(int(line[4 * c + 0]), 13);
            QCOMPARE(int(line[4 * c + 1]), 13);
            QCOMPARE(int(line[4 * c + 2]), 238);
            QCOMPARE(int(line[4 * c + 3]), 255);
        }
    }
}

void TstQMixPlayer::snapshotOfOddSidesReadsRoundedChroma()
{
    // 3 x 3: chroma planes of 2 x 2, the last column and row of each
    // covering a single pixel. Luma 128 everywhere; each chroma sample its
    // own colour: grey, red, blue and green.
    EngineFixture f;
    QCOMPARE(zorv::qt_mix_open_call(f.engine, 0, 0, 0, 0, 3, 3, 0), 0);
    std::vector<unsigned char> picture(9, 128);
    const unsigned char u[4] = {128, 128, 200, 60};
    const unsigned char v[4] = {128, 200, 128, 60};
    picture.insert(picture.end(), u, u + 4);
    picture.insert(picture.end(), v, v + 4);
    QCOMPARE(zorv::qt_render_call(f.engine, "VIDEO", picture.data(), 9, 0, 0.04), 0);
    const QImage image = f.engine->snapshot().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(3, 3));
    struct Expected {
        QPoint at;
        int red, green, blue;
    };
    // The converter's own sums: y + 1.4075 v', y - 0.3455 u' - 0.7169 v', y + 1.779 u'.
    const Expected expected[] = {{{0, 0}, 128, 128, 128}, {{1, 1}, 128, 128, 128},
                                 {{2, 0}, 229, 76, 128},  {{2, 1}, 229, 76, 128},
                                 {{0, 2}, 128, 103, 255}, {{1, 2}, 128, 103, 255},
                                 {{2, 2}, 32, 200, 7}};
    for (const Expected &e : expected) {
        const QRgb pixel = image.pixel(e.at);
        const QString where = QStringLiteral("%1,%2").arg(e.at.x()).arg(e.at.y());
        QVERIFY2(qAbs(qRed(pixel) - e.red) <= 1, qPrintable(where));
        QVERIFY2(qAbs(qGreen(pixel) - e.green) <= 1, qPrintable(where));
        QVERIFY2(qAbs(qBlue(pixel) - e.blue) <= 1, qPrintable(where));
    }
}

void TstQMixPlayer::snapshotKeepsTheVideoSize()
{
    // A 640 x 360 lesson: the picture is neither stretched nor padded, so the
    // red band stays at its row and the white one at its column.
    const int row = 268;
    const int column = 500;
    QString clip = kavolo::mediatest::lineClip(QSize(640, 360), row, column);
    QVERIFY(!clip.isEmpty());
    EngineFixture f;
    f.player->play(clip);
    QTRY_VERIFY_WITH_TIMEOUT(f.positions->count() >= 3, 20000);
    const QImage image = f.engine->snapshot().toImage().convertToFormat(QImage::Format_RGB32);
    f.player->stop();
    QCOMPARE(image.size(), QSize(640, 360));
    const auto isRed = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; };
    const auto isWhite = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    const auto isBlack = [](QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40; };
    for (int x : {8, 250, 631}) {
        QVERIFY2(isRed(image.pixel(x, row + 1)) && isRed(image.pixel(x, row + 2)), qPrintable(QString::number(x)));
        QVERIFY2(isBlack(image.pixel(x, row - 4)) && isBlack(image.pixel(x, row + 8)), qPrintable(QString::number(x)));
    }
    for (int y : {8, 134, 351}) {
        QVERIFY2(isWhite(image.pixel(column + 1, y)) && isWhite(image.pixel(column + 2, y)),
                 qPrintable(QString::number(y)));
        QVERIFY2(isBlack(image.pixel(column - 4, y)) && isBlack(image.pixel(column + 8, y)),
                 qPrintable(QString::number(y)));
    }
}

void TstQMixPlayer::renderCopyStaysInBuffer()
{
    EngineFixture f;
    QCOMPARE(zorv::qt_mix_open_call(f.engine, 0, 0, 0, 0, 2, 2, 0), 0);
    // A picture bigger than the one announced: only the held size is copied,
    // so the bytes behind the buffer stay untouched and the picture is the head.
    std::vector<unsigned char> big(4 * 4 * 3 / 2, 200);
    big[4] = 128;
    big[5] = 128;
    QCOMPARE(zorv::qt_render_call(f.engine, "VIDEO", big.data(), 16, 0, 0.0), 0);
    const QImage image = f.engine->snapshot().toImage();
    QCOMPARE(image.size(), QSize(2, 2));
    QCOMPARE(qGray(image.pixel(0, 0)), 200);
    // A picture before any open is dropped with a log line.
    EngineFixture g;
    const int before = logCount("yuvdata 为空。");
    QCOMPARE(zorv::qt_render_call(g.engine, "VIDEO", big.data(), 4, 0, 0.0), 0);
    QCOMPARE(logCount("yuvdata 为空。"), before + 1);
    QVERIFY(g.engine->snapshot().isNull());
}

void TstQMixPlayer::stopDuringOpenCancelsIt()
{
    EngineFixture f;
    // Statuses counted where the engine sends them, on whichever thread: the
    // facade's spy sees them only once they are delivered.
    std::atomic<int> sent{0};
    QObject::connect(f.engine, &QMixPlayer::playerstatuschange, f.engine, [&sent] { ++sent; },
                     Qt::DirectConnection);
    QString hang = m_hangUrl;
    const int hangsBefore = m_server.requests(kHangPath).size();
    f.player->play(hang);
    // The open is under way: the server holds its request.
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kHangPath).size() > hangsBefore; }, 30000));
    QElapsedTimer t;
    t.start();
    f.player->stop();
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(f.engine->isStopped());
    const int sentBeforeStop = sent;
    // What was sent before the stop, and what the stop queued, has arrived.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(f.statuses->count(), sentBeforeStop);
    // Guards against a status sent after the stop.
    QTest::qWait(300);
    QCOMPARE(sent.load(), sentBeforeStop);
    QCOMPARE(f.statuses->count(), sentBeforeStop);
    QCOMPARE(f.opened->count(), 0);

    // The engine is free for the next media, also for a play with a position
    // after an open that never finished.
    qint64 pos = 0;
    const int hangsAgain = m_server.requests(kHangPath).size();
    QCOMPARE(f.engine->play(hang, pos), 0);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kHangPath).size() > hangsAgain; }, 30000));
    f.player->stop();
    QString clip = kavolo::mediatest::fixture(Fixture::H264Small);
    QCOMPARE(f.engine->play(clip, pos), 0);
    QVERIFY(f.waitPlaying());
    f.player->stop();
}

void TstQMixPlayer::destroyDuringOpen()
{
    const int baseline = threadCount();
    auto *player = new Player;
    player->m_curPlayer = player->engine(1);
    QString hang = m_hangUrl;
    const int hangsBefore = m_server.requests(kHangPath).size();
    player->play(hang);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kHangPath).size() > hangsBefore; }, 30000));
    QElapsedTimer t;
    t.start();
    delete player;
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= baseline, 3000);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDir().remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    TstQMixPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmixplayer.moc"
