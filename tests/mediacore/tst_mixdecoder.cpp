// Queues and decoder threads: capacities, kinds, flush, the end of the
// input, seeking, a video stream that cannot be decoded and a close that
// comes before the threads have run.

#include "mediacore/core/mixdecoder.h"
#include "mediacore/core/mixlog.h"
#include "mediafixtures.h"
#include "timescale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QtTest>
#include <SDL2/SDL.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/mem.h>
}

using namespace kavolo::mediatest;

namespace {

// Frees the queue when the test returns, so each exit from a test, including a failed QCOMPARE
// that returns early, releases what mixplayer_queue_alloc made.
struct QueueGuard {
    mixplayer_queue *q;
    // kind picks the record type the queue takes, MIXQ_KIND_FRAME or MIXQ_KIND_PACKET, with the
    // capacities 30 and 500 that queueCapacity checks.
    explicit QueueGuard(int kind) : q(mixplayer_queue_alloc(kind)) {}
    ~QueueGuard() { mixplayer_queue_free(&q); }
};

// The decoder threads that reached their gate (holdUntilClosed), and whether
// a close has been seen there.
std::atomic<int> g_threadsAtGate{0};
// Both are written by decoder threads and read by the test thread, hence atomics;
// closeBeforeTheThreadsRun resets them before its open. g_closeSeen latches: the first thread that
// finds every flag down sets it, and all held threads leave even if one raises its flag again.
std::atomic<bool> g_closeSeen{false};

// A decoder thread's gate: holds it until a close has taken every run flag down
// (once seen, whatever a thread does with its flag afterwards).
void holdUntilClosed(mixplayer_decoder *dec)
{
    // The count reaches 3 once the audio, video and reader threads have all entered, which the
    // test waits for before it closes.
    ++g_threadsAtGate;
    while (!g_closeSeen.load()) {
        // A close that has taken only one or two flags down keeps every thread held; the loop
        // polls each millisecond.
        if (!dec->audio_running.load() && !dec->video_running.load() && !dec->reader_running.load())
            g_closeSeen = true;
        else
            SDL_Delay(1);
    }
}

// A test that closes the decoder itself sets dec to nullptr afterwards, so this destructor is not
// handed a decoder that was already closed.
struct DecoderGuard {
    mixplayer_decoder *dec = mixplayer_decoder_alloc();
    ~DecoderGuard() { mixplayer_decoder_close(&dec); }
};

struct FrameGuard {
    saved_frame_record *rec = saved_record_alloc_frame();
    ~FrameGuard() { saved_record_free_frame(&rec); }
};

struct PacketGuard {
    saved_packet_record *rec = saved_record_alloc_packet();
    ~PacketGuard() { saved_record_free_packet(&rec); }
};

// Builds one record of the given kind with pts and a 16-byte copy of bytes from av_memdup, puts it
// and returns the put's code; the guard frees the record when putOne returns, whatever that code
// was. queueKeepsOrderAcrossWrap reads byte 3 back from the queue, so the tests rely on the put
// keeping the payload past this record's life.
int putOne(mixplayer_queue *q, int kind, double pts)
{
    // Only the first four bytes are given and the rest are zero, so every record is 16 bytes long
    // and its byte at index 3 is 4.
    static uint8_t bytes[16] = {1, 2, 3, 4};
    // Every kind other than MIXQ_KIND_FRAME takes the packet branch.
    if (kind == MIXQ_KIND_FRAME) {
        FrameGuard f;
        f.rec->pts = pts;
        f.rec->data = static_cast<uint8_t *>(av_memdup(bytes, sizeof bytes));
        f.rec->size = sizeof bytes;
        return mixplayer_queue_put(q, f.rec);
    }
    PacketGuard p;
    p.rec->pts = pts;
    p.rec->data = static_cast<uint8_t *>(av_memdup(bytes, sizeof bytes));
    p.rec->size = sizeof bytes;
    return mixplayer_queue_put(q, p.rec);
}

int countOf(mixplayer_queue *q)
{
    return mixplayer_queue_count(q);
}

} // namespace

class TestMixDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueCapacity_data();
    void queueCapacity();
    void queueRefusals_data();
    void queueRefusals();
    void queueKeepsOrderAcrossWrap();
    void endOfInputReachesBothGetters();
    void seekEmptiesAllQueues();
    void corruptVideoIsReportedAsFailure();
    void ownerStopEndsAnOpenThatStartsAfterIt();
    void closeBeforeTheThreadsRun();
};

void TestMixDecoder::initTestCase()
{
    // Removes any log left by an earlier run before the log is opened, so the log text checked
    // later comes from this run.
    QFile::remove("mixplayer.log");
    mixlog_open();
    QCOMPARE(SDL_Init(SDL_INIT_TIMER), 0);
}

void TestMixDecoder::cleanupTestCase()
{
    SDL_Quit();
    mixlog_close();
}

void TestMixDecoder::queueCapacity_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("capacity");
    QTest::newRow("frame queue") << int(MIXQ_KIND_FRAME) << 30;
    QTest::newRow("packet queue") << int(MIXQ_KIND_PACKET) << 500;
}

void TestMixDecoder::queueCapacity()
{
    QFETCH(int, kind);
    QFETCH(int, capacity);
    QueueGuard g(kind);
    QVERIFY(g.q);
    // Example for the frame queue: puts with pts 0 to 29 each return 0, then the put with pts 30
    // returns -2 and the count stays 30, so a full queue refuses rather than dropping its oldest
    // record.
    for (int i = 0; i < capacity; ++i)
        QCOMPARE(putOne(g.q, kind, i), 0);
    QCOMPARE(countOf(g.q), capacity);
    QCOMPARE(putOne(g.q, kind, capacity), -2);
    QCOMPARE(countOf(g.q), capacity);

    QCOMPARE(mixplayer_queue_flush(g.q), 0);
    QCOMPARE(countOf(g.q), 0);
    // Every slot's pts must read 0.0 after the flush, so none of the stale values 1 to capacity-1
    // survives it.
    for (int slot = 0; slot < capacity; ++slot)
        QCOMPARE(mixplayer_queue_slot_pts(g.q, slot), 0.0);
    FrameGuard f;
    PacketGuard p;
    // A get on the flushed queue gives -2, the same code queueRefusals expects from a queue that
    // was never filled.
    QCOMPARE(kind == MIXQ_KIND_FRAME ? mixplayer_queue_get(g.q, f.rec) : mixplayer_queue_get(g.q, p.rec), -2);
    // After a flush the queue fills again from its first slot.
    QCOMPARE(putOne(g.q, kind, 42.0), 0);
    // Reading 42 in slot 0 shows the flush also took the write position back to the first slot.
    QCOMPARE(mixplayer_queue_slot_pts(g.q, 0), 42.0);
}

void TestMixDecoder::queueRefusals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("result");
    QTest::newRow("get from an empty frame queue") << "empty frame" << -2;
    QTest::newRow("get from an empty packet queue") << "empty packet" << -2;
    QTest::newRow("frame into a packet queue") << "frame into packet" << -3;
    QTest::newRow("packet into a frame queue") << "packet into frame" << -3;
    QTest::newRow("get a frame from a packet queue") << "frame from packet" << -3;
    QTest::newRow("put into no queue") << "null put" << -255;
    QTest::newRow("get from no queue") << "null get" << -255;
    QTest::newRow("flush no queue") << "null flush" << -255;
    QTest::newRow("put no record") << "null record" << -255;
}

// Each row makes one refused call against two new, empty queues; both must still be empty
// afterwards, so a refused put adds nothing to either queue.
void TestMixDecoder::queueRefusals()
{
    QFETCH(QString, operation);
    QFETCH(int, result);
    QueueGuard frames(MIXQ_KIND_FRAME);
    QueueGuard packets(MIXQ_KIND_PACKET);
    FrameGuard f;
    PacketGuard p;
    // No row expects 0, so an operation string that matches no branch leaves got at 0 and fails
    // the compare.
    int got = 0;
    // The last branch casts nullptr so that the frame-record form of the put is chosen, as a bare
    // nullptr would fit both record types.
    if (operation == "empty frame")
        got = mixplayer_queue_get(frames.q, f.rec);
    else if (operation == "empty packet")
        got = mixplayer_queue_get(packets.q, p.rec);
    else if (operation == "frame into packet")
        got = mixplayer_queue_put(packets.q, f.rec);
    else if (operation == "packet into frame")
        got = mixplayer_queue_put(frames.q, p.rec);
    else if (operation == "frame from packet")
        got = mixplayer_queue_get(packets.q, f.rec);
    else if (operation == "null put")
        got = mixplayer_queue_put(nullptr, f.rec);
    else if (operation == "null get")
        got = mixplayer_queue_get(nullptr, p.rec);
    else if (operation == "null flush")
        got = mixplayer_queue_flush(nullptr);
    else if (operation == "null record")
        got = mixplayer_queue_put(frames.q, static_cast<saved_frame_record *>(nullptr));
    QCOMPARE(got, result);
    QCOMPARE(countOf(frames.q), 0);
    QCOMPARE(countOf(packets.q), 0);
}

// Puts 20 frames, then three rounds each take 15 and put 15, keeping 20 queued while 65 puts in
// all exceed twice the 30-slot capacity, so reads and writes wrap past the end of the slots more
// than once.
void TestMixDecoder::queueKeepsOrderAcrossWrap()
{
    QueueGuard g(MIXQ_KIND_FRAME);
    FrameGuard out;
    double next = 0;
    for (int i = 0; i < 20; ++i)
        QCOMPARE(putOne(g.q, MIXQ_KIND_FRAME, i), 0);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 15; ++i) {
            // next counts up from 0 across all rounds, so a record lost, repeated or reordered at
            // a wrap breaks the pts compare; size and byte 3 show the payload came through with
            // it.
            QCOMPARE(mixplayer_queue_get(g.q, out.rec), 0);
            QCOMPARE(out.rec->pts, next);
            QCOMPARE(out.rec->size, 16);
            QCOMPARE(out.rec->data[3], uint8_t(4));
            next += 1;
        }
        for (int i = 0; i < 15; ++i)
            QCOMPARE(putOne(g.q, MIXQ_KIND_FRAME, 20 + round * 15 + i), 0);
    }
    QCOMPARE(countOf(g.q), 20);
}

// Polls both getters until each has returned -5 or 20 s pass: 0 counts a frame, -2 means nothing
// is ready yet and is retried, and any other code is kept as that stream's latest end code.
void TestMixDecoder::endOfInputReachesBothGetters()
{
    DecoderGuard d;
    QCOMPARE(mixplayer_decoder_open(d.dec, fixture(Fixture::Mpeg4Small).toUtf8().constData()), 0);
    FrameGuard audio, video;
    int audioFrames = 0, videoFrames = 0;
    int audioEnd = 0, videoEnd = 0;
    QElapsedTimer timer;
    timer.start();
    while ((audioEnd != -5 || videoEnd != -5) && timer.elapsed() < 20000) {
        const int a = mixplayer_decoder_get_audio_frame(d.dec, audio.rec);
        const int v = mixplayer_decoder_get_video_frame(d.dec, video.rec);
        if (a == 0)
            ++audioFrames;
        else if (a != -2)
            audioEnd = a;
        if (v == 0)
            ++videoFrames;
        else if (v != -2)
            videoEnd = v;
        // Sleeps only when neither getter had a frame, so queued frames are taken without delay.
        if (a == -2 && v == -2)
            SDL_Delay(2);
    }
    QCOMPARE(audioEnd, -5);
    QCOMPARE(videoEnd, -5);
    QVERIFY(videoFrames >= 20);
    QVERIFY(audioFrames >= 30);
    // Once over, it stays over.
    QCOMPARE(mixplayer_decoder_get_audio_frame(d.dec, audio.rec), -5);
    // A getter asked again after -5 keeps returning -5, not -2.
    QCOMPARE(mixplayer_decoder_get_video_frame(d.dec, video.rec), -5);
    QVERIFY(readLibraryLog().contains("END OF FILE"));
}

// Waits until both frame queues hold 30, their capacity, and at least one packet queue holds
// packets; the seek must then leave all four queues empty.
void TestMixDecoder::seekEmptiesAllQueues()
{
    DecoderGuard d;
    QCOMPARE(mixplayer_decoder_open(d.dec, fixture(Fixture::SeekTen).toUtf8().constData()), 0);
    QElapsedTimer timer;
    timer.start();
    while ((countOf(d.dec->audio_frames) < 30 || countOf(d.dec->video_frames) < 30) && timer.elapsed() < 20000)
        SDL_Delay(10);
    // Exactly 30 tells full queues apart from a loop that ended on its 20 s timeout.
    QCOMPARE(countOf(d.dec->audio_frames), 30);
    QCOMPARE(countOf(d.dec->video_frames), 30);
    QVERIFY(countOf(d.dec->audio_packets) + countOf(d.dec->video_packets) > 0);

    const double target = 6.0;
    {
        // Every producer puts under the codec mutex; holding it (the mutex is
        // recursive) shows the queues exactly as the seek left them.
        SDL_LockMutex(d.dec->codec_mutex);
        const int ret = mixplayer_decoder_seek(d.dec, target);
        const int counts[] = {countOf(d.dec->audio_frames), countOf(d.dec->video_frames),
                              countOf(d.dec->audio_packets), countOf(d.dec->video_packets)};
        // The counts are read before the unlock and compared after it, so a failed QCOMPARE, which
        // returns from the test, never leaves codec_mutex held while the decoder threads wait on
        // it.
        SDL_UnlockMutex(d.dec->codec_mutex);
        QCOMPARE(ret, 0);
        for (int c : counts)
            QCOMPARE(c, 0);
    }

    FrameGuard audio, video;
    int pictures = 0, sounds = 0;
    timer.restart();
    // After the seek each picture's pts must be at or after 6.0 within 0.001; audio gets 0.05, so
    // an audio frame may begin up to 50 ms before the target.
    while ((pictures < 20 || sounds < 20) && timer.elapsed() < 20000) {
        if (mixplayer_decoder_get_video_frame(d.dec, video.rec) == 0) {
            ++pictures;
            QVERIFY2(video.rec->pts >= target - 0.001, QByteArray::number(video.rec->pts).constData());
        }
        if (mixplayer_decoder_get_audio_frame(d.dec, audio.rec) == 0) {
            ++sounds;
            QVERIFY2(audio.rec->pts >= target - 0.05, QByteArray::number(audio.rec->pts).constData());
        }
        SDL_Delay(1);
    }
    QVERIFY(pictures >= 20);
    QVERIFY(sounds >= 20);
}

// The open succeeds; the loop ends at the first video code that is neither 0 nor -2, and if 20 s
// pass first, videoResult still holds 0 or -2 and the compare with -1 fails.
void TestMixDecoder::corruptVideoIsReportedAsFailure()
{
    DecoderGuard d;
    QCOMPARE(mixplayer_decoder_open(d.dec, fixture(Fixture::CorruptVideo).toUtf8().constData()), 0);
    FrameGuard audio, video;
    int videoResult = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // Audio frames are taken and dropped each pass, so the audio frame queue does not stay
        // full while the test waits on video.
        mixplayer_decoder_get_audio_frame(d.dec, audio.rec);
        videoResult = mixplayer_decoder_get_video_frame(d.dec, video.rec);
        if (videoResult != 0 && videoResult != -2)
            break;
        SDL_Delay(2);
    }
    QCOMPARE(videoResult, -1);
    QVERIFY(readLibraryLog().contains("Decode video error"));
}

void TestMixDecoder::ownerStopEndsAnOpenThatStartsAfterIt()
{
    // Each open clears the process-wide abort, so a close that comes just
    // before the open starts must still be seen through the owner's flag.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    std::atomic<int> stop{1};
    DecoderGuard d;
    // stop is declared before d, so the guard closes the decoder before stop goes out of scope
    // while stop_flag still points at it.
    d.dec->stop_flag = &stop;
    // The open clears this abort again, so only stop, already 1, can end the open before the
    // silent server would answer.
    saved_set_abort();
    QElapsedTimer timer;
    timer.start();
    const QByteArray url = QString("http://127.0.0.1:%1/live.flv").arg(silent.serverPort()).toUtf8();
    QVERIFY(mixplayer_decoder_open(d.dec, url.constData()) < 0);
    QVERIFY2(timer.elapsed() < 3000, QByteArray::number(timer.elapsed()).constData());
}

void TestMixDecoder::closeBeforeTheThreadsRun()
{
    // The threads are held at their gate until the close has taken the run flags down.
    DecoderGuard d;
    g_threadsAtGate = 0;
    g_closeSeen = false;
    // Each decoder thread calls this hook on starting; holdUntilClosed keeps it there until the
    // close.
    d.dec->thread_gate = holdUntilClosed;

    // A close that still waits after this long waits for a thread that ran on:
    // its flags are taken down once more so that the test can end.
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    bool rescued = false;
    // If the test thread has not set done within the scaled 20 s, the watchdog marks rescued and
    // lowers all three flags every 10 ms until done, so a close stuck on a thread lets the test
    // end and report instead of hanging.
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns true when done became true in time; the watchdog then
        // leaves without touching the decoder.
        if (closed.wait_for(lock, std::chrono::milliseconds(kavolo::test::scaledMs(20000)), [&] { return done; }))
            return;
        rescued = true;
        // Flags are lowered again each pass because a thread can raise its own flag after one
        // lowering.
        do {
            d.dec->audio_running = 0;
            d.dec->video_running = 0;
            d.dec->reader_running = 0;
        } while (!closed.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }));
    });

    const int opened = mixplayer_decoder_open(d.dec, fixture(Fixture::Mpeg4Small).toUtf8().constData());
    // All three threads have started and wait at the gate when the close comes.
    const bool allAtGate =
        opened == 0 && QTest::qWaitFor([] { return g_threadsAtGate.load() == 3; }, kavolo::test::scaledMs(20000));
    // close gets a copy of the pointer; d.dec keeps its value until watch has been joined, since
    // the watchdog reads d.dec when it lowers flags.
    mixplayer_decoder *dec = d.dec;
    mixplayer_decoder_close(&dec);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // done is set under the mutex, so the watchdog's predicate cannot miss it between its
        // check and its wait.
        done = true;
    }
    closed.notify_one();
    watch.join();
    d.dec = nullptr; // closed above

    // Every check waits until watch is joined: a failed check that returned earlier would destroy
    // a joinable std::thread, which calls std::terminate.
    QCOMPARE(opened, 0);
    QVERIFY(allAtGate);
    QVERIFY2(!rescued, "the close waited for decoder threads that raised their own run flags");
}

QTEST_GUILESS_MAIN(TestMixDecoder)
#include "tst_mixdecoder.moc"
