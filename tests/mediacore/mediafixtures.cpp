/*
 * Builds test media on demand by running the ffmpeg program with lavfi sources, keeping each clip
 * by file name in a media folder beside the test executable, and supplies PlayerProbe, a sink for
 * the player library's C callbacks. fixture and lineClip turn a request into a file name and an
 * ffmpeg argument list, and makeClip either returns an existing file or encodes under a partial
 * name and renames it into place. PlayerProbe records status and render callbacks under one mutex
 * and wakes waiters through a condition variable, so a test thread can block until a status or a
 * render count shows up. Small helpers read the library log and count this process's open
 * descriptors.
 */
#include "mediafixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavolo::mediatest {

namespace {

// Test pattern video at 25 fps for `seconds`, optionally with a 440 Hz sine at 44100 Hz as a
// second lavfi input of the same length.
QStringList lavfiInputs(const QString &size, int seconds, bool withAudio)
{
    QStringList args{"-f", "lavfi", "-i",
                     QString("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds)};
    if (withAudio)
        args << "-f" << "lavfi" << "-i"
             << QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    return args;
}

// Any codec name other than "h264" gets MPEG-4 at quantiser 5. -g 25 at 25 fps puts a key frame
// every second, and AAC sound is always added.
QStringList videoClip(const QString &size, int seconds, const QString &codec)
{
    QStringList args = lavfiInputs(size, seconds, true);
    if (codec == "h264")
        args << "-c:v" << "libx264" << "-preset" << "ultrafast";
    else
        args << "-c:v" << "mpeg4" << "-q:v" << "5";
    args << "-pix_fmt" << "yuv420p" << "-g" << "25" << "-c:a" << "aac" << "-shortest";
    return args;
}

// The output path goes last, after all options; -y overwrites an existing output. A run over two
// minutes returns false without a warning, a failed run logs ffmpeg's standard error.
bool runFfmpeg(const QStringList &args, const QString &output)
{
    QProcess ffmpeg;
    QStringList all{"-y", "-hide_banner", "-loglevel", "error"};
    all << args << output;
    ffmpeg.start("ffmpeg", all);
    if (!ffmpeg.waitForFinished(120000))
        return false;
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A file already at the path is returned unchecked, so each clip is encoded once per media folder
// and a changed argument list under an unchanged name keeps the old file. An empty string means
// failure.
QString makeClip(const QString &name, const QStringList &args)
{
    const QString path = mediaDir() + "/" + name;
    if (QFile::exists(path))
        return path;
    // Made under a temporary name so an interrupted run never leaves half a file.
    const QString partial = mediaDir() + "/partial_" + name;
    // A partial file left by an interrupted earlier run is removed before ffmpeg writes a new one.
    QFile::remove(partial);
    // QFile::rename does not overwrite; the final path was absent at the check above.
    if (!runFfmpeg(args, partial) || !QFile::rename(partial, path))
        return {};
    return path;
}

} // namespace

// Made on each call; a failing mkpath is not reported here, only later through ffmpeg or file
// errors.
QString mediaDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/media";
    QDir().mkpath(dir);
    return dir;
}

// Each case sets the cache name and ffmpeg arguments, then makeClip builds or reuses the file.
QString fixture(Fixture which)
{
    QString name;
    QStringList args;
    switch (which) {
    case Fixture::H264Small:
        name = "h264_320x240.mp4";
        args = videoClip("320x240", 3, "h264");
        break;
    case Fixture::Mpeg4Small:
        name = "mpeg4_320x240.mp4";
        args = videoClip("320x240", 1, "mpeg4");
        break;
    case Fixture::H264Hd:
        name = "h264_1280x720.mp4";
        args = videoClip("1280x720", 1, "h264");
        break;
    case Fixture::H264FullHd:
        name = "h264_1920x1080.mp4";
        args = videoClip("1920x1080", 1, "h264");
        break;
    case Fixture::H264OddWidth:
        name = "h264_330x240.mp4";
        args = videoClip("330x240", 1, "h264");
        break;
    case Fixture::Mpeg4OddWidth:
        name = "mpeg4_330x240.mp4";
        args = videoClip("330x240", 1, "mpeg4");
        break;
    case Fixture::SeekTen:
        name = "seek_10s.mp4";
        args = videoClip("320x240", 10, "h264");
        break;
    case Fixture::AudioOnly:
        name = "audio_only.m4a";
        args = QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac"};
        break;
    // The subtitle file is rewritten on every call, even when the mkv already exists; the mkv gets
    // the subtitle as its only stream, so it holds no audio or video.
    case Fixture::NoStreams: {
        name = "no_streams.mkv";
        const QString srt = mediaDir() + "/subtitle.srt";
        QFile f(srt);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("1\n00:00:00,000 --> 00:00:01,000\nhello\n");
        f.close();
        args = QStringList{"-i", srt, "-c:s", "srt"};
        break;
    }
    // Built from the H264Small file, made first through a recursive call; both streams are copied
    // without re-encoding and only the video passes through the noise bitstream filter.
    case Fixture::CorruptVideo: {
        name = "corrupt_video.mkv";
        const QString source = fixture(Fixture::H264Small);
        if (source.isEmpty())
            return {};
        // The noise filter overwrites bytes of every video packet, NAL length
        // fields included, so the H.264 decoder rejects them.
        args = QStringList{"-i", source, "-map", "0:v", "-map", "0:a", "-c", "copy", "-bsf:v", "noise=amount=20"};
        break;
    }
    // At 8000 Hz a 16384-sample FLAC frame lasts about 2.05 s, so the 4 s clip holds roughly two
    // such frames.
    case Fixture::LongAudioFrames:
        name = "long_frames.mkv";
        args = QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=4",
                "-c:a", "flac", "-frame_size", "16384"};
        break;
    // 600 s at 5 fps is 3000 frames; -g 5 gives a key frame every second, and the 160x120 size
    // keeps encoding quick.
    case Fixture::TenMinutes:
        name = "ten_minutes.mp4";
        args = QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=5:duration=600",
                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=600",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "5",
                "-c:a", "aac", "-shortest"};
        break;
    case Fixture::Vga:
        name = "h264_640x480.mp4";
        args = videoClip("640x480", 3, "h264");
        break;
    }
    return makeClip(name, args);
}

// Size, row, column and container all go into the name, so each geometry gets its own cached file;
// e.g. 321x241 with row 120 and column 200 becomes lines_321x241_r120_c200.mkv.
QString lineClip(const QSize &size, int row, int column)
{
    const bool even = size.width() % 2 == 0 && size.height() % 2 == 0;
    const QString name = QString("lines_%1x%2_r%3_c%4.%5")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(row)
                             .arg(column)
                             .arg(even ? "mp4" : "mkv");
    // Drawn at full chroma resolution, so the bands have sharp edges before
    // the encoder's conversion to 4:2:0.
    const QString picture = QString("color=c=black:s=%1x%2:r=25:d=1,format=yuv444p,"
                                    "drawbox=x=0:y=%3:w=iw:h=4:color=red:t=fill,"
                                    "drawbox=x=%4:y=0:w=4:h=ih:color=white:t=fill")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(row)
                                .arg(column);
    QStringList args{"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:duration=1"};
    // Even sides get H.264 at CRF 12, close to lossless; odd sides get FFV1 in Matroska. Both are
    // output as yuv420p.
    if (even)
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-crf" << "12";
    else
        args << "-c:v" << "ffv1";
    args << "-pix_fmt" << "yuv420p" << "-g" << "25" << "-c:a" << "aac" << "-shortest";
    return makeClip(name, args);
}

// Reads mixplayer.log from the current working folder, not the media folder; empty when it cannot
// be opened.
QByteArray readLibraryLog()
{
    QFile f(QDir::currentPath() + "/mixplayer.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Linux only: lists /proc/self/fd. Tests compare two counts taken the same way, so any descriptor
// the listing itself uses appears in both.
int openFileCount()
{
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// Start time on the steady clock, so nowMs measures time since the probe was built and ignores
// wall clock changes.
PlayerProbe::PlayerProbe()
    : m_startNs(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count())
{
}

qint64 PlayerProbe::nowMs() const
{
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Integer division truncates: 1999999 ns after the start reads as 1 ms.
    return (now - m_startNs) / 1000000;
}

// ctx must be the PlayerProbe given to the library with the callback. The status is appended under
// the lock and waiters are woken after it is released.
void PlayerProbe::statusCall(void *ctx, int status)
{
    auto *self = static_cast<PlayerProbe *>(ctx);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_statuses.push_back({status, self->nowMs()});
    }
    self->m_changed.notify_all();
}

// Only the latest picture is kept in m_copy, sized pixels * 3 / 2 as for a 4:2:0 picture: 320x240
// = 76800 pixels gives 115200 bytes. firstLuma is -1 without data, and picturePts is called while
// the mutex is held. Always returns 0.
int PlayerProbe::renderCall(void *ctx, const char *tag, unsigned char *data, int pixels, int format,
                            double seconds)
{
    auto *self = static_cast<PlayerProbe *>(ctx);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Take the picture as the engine does: a full copy.
        self->m_copy.resize(static_cast<size_t>(pixels) * 3 / 2);
        // The bytes are copied only when there is data and a positive pixel count.
        if (data && pixels > 0)
            std::memcpy(self->m_copy.data(), data, self->m_copy.size());
        self->m_renders.push_back({QString::fromUtf8(tag ? tag : ""), pixels, format, seconds,
                                   self->nowMs(), data ? data[0] : -1,
                                   self->picturePts ? self->picturePts() : -1.0});
    }
    self->m_changed.notify_all();
    return 0;
}

// The unnamed arguments are ignored; note height comes before width in the parameter order. The
// counters are atomic, since this runs without the mutex, and openResult is handed back so a test
// can make opening fail.
int PlayerProbe::openCall(void *ctx, int, int, int, int, int height, int width, int)
{
    auto *self = static_cast<PlayerProbe *>(ctx);
    ++self->openCalls;
    self->openWidth = width;
    self->openHeight = height;
    return self->openResult;
}

// Returns a copy taken under the lock, a snapshot that later callbacks do not change.
std::vector<PlayerProbe::Status> PlayerProbe::statuses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statuses;
}

std::vector<int> PlayerProbe::statusValues() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> values;
    for (const Status &s : m_statuses)
        values.push_back(s.status);
    return values;
}

std::vector<PlayerProbe::Render> PlayerProbe::renders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_renders;
}

int PlayerProbe::renderCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_renders.size());
}

// The predicate sees a fresh copy of all status values so far, checked once at once and again
// after each notify, so statuses recorded before the call count too; wait_for with a predicate
// absorbs spurious wakeups. False means the predicate still failed at the timeout.
bool PlayerProbe::waitStatus(const std::function<bool(const std::vector<int> &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::vector<int> values;
        for (const Status &s : m_statuses)
            values.push_back(s.status);
        return pred(values);
    });
}

// True once the status has appeared at any point in the list, not only as the latest one.
bool PlayerProbe::waitForStatus(int status, int timeoutMs)
{
    return waitStatus([status](const std::vector<int> &v) {
        return std::find(v.begin(), v.end(), status) != v.end();
    }, timeoutMs);
}

// Compares against all renders so far, including those before the call.
bool PlayerProbe::waitRenders(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int>(m_renders.size()) >= count; });
}

// Finds the last occurrence of text and checks only the part of its line in front of it for the
// tag. E.g. "x\n[W] no video in media" with tag "[W] " is true; a tag after the text does not
// count. On the first line lastIndexOf returns -1, so lineStart is 0.
bool logLineHas(const QByteArray &log, const QByteArray &text, const QByteArray &tag)
{
    const int at = log.lastIndexOf(text);
    if (at < 0)
        return false;
    const int lineStart = log.lastIndexOf('\n', at) + 1;
    return log.mid(lineStart, at - lineStart).contains(tag);
}

} // namespace kavolo::mediatest
