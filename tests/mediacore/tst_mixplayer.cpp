// The player handle: codes before open and without core, open failures,
// statuses and pictures of a short clip, pause and resume, seeking, a broken
// video stream and the library log.

#include "mediacore/core/mixcore.h"
#include "mediacore/core/mixlog.h"
#include "mediacore/core/mixplayer.h"
#include "mediafixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>
#include <thread>

using namespace kavolo::mediatest;

Q_DECLARE_METATYPE(kavolo::mediatest::Fixture)

namespace {

// One handle wired to a probe, closed when the test ends.
struct Player {
    // The destructor's close runs before either member is destroyed, so probe, passed to every
    // callback as user data, outlives the handle's callbacks.
    PlayerProbe probe;
    mixplayer_handle *handle = mixplayer_alloc();

    explicit Player(const QString &url)
    {
        // Every setting and callback is in place before any test calls open; each callback gets
        // &probe back as its user data.
        mixplayer_set_disable_hw(handle, 1);
        mixplayer_set_url(handle, url.toUtf8().constData());
        mixplayer_set_open_callback(handle, PlayerProbe::openCall, &probe);
        mixplayer_set_render_callback(handle, PlayerProbe::renderCall, &probe);
        mixplayer_set_status_callback(handle, PlayerProbe::statusCall, &probe);
        mixplayer_handle *h = handle;
        // Captures the handle pointer by value and reads core->video_record->pts each time the
        // probe calls it, so it needs a handle that has a core.
        probe.picturePts = [h] { return h->core->video_record->pts; };
    }
    ~Player() { close(); }
    // Nulls handle after closing, so a test that closes early, to join the core before reading
    // what the probe recorded, is not closed a second time by the destructor.
    void close()
    {
        if (handle)
            mixplayer_close(handle);
        handle = nullptr;
    }
};

int countOf(const std::vector<int> &v, int value)
{
    return static_cast<int>(std::count(v.begin(), v.end(), value));
}

// After the last pause: resumed (6), then playing (5), with buffering (4) allowed between.
bool resumedAfterLastPause(const std::vector<int> &v)
{
    // Example: {5,3,6,4,5} finds the last 3, starts after it through base(), finds 6 and then a
    // later 5, and returns true; {5,3,4,5} has no 6 after the pause and returns false, as does a
    // list with no 3.
    const auto lastPause = std::find(v.rbegin(), v.rend(), 3);
    if (lastPause == v.rend())
        return false;
    const auto resumed = std::find(lastPause.base(), v.end(), 6);
    return resumed != v.end() && std::find(resumed, v.end(), 5) != v.end();
}

} // namespace

class TestMixPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void codesWithoutOpen_data();
    void codesWithoutOpen();
    void handleWithoutCore();
    void refusedPictureOutput();
    void openErrors_data();
    void openErrors();
    void shortClipStatusesAndPictures();
    void playsInItsOwnWindowWithoutHostCallbacks();
    void everyPauseTakesEffect();
    void seekShowsPicturesFromTheTarget();
    void negativeSeekStartsAtZero();
    void brokenVideoEndsInFailure_data();
    void brokenVideoEndsInFailure();
    void closeEndsAStalledOpen();
    void logBannerAndLineForm();
    void logFoldsRepeatedLines();
};

void TestMixPlayer::initTestCase()
{
    // Every later test in this run adds to the same log, which is why refusedPictureOutput
    // compares last positions; making each fixture here keeps its cost out of the timed tests.
    QFile::remove("mixplayer.log");
    // Make every fixture before timing anything.
    for (Fixture f : {Fixture::H264Small, Fixture::SeekTen, Fixture::AudioOnly, Fixture::NoStreams,
                      Fixture::CorruptVideo})
        QVERIFY(!fixture(f).isEmpty());
}

void TestMixPlayer::codesWithoutOpen_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("result");
    QTest::newRow("seek before open") << "seek" << -4095;
    QTest::newRow("volume before open") << "volume" << -255;
    QTest::newRow("duration before open") << "duration" << -255;
    QTest::newRow("stop") << "stop" << -255;
    QTest::newRow("resume without pause") << "resume" << 0;
    QTest::newRow("pause before open") << "pause" << 0;
    QTest::newRow("speed before open") << "speed" << -255;
}

void TestMixPlayer::codesWithoutOpen()
{
    QFETCH(QString, call);
    QFETCH(int, result);
    Player p(fixture(Fixture::H264Small));
    QVERIFY(p.handle);
    double seconds = 0;
    // No row expects 1, so a call name that matches no branch fails the compare.
    int got = 1;
    if (call == "seek")
        got = mixplayer_seek(p.handle, 1.0);
    else if (call == "volume")
        got = mixplayer_set_volume(p.handle, 0.5);
    else if (call == "duration")
        got = mixplayer_get_duration(p.handle, &seconds);
    else if (call == "stop")
        got = mixplayer_stop(p.handle);
    else if (call == "resume")
        got = mixplayer_resume(p.handle);
    else if (call == "pause")
        got = mixplayer_pause(p.handle);
    else if (call == "speed")
        got = mixplayer_set_speed(p.handle, 50);
    QCOMPARE(got, result);
    // None of them reports a status.
    QVERIFY(p.probe.statusValues().empty());
}

// The driver variable is changed only around mixplayer_alloc and set back straight after; every
// call on the handle without a core then returns -255, and close still runs on it.
void TestMixPlayer::handleWithoutCore()
{
    // An audio driver that does not exist makes SDL's start fail.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    mixplayer_handle *handle = mixplayer_alloc();
    qputenv("SDL_AUDIODRIVER", driver);
    QVERIFY(handle);
    PlayerProbe probe;
    double seconds = 0;
    QCOMPARE(mixplayer_set_disable_hw(handle, 1), -255);
    QCOMPARE(mixplayer_set_url(handle, "clip.mp4"), -255);
    mixplayer_set_open_callback(handle, PlayerProbe::openCall, &probe);
    mixplayer_set_render_callback(handle, PlayerProbe::renderCall, &probe);
    mixplayer_set_status_callback(handle, PlayerProbe::statusCall, &probe);
    QCOMPARE(mixplayer_open(handle), -255);
    QCOMPARE(mixplayer_pause(handle), -255);
    QCOMPARE(mixplayer_resume(handle), -255);
    QCOMPARE(mixplayer_seek(handle, 1.0), -255);
    QCOMPARE(mixplayer_set_volume(handle, 1.0), -255);
    QCOMPARE(mixplayer_set_speed(handle, 0), -255);
    QCOMPARE(mixplayer_get_duration(handle, &seconds), -255);
    QCOMPARE(mixplayer_stop(handle), -255);
    mixplayer_close(handle);
    QVERIFY(probe.statusValues().empty());
    // The open callback was never called.
    QCOMPARE(probe.openCalls.load(), 0);
}

// With the probe's openResult at 1, open returns -8 after a single open callback with the clip's
// 320 × 240 size, and the statuses are exactly 2, 4, 8.
void TestMixPlayer::refusedPictureOutput()
{
    Player p(fixture(Fixture::H264Small));
    p.probe.openResult = 1;
    QCOMPARE(mixplayer_open(p.handle), -8);
    QCOMPARE(p.probe.openCalls.load(), 1);
    QCOMPARE(p.probe.openWidth.load(), 320);
    QCOMPARE(p.probe.openHeight.load(), 240);
    QCOMPARE(p.probe.statusValues(), (std::vector<int>{2, 4, 8}));
    // Nothing plays, and seeking is refused as there is no core thread.
    QCOMPARE(mixplayer_seek(p.handle, 1.0), -4095);
    p.close();
    const QByteArray log = readLibraryLog();
    QVERIFY(logLineHas(log, "qt render  open  error", "[E] "));
    // lastIndexOf finds this test's lines in a log shared with earlier tests: the last close line
    // must come after the last refusal line.
    QVERIFY(log.lastIndexOf("CLOSE Core Done") > log.lastIndexOf("qt render  open  error"));
    QCOMPARE(p.probe.renderCount(), 0);
}

void TestMixPlayer::openErrors_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("logText");
    QTest::addColumn<QByteArray>("logTag");
    QTest::newRow("missing file") << (mediaDir() + "/missing.mp4") << -1
                                  << QByteArray("mixplayer decoder open error") << QByteArray("[E] ");
    QTest::newRow("no streams") << fixture(Fixture::NoStreams) << -3
                                << QByteArray("no audio in media") << QByteArray("[W] ");
    QTest::newRow("audio only") << fixture(Fixture::AudioOnly) << 0
                                << QByteArray("no video in media") << QByteArray("[W] ");
}

void TestMixPlayer::openErrors()
{
    QFETCH(QString, url);
    QFETCH(int, result);
    QFETCH(QByteArray, logText);
    QFETCH(QByteArray, logTag);
    Player p(url);
    QCOMPARE(mixplayer_open(p.handle), result);
    const QByteArray log = readLibraryLog();
    QVERIFY2(logLineHas(log, logText, logTag), logText.constData());
    // A failed open posts exactly 2, 4, 0; the file that does not exist also logs the input error.
    if (result < 0) {
        QCOMPARE(p.probe.statusValues(), (std::vector<int>{2, 4, 0}));
        if (result == -1)
            QVERIFY(logLineHas(log, "open input error", "[E] "));
        return;
    }
    // Sound without pictures plays to its end on a picture area of 800 x 600.
    QCOMPARE(p.probe.openWidth.load(), 800);
    QCOMPARE(p.probe.openHeight.load(), 600);
    QVERIFY(logLineHas(log, "render video par not set", "[E] "));
    QVERIFY(p.probe.waitForStatus(1, 15000));
    const std::vector<int> statuses = p.probe.statusValues();
    QCOMPARE(statuses.front(), 2);
    QVERIFY(countOf(statuses, 5) >= 1);
    QCOMPARE(p.probe.renderCount(), 0);
    const auto timeline = p.probe.statuses();
    // Measures from the first 5 to the last 1; with 2 s of sound, the 1500 ms bound leaves 500 ms
    // for timing.
    qint64 firstPlaying = -1, ended = -1;
    for (const auto &s : timeline) {
        if (s.status == 5 && firstPlaying < 0)
            firstPlaying = s.atMs;
        if (s.status == 1)
            ended = s.atMs;
    }
    // The 2 s of sound are played out, not cut short.
    QVERIFY2(ended - firstPlaying >= 1500, QByteArray::number(ended - firstPlaying).constData());
}

void TestMixPlayer::shortClipStatusesAndPictures()
{
    Player p(fixture(Fixture::H264Small));
    QCOMPARE(mixplayer_open(p.handle), 0);
    double duration = 0;
    QCOMPARE(mixplayer_get_duration(p.handle, &duration), 0);
    // The clip must report 3.0 s within 0.1.
    QVERIFY(qAbs(duration - 3.0) < 0.1);
    QCOMPARE(mixplayer_set_volume(p.handle, 0.8), 0);
    QVERIFY(p.probe.waitForStatus(1, 20000));
    // The end is posted once, however long the core keeps running after it: the core goes on
    // stepping past the end for this window, and closing joins it, so nothing it posts is missed.
    QTest::qWait(300);
    p.close();

    const std::vector<int> statuses = p.probe.statusValues();
    QVERIFY(statuses.size() >= 4);
    QCOMPARE(statuses[0], 2);
    QCOMPARE(statuses[1], 4);
    QCOMPARE(statuses[2], 5);
    QCOMPARE(statuses.back(), 1);
    QCOMPARE(countOf(statuses, 1), 1);
    // Every status between the first 5 and the final 1 must be 4 or 5.
    for (size_t i = 2; i + 1 < statuses.size(); ++i)
        QVERIFY(statuses[i] == 4 || statuses[i] == 5);

    qint64 firstPlaying = -1, ended = -1;
    for (const auto &s : p.probe.statuses()) {
        if (s.status == 5 && firstPlaying < 0)
            firstPlaying = s.atMs;
        if (s.status == 1)
            ended = s.atMs;
    }
    // With a 3 s clip, first playing to end takes at least 2000 ms, so pictures are not shown
    // faster than their time.
    QVERIFY2(ended - firstPlaying >= 2000, QByteArray::number(ended - firstPlaying).constData());

    const auto renders = p.probe.renders();
    QVERIFY2(renders.size() >= 50, QByteArray::number(int(renders.size())).constData());
    // -10 lets the first render pass whatever its seconds value; each later one must not go back.
    double previous = -10;
    for (const auto &r : renders) {
        QCOMPARE(r.tag, QString("VIDEO"));
        QCOMPARE(r.format, 0);
        QCOMPARE(r.pixels, 320 * 240);
        QVERIFY(r.seconds >= previous);
        previous = r.seconds;
    }
    // The last picture falls in the clip's final second, after 2.0 and before 3.2.
    QVERIFY(previous > 2.0 && previous < 3.2);
}

// No disable_hw, open callback or render callback is set, so the player shows pictures on its own;
// close comes before the checks so a failed wait still closes the handle.
void TestMixPlayer::playsInItsOwnWindowWithoutHostCallbacks()
{
    PlayerProbe probe;
    mixplayer_handle *handle = mixplayer_alloc();
    QCOMPARE(mixplayer_set_url(handle, fixture(Fixture::H264Small).toUtf8().constData()), 0);
    mixplayer_set_status_callback(handle, PlayerProbe::statusCall, &probe);
    QCOMPARE(mixplayer_open(handle), 0);
    const bool ended = probe.waitForStatus(1, 20000);
    mixplayer_close(handle);
    QVERIFY(ended);
    QCOMPARE(countOf(probe.statusValues(), 0), 0);
}

void TestMixPlayer::everyPauseTakesEffect()
{
    Player p(fixture(Fixture::SeekTen));
    QCOMPARE(mixplayer_open(p.handle), 0);
    QVERIFY(p.probe.waitRenders(5, 15000));

    // Runs 100 pause and resume pairs; each waits for one more 3 than before, then for a 6
    // followed by a 5 after the last 3.
    for (int i = 0; i < 100; ++i) {
        const int pausedBefore = countOf(p.probe.statusValues(), 3);
        QCOMPARE(mixplayer_pause(p.handle), 0);
        QVERIFY2(p.probe.waitStatus([&](const std::vector<int> &v) { return countOf(v, 3) > pausedBefore; }, 15000),
                 QByteArray::number(i).constData());
        // The picture freeze is checked only on the first and last pair, 1 s of waiting in all.
        if (i == 0 || i == 99) {
            // Paused means paused: no picture for half a second. The core thread posts the pause
            // after the step that was showing a picture has ended, and it is the thread that
            // shows them, so every picture before the pause is counted here.
            const int shown = p.probe.renderCount();
            // The window in which a picture would show if the pause did not hold.
            QTest::qWait(500);
            QCOMPARE(p.probe.renderCount(), shown);
        }
        QCOMPARE(mixplayer_resume(p.handle), 0);
        QVERIFY2(p.probe.waitStatus(resumedAfterLastPause, 15000), QByteArray::number(i).constData());
        const std::vector<int> v = p.probe.statusValues();
        // base() of the reverse iterator at the last 3 is the element just after it; the wait
        // above found a 6 there, so it is in range, and the compare shows nothing came between
        // pause and resume.
        const auto lastPause = std::find(v.rbegin(), v.rend(), 3).base();
        QCOMPARE(*lastPause, 6);
    }
    // Playing goes on after the last resume.
    const int shown = p.probe.renderCount();
    // Three more pictures after the final resume show playing went on.
    QVERIFY(p.probe.waitRenders(shown + 3, 15000));
}

void TestMixPlayer::seekShowsPicturesFromTheTarget()
{
    Player p(fixture(Fixture::SeekTen));
    QCOMPARE(mixplayer_open(p.handle), 0);
    QVERIFY(p.probe.waitRenders(10, 15000));
    // Statuses from this count on are the ones searched for a 4, so a 4 from the start of playing
    // does not count.
    const int statusesBefore = static_cast<int>(p.probe.statusValues().size());
    QCOMPARE(mixplayer_seek(p.handle, 6.0), 0);
    // Counted after the seek returns; each later picture must have pts at 6.0 or more and seconds
    // at 5.8 or more.
    const int shownAtSeek = p.probe.renderCount();
    QVERIFY(p.probe.waitRenders(shownAtSeek + 10, 10000));

    const std::vector<int> statuses = p.probe.statusValues();
    QVERIFY(std::find(statuses.begin() + statusesBefore, statuses.end(), 4) != statuses.end());
    QCOMPARE(statuses.back(), 5);
    const auto renders = p.probe.renders();
    for (size_t i = shownAtSeek; i < renders.size(); ++i) {
        QVERIFY2(renders[i].pts >= 6.0 - 0.001, QByteArray::number(renders[i].pts).constData());
        QVERIFY(renders[i].seconds >= 5.8);
    }
}

void TestMixPlayer::negativeSeekStartsAtZero()
{
    Player p(fixture(Fixture::SeekTen));
    QCOMPARE(mixplayer_open(p.handle), 0);
    QVERIFY(p.probe.waitRenders(30, 15000));
    QCOMPARE(mixplayer_seek(p.handle, -25.0), 0);
    // seek_position reads 0.0 right after the call, so a target of -25 is clamped to zero; the log
    // line shows the clamped value.
    QCOMPARE(p.handle->core->decoder->seek_position, 0.0);
    const int shownAtSeek = p.probe.renderCount();
    QVERIFY(p.probe.waitRenders(shownAtSeek + 5, 10000));
    const auto renders = p.probe.renders();
    // Pictures after the seek have pts in [0, 1.5).
    for (size_t i = shownAtSeek; i < renders.size(); ++i)
        QVERIFY2(renders[i].pts >= 0.0 && renders[i].pts < 1.5, QByteArray::number(renders[i].pts).constData());
    QVERIFY(readLibraryLog().contains("try to seek 0.000000"));
}

void TestMixPlayer::brokenVideoEndsInFailure_data()
{
    // What the host does after the failure; a failed player must stay failed.
    QTest::addColumn<bool>("seek");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("resume");
    QTest::newRow("nothing") << false << false << false;
    QTest::newRow("seek") << true << false << false;
    QTest::newRow("pause") << false << true << false;
    QTest::newRow("pause and resume") << false << true << true;
    QTest::newRow("resume") << false << false << true;
}

// Waits for status 0, then makes the row's calls: a seek is refused with MIXPLAYER_ERR_STATE,
// pause and resume return 0, and the volume is still refused with MIXPLAYER_ERR_ARG.
void TestMixPlayer::brokenVideoEndsInFailure()
{
    QFETCH(bool, seek);
    QFETCH(bool, pause);
    QFETCH(bool, resume);
    Player p(fixture(Fixture::CorruptVideo));
    QCOMPARE(mixplayer_open(p.handle), 0);
    QVERIFY(p.probe.waitForStatus(0, 15000));
    if (seek)
        QCOMPARE(mixplayer_seek(p.handle, 1.5), int(MIXPLAYER_ERR_STATE));
    if (pause)
        QCOMPARE(mixplayer_pause(p.handle), 0);
    if (resume)
        QCOMPARE(mixplayer_resume(p.handle), 0);
    // Still the stopped player: it takes no volume.
    QCOMPARE(mixplayer_set_volume(p.handle, 0.4), int(MIXPLAYER_ERR_ARG));
    // Close ends the core thread, and the open has returned: nothing can report any more.
    p.close();
    const std::vector<int> statuses = p.probe.statusValues();
    // Exactly one 0 was posted and it is last, so neither pause nor resume posted anything after
    // it, and no 1 came.
    QCOMPARE(countOf(statuses, 0), 1);
    QCOMPARE(statuses.back(), 0);
    QCOMPARE(countOf(statuses, 1), 0);
}

void TestMixPlayer::closeEndsAStalledOpen()
{
    // A loopback server that takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString url = QString("http://127.0.0.1:%1/lesson.flv").arg(silent.serverPort());
    // The Player lives on the heap and is deleted only after opener is joined, since the opener
    // thread uses it through p; opened starts at 1, so the check needs a real negative code from
    // the open.
    auto *p = new Player(url);
    std::atomic<int> opened{1};
    std::thread opener([p, &opened] { opened = mixplayer_open(p->handle); });
    // The open has connected and asked for the clip: it now waits on an answer that never comes.
    QVERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(30000));
    QTcpSocket *asked = silent.nextPendingConnection();
    QVERIFY(asked);
    // Request bytes show the open is past connecting and waiting on a reply.
    QVERIFY(asked->bytesAvailable() > 0 || asked->waitForReadyRead(30000));

    QElapsedTimer timer;
    timer.start();
    // close runs on this thread while the open blocks on the opener thread; within 5 s the open
    // must return a negative code, with 0 as the last status.
    p->close();
    opener.join();
    QVERIFY2(timer.elapsed() < 5000, QByteArray::number(timer.elapsed()).constData());
    QVERIFY(opened.load() < 0);
    QCOMPARE(p->probe.statusValues().back(), 0);
    delete p;
}

void TestMixPlayer::logBannerAndLineForm()
{
    Player p(fixture(Fixture::H264Small));
    QCOMPARE(mixplayer_open(p.handle), 0);
    QVERIFY(p.probe.waitRenders(3, 15000));
    p.close();

    const QByteArray log = readLibraryLog();
    // 64 stars, NEW, 64 stars and a newline make 64 + 3 + 64 + 1 = 132 bytes, at the very start of
    // the log.
    const QByteArray banner = QByteArray(64, '*') + "NEW" + QByteArray(64, '*') + "\n";
    QCOMPARE(banner.size(), 132);
    QVERIFY(log.startsWith(banner));
    // Each line needs a bracketed time stamp whose last field is four characters, digits padded by
    // spaces on the left, a tag of E, W or D, two non-blank words joined by " -> ", then " : " and
    // text ending in a space.
    const QRegularExpression form(
        R"(^\[\d\d-\d\d \d\d:\d\d:\d\d:[ \d]{3}\d\] \[[EWD]\] \S+ -> \S+ : .* $)");
    int checked = 0;
    for (const QByteArray &line : log.split('\n')) {
        // split drops the newlines, so the banner line is compared by its first 131 bytes; "repeat
        // " lines have their own form and are skipped.
        if (line.isEmpty() || line == banner.left(131) || line.startsWith("repeat "))
            continue;
        QVERIFY2(form.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        ++checked;
    }
    QVERIFY(checked > 10);
    QVERIFY(logLineHas(log, "try open :", "[D] "));
    QVERIFY(log.contains("in mixplayer close"));
    QVERIFY(log.contains("out mixplayer close"));
    QVERIFY(log.contains("status change 5"));
}

void TestMixPlayer::logFoldsRepeatedLines()
{
    mixlog_open();
    for (int i = 0; i < 5; ++i)
        mixlog_write(MIXLOG_ERROR, "fold.cpp", "fold", "five in a row");
    mixlog_write(MIXLOG_ERROR, "fold.cpp", "fold", "after five");
    for (int i = 0; i < 2; ++i)
        mixlog_write(MIXLOG_ERROR, "fold.cpp", "fold", "two in a row");
    mixlog_write(MIXLOG_ERROR, "fold.cpp", "fold", "after two");
    mixlog_close();

    const QByteArray log = readLibraryLog();
    // The counts run over the whole log, so these texts must appear nowhere else in it.
    QCOMPARE(log.count("five in a row"), 1);
    QCOMPARE(log.count("two in a row"), 1);
    const int five = log.indexOf("five in a row");
    const int afterFive = log.indexOf("after five");
    // Five equal writes give one written line and "repeat 4 time" before the next different line:
    // 5 − 1 = 4.
    const int repeat = log.indexOf("repeat 4 time\n", five);
    QVERIFY(repeat > five && repeat < afterFive);
    // Two equal lines: the second is neither written nor reported.
    const int two = log.indexOf("two in a row");
    const int afterTwo = log.indexOf("after two");
    QVERIFY(two > afterFive && afterTwo > two);
    QVERIFY(!log.mid(two, afterTwo - two).contains("repeat"));
}

QTEST_GUILESS_MAIN(TestMixPlayer)
#include "tst_mixplayer.moc"
