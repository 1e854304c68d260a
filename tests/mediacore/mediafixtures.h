#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Media made at test time with the ffmpeg program, once per test executable,
// in a "media" folder beside it.
namespace kavolo::mediatest {

enum class Fixture {
    H264Small,     // H.264 + AAC, 320x240, 25 fps, 3 s
    Mpeg4Small,    // MPEG-4 + AAC, 320x240, 1 s
    H264Hd,        // H.264 + AAC, 1280x720, 1 s
    H264FullHd,    // H.264 + AAC, 1920x1080, 1 s
    H264OddWidth,  // H.264 + AAC, 330x240, 1 s
    Mpeg4OddWidth, // MPEG-4 + AAC, 330x240, 1 s
    SeekTen,       // H.264 + AAC, 320x240, 10 s, a key frame every second
    AudioOnly,     // AAC, 2 s
    NoStreams,     // Matroska with a subtitle track only
    CorruptVideo,  // the 3 s H.264 clip with its video packets damaged
    LongAudioFrames, // FLAC at 8000 Hz in 16384-sample frames, 4 s
    TenMinutes,    // H.264 + AAC, 160x120, 5 fps, 600 s, a key frame every second
    Vga,           // H.264 + AAC, 640x480, 3 s
};

// Path of the fixture, making it first when needed; empty when ffmpeg failed.
QString fixture(Fixture which);

// A clip of `size` whose pictures are black with a red band 4 rows high from
// `row` down and a white band 4 columns wide from `column` on, with sound;
// H.264 when both sides are even, lossless FFV1 otherwise (H.264 takes even
// sizes only). Empty when ffmpeg failed.
QString lineClip(const QSize &size, int row, int column);
QString mediaDir();

// Reads the library log written in the working folder.
QByteArray readLibraryLog();

// The last log line holding the text carries the level tag.
bool logLineHas(const QByteArray &log, const QByteArray &text, const QByteArray &tag);

// Counts the open file descriptors of this process.
int openFileCount();

// Collects what the library reports through its callbacks, from any thread.
class PlayerProbe
{
public:
    struct Render {
        QString tag;
        int pixels;
        int format;
        double seconds;
        qint64 atMs;
        int firstLuma;
        double pts; // presentation time of the picture, when picturePts is set
    };
    struct Status {
        int status;
        qint64 atMs;
    };

    PlayerProbe();

    static void statusCall(void *ctx, int status);
    static int renderCall(void *ctx, const char *tag, unsigned char *data, int pixels, int format,
                          double seconds);
    static int openCall(void *ctx, int, int, int, int, int height, int width, int);

    std::vector<Status> statuses() const;
    std::vector<int> statusValues() const;
    std::vector<Render> renders() const;
    int renderCount() const;
    qint64 nowMs() const;

    // Waits until the predicate over the status list holds, or timeoutMs passes.
    bool waitStatus(const std::function<bool(const std::vector<int> &)> &pred, int timeoutMs);
    bool waitForStatus(int status, int timeoutMs);
    bool waitRenders(int count, int timeoutMs);

    // Reads the presentation time of the picture being shown (the render
    // callback runs inside the core step, so the core's video record is it).
    std::function<double()> picturePts;
    int openResult = 0;
    std::atomic<int> openCalls{0};
    std::atomic<int> openWidth{0};
    std::atomic<int> openHeight{0};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Status> m_statuses;
    std::vector<Render> m_renders;
    std::vector<unsigned char> m_copy;
    qint64 m_startNs;
};

} // namespace kavolo::mediatest
