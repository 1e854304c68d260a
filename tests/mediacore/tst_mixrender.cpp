// Clock decisions, the audio ring and the audio callback's mixing.

#include "mediacore/core/mixlog.h"
#include "mediacore/core/mixrender.h"

#include <QFile>
#include <QtTest>
#include <SDL2/SDL.h>
#include <cmath>
#include <vector>

namespace {

// Checks the mixing renderer's clock decisions, its fixed-size audio ring and the audio callback.
// The table test feeds an audio clock, a timestamp, a duration and a kind into
// mixplayer_time_sync_need_show and compares the returned number. OpenRenderer opens a renderer
// and pauses its SDL device, so each test fills the ring itself and drains it by calling
// render_audio_call directly. tone() supplies the interleaved stereo samples. initTestCase must
// run before the others: it clears the log, opens logging at debug level and starts SDL audio,
// because several tests look for messages in the log.
int acceptOpen(void *, int, int, int, int, int, int, int)
{
    // Always returns 0 and ignores every argument; OpenRenderer installs it as open_cb.
    return 0;
}

int ignorePicture(void *, const char *, unsigned char *, int, int, double)
{
    return 0;
}

// An open renderer whose device is held still, so the test is the only reader of the ring.
struct OpenRenderer {
    // Allocated when the struct is built and released only by the destructor, through
    // mixplayer_render_close(&r).
    mixplayer_render *r = mixplayer_render_alloc();
    // Keeps -1 until the constructor stores the result of mixplayer_render_open; the tests expect
    // 0.
    int opened = -1;
    OpenRenderer()
    {
        r->open_cb = acceptOpen;
        r->render_cb = ignorePicture;
        // These settings have to match tone(), which writes two interleaved 16-bit values per
        // frame and computes its sine at 44100 frames per second.
        mixplayer_render_set_audio(r, 2, 44100, 2);
        mixplayer_render_set_video(r, 320, 256);
        opened = mixplayer_render_open(r);
        // The device is paused only when opening worked. A running device would let SDL's thread
        // call the callback and drain the ring, and then mixplayer_render_buffered would no longer
        // depend on the test alone.
        if (opened == 0)
            SDL_PauseAudioDevice(r->device, 1);
    }
    ~OpenRenderer() { mixplayer_render_close(&r); }
};

std::vector<int16_t> tone(int frames, int16_t amplitude)
{
    // Each frame holds one value per channel, so 1024 frames give 2048 values, or 4096 bytes. The
    // cast to size_t comes before the multiply.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // A 440 Hz sine sampled at 44100 Hz and scaled by amplitude. With 20000 the values stay
        // well inside the int16 range. Left and right get the same value.
        const auto v = static_cast<int16_t>(amplitude * std::sin(i * 2 * M_PI * 440.0 / 44100.0));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
    return samples;
}

} // namespace

class TestMixRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void timeSyncDecision_data();
    void timeSyncDecision();
    void audioCallbackMixesAtVolume_data();
    void audioCallbackMixesAtVolume();
    void audioCallbackWaitsForAFullBuffer();
    void ringRefusesWhatDoesNotFit();
    void fasterSpeedShortensTheSound();
};

void TestMixRender::initTestCase()
{
    // Deleting the log first means the contains() checks later on can only match lines written by
    // this run.
    QFile::remove("mixplayer.log");
    mixlog_open();
    mixlog_set_threshold(MIXLOG_DEBUG);
    QCOMPARE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER), 0);
}

void TestMixRender::cleanupTestCase()
{
    SDL_Quit();
    mixlog_close();
}

void TestMixRender::timeSyncDecision_data()
{
    QTest::addColumn<double>("audioClock");
    QTest::addColumn<double>("pts");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("decision");
    // late is 2048/44100, about 0.0464 s. In the two margin rows the picture ends at pts + 0.04.
    // That is 10 - late - 0.001, giving 1, or 10 - late + 0.001, giving 0, one millisecond on
    // either side of the clock minus late.
    const double late = 2048.0 / 44100.0;
    QTest::newRow("sound is always shown") << 0.0 << 50.0 << 0.04 << 1 << 1;
    QTest::newRow("unknown kind") << 10.0 << 1.0 << 0.04 << 7 << 0;
    QTest::newRow("picture long past") << 10.0 << 9.0 << 0.04 << 0 << 1;
    QTest::newRow("end just past the margin") << 10.0 << 10.0 - late - 0.041 << 0.04 << 0 << 1;
    QTest::newRow("end just inside the margin") << 10.0 << 10.0 - late - 0.039 << 0.04 << 0 << 0;
    QTest::newRow("picture due now") << 10.0 << 10.0 << 0.04 << 0 << 0;
    QTest::newRow("one second ahead waits") << 10.0 << 11.0 << 0.04 << 0 << 0;
    QTest::newRow("more than a second ahead is dropped") << 10.0 << 11.01 << 0.04 << 0 << 2;
    // An audio clock of -1 with a first timestamp of 0 must give 0.
    QTest::newRow("first picture at the first clock") << -1.0 << 0.0 << 0.04 << 0 << 0;
}

void TestMixRender::timeSyncDecision()
{
    QFETCH(double, audioClock);
    QFETCH(double, pts);
    QFETCH(double, duration);
    QFETCH(int, which);
    QFETCH(int, decision);
    mixplayer_time_sync *clock = mixplayer_time_sync_alloc();
    mixplayer_time_sync_reset(clock, 0.0);
    // The clock is reset to 0 and then only the audio clock is set, so the video clock still reads
    // 0, as the next two checks confirm.
    mixplayer_time_sync_set(clock, audioClock, 0.0, 1);
    QCOMPARE(clock->audio_clock.load(), audioClock);
    QCOMPARE(clock->video_clock.load(), 0.0);
    QCOMPARE(mixplayer_time_sync_need_show(clock, pts, duration, which), decision);
    // Only the row that returns 2 also checks that the log holds the drop message.
    if (decision == 2) {
        QFile log("mixplayer.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("drop video frame"));
    }
    mixplayer_time_sync_free(&clock);
}

void TestMixRender::audioCallbackMixesAtVolume_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("gain");
    QTest::newRow("full volume") << 1.0 << 1.0;
    QTest::newRow("half volume") << 0.5 << 0.5;
    QTest::newRow("silent") << 0.0 << 0.0;
}

void TestMixRender::audioCallbackMixesAtVolume()
{
    QFETCH(double, volume);
    QFETCH(double, gain);
    OpenRenderer o;
    QCOMPARE(o.opened, 0);
    // The ring holds 32768 bytes, which is eight 4096-byte blocks; ringRefusesWhatDoesNotFit
    // depends on this size.
    QCOMPARE(o.r->ring_size, 32768);
    o.r->volume = volume;

    std::vector<int16_t> in = tone(1024, 20000);
    // The write is made from a copy, so in stays untouched as the reference for the comparison
    // below.
    std::vector<int16_t> copy = in;
    const int bytes = static_cast<int>(in.size() * sizeof(int16_t));
    QCOMPARE(mixplayer_render_write_audio(o.r, bytes, reinterpret_cast<uint8_t *>(copy.data())), 0);
    QCOMPARE(mixplayer_render_buffered(o.r), bytes);

    // out is prefilled with 1234 so that any sample the callback leaves unwritten shows up. At
    // gain 0 a leftover 1234 would be far outside the tolerance.
    std::vector<int16_t> out(in.size(), 1234);
    render_audio_call(o.r, reinterpret_cast<Uint8 *>(out.data()), bytes);
    QCOMPARE(mixplayer_render_buffered(o.r), 0);
    // The tolerance of 1 allows for rounding. For example, half volume turns 20000 into 10000 ± 1.
    for (size_t i = 0; i < in.size(); ++i)
        QVERIFY2(std::abs(out[i] - in[i] * gain) <= 1.0, QByteArray::number(int(i)).constData());
}

void TestMixRender::audioCallbackWaitsForAFullBuffer()
{
    OpenRenderer o;
    QCOMPARE(o.opened, 0);
    // 512 frames make 2048 bytes, half of the 4096 bytes the callback is asked for below.
    std::vector<int16_t> in = tone(512, 20000);
    const int bytes = static_cast<int>(in.size() * sizeof(int16_t));
    QCOMPARE(mixplayer_render_write_audio(o.r, bytes, reinterpret_cast<uint8_t *>(in.data())), 0);

    // 2048 values are 4096 bytes prefilled with 555. Every value must come back as 0, so a short
    // ring gives silence rather than leaving the buffer as it was.
    std::vector<int16_t> out(2048, 555);
    render_audio_call(o.r, reinterpret_cast<Uint8 *>(out.data()), 4096);
    for (int16_t v : out)
        QCOMPARE(v, int16_t(0));
    // Nothing was taken: the half buffer waits for the next call.
    QCOMPARE(mixplayer_render_buffered(o.r), bytes);
    // The short read must also leave the "need more audio" message in the log.
    QFile log("mixplayer.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("need more audio"));
}

void TestMixRender::ringRefusesWhatDoesNotFit()
{
    OpenRenderer o;
    QCOMPARE(o.opened, 0);
    std::vector<uint8_t> block(4096, 7);
    // Eight 4096-byte blocks fill the 32768-byte ring exactly. After that a ninth block, and even
    // a single byte, returns -2.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(mixplayer_render_write_audio(o.r, 4096, block.data()), 0);
    QCOMPARE(mixplayer_render_write_audio(o.r, 4096, block.data()), -2);
    QCOMPARE(mixplayer_render_write_audio(o.r, 1, block.data()), -2);
    QCOMPARE(mixplayer_render_buffered(o.r), 32768);

    // Reading one device buffer makes room for exactly one more block, across the wrap.
    std::vector<uint8_t> out(4096);
    // The first byte read back is the 7 written at the front of the ring.
    render_audio_call(o.r, out.data(), 4096);
    QCOMPARE(int(out[0]), 7);
    QCOMPARE(mixplayer_render_write_audio(o.r, 4096, block.data()), 0);
    // After one block is refilled the ring is full again, so 4 more bytes are refused.
    QCOMPARE(mixplayer_render_write_audio(o.r, 4, block.data()), -2);
    // A null pointer gives -255 even though the ring is also full at this point.
    QCOMPARE(mixplayer_render_write_audio(o.r, 4, nullptr), -255);
}

void TestMixRender::fasterSpeedShortensTheSound()
{
    OpenRenderer o;
    QCOMPARE(o.opened, 0);
    // The existing comment below reads speed 50 as 150 % tempo.
    QCOMPARE(mixplayer_render_set_speed(o.r, 50), 0);
    int written = 0;
    int produced = 0;
    std::vector<uint8_t> out(4096);
    // 40 blocks of 4096 bytes, 163840 bytes in all, are written.
    for (int i = 0; i < 40; ++i) {
        std::vector<int16_t> in = tone(1024, 10000);
        QCOMPARE(mixplayer_render_write_audio(o.r, 4096, reinterpret_cast<uint8_t *>(in.data())), 0);
        written += 4096;
        // Whole device buffers are drained as soon as they are ready. This keeps the ring from
        // filling, so every write above can expect 0.
        while (mixplayer_render_buffered(o.r) >= 4096) {
            render_audio_call(o.r, out.data(), 4096);
            produced += 4096;
        }
    }
    // The leftover partial buffer is counted too. Two thirds of 163840 is about 109227, which lies
    // inside the accepted range of 81920 to 114688.
    produced += mixplayer_render_buffered(o.r);
    // 150 % tempo gives two thirds of the sound, less what SoundTouch still holds.
    QVERIFY2(produced > written * 50 / 100 && produced < written * 70 / 100,
             QByteArray::number(produced).constData());

    // Back at normal speed the sound goes into the ring unchanged.
    QCOMPARE(mixplayer_render_set_speed(o.r, 0), 0);
    std::vector<int16_t> plain = tone(1024, 10000);
    // At speed 0 the ring must grow by exactly the 4096 bytes written.
    const int before = mixplayer_render_buffered(o.r);
    QCOMPARE(mixplayer_render_write_audio(o.r, 4096, reinterpret_cast<uint8_t *>(plain.data())), 0);
    QCOMPARE(mixplayer_render_buffered(o.r), before + 4096);
}

QTEST_GUILESS_MAIN(TestMixRender)
#include "tst_mixrender.moc"
