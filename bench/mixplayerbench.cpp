// Plays one clip through the media player library at normal speed, as the
// client does (every picture copied out in the render callback, sound through
// SDL's dummy driver), then seeks a few times, and prints:
//   CPU seconds (user + sys) per played second, pictures shown and dropped,
//   picture-versus-audio offset (mean and 95th percentile), seek latency
//   (seek call to the first picture at or past the target), peak memory.
// The offset is taken two ways: against the sound being played at that
// moment (offset_heard, what a viewer notices), and against the library's
// audio clock handed to the render callback, which by design runs ahead of
// the picture by about two device buffers plus a frame (offset_clock).
// Usage: mixplayer_bench <clip> [--seeks t1,t2,...]

#include "mediacore/core/mixcore.h"
#include "mediacore/core/mixplayer.h"
#include "mediacore/saved/savedinternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Bench {
    mixplayer_handle *handle = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> picture; // the engine's copy of the last picture
    std::vector<int> statuses;
    int shown = 0;
    std::vector<double> heardOffsetsMs;  // |picture pts - time of the sound heard now|
    std::vector<double> clockOffsetsMs;  // |picture pts - audio clock handed to the callback|
    double lastPicturePts = -1.0;
    Clock::time_point lastPictureAt;
};

int openCall(void *ctx, int, int, int, int, int height, int width, int)
{
    auto *b = static_cast<Bench *>(ctx);
    std::lock_guard<std::mutex> lock(b->mutex);
    b->picture.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
    return 0;
}

int renderCall(void *ctx, const char *, unsigned char *data, int pixels, int, double seconds)
{
    auto *b = static_cast<Bench *>(ctx);
    // The callback runs inside the core step, so the core's video record is the picture shown.
    mixplayer_core *core = b->handle->core;
    const double pts = core->video_record->pts;
    const double heard = mixplayer_render_played_clock(core->renderer);
    {
        std::lock_guard<std::mutex> lock(b->mutex);
        const size_t bytes = static_cast<size_t>(pixels) * 3 / 2;
        if (b->picture.size() < bytes)
            b->picture.resize(bytes);
        std::memcpy(b->picture.data(), data, bytes);
        ++b->shown;
        if (heard >= 0)
            b->heardOffsetsMs.push_back(std::fabs(pts - heard) * 1000.0);
        b->clockOffsetsMs.push_back(std::fabs(pts - seconds) * 1000.0);
        b->lastPicturePts = pts;
        b->lastPictureAt = Clock::now();
    }
    b->changed.notify_all();
    return 0;
}

void statusCall(void *ctx, int status)
{
    auto *b = static_cast<Bench *>(ctx);
    {
        std::lock_guard<std::mutex> lock(b->mutex);
        b->statuses.push_back(status);
    }
    b->changed.notify_all();
}

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

double peakMemoryMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[i];
}

double mean(const std::vector<double> &v)
{
    if (v.empty())
        return NAN;
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / v.size();
}

// Frames the clip's video stream holds, from the container.
long long expectedPictures(mixplayer_handle *handle)
{
    saved_context *layer = handle->core->decoder->layer;
    const AVStream *st = layer->internal->format->video_stream;
    if (!st)
        return 0;
    if (st->nb_frames > 0)
        return st->nb_frames;
    return static_cast<long long>(std::llround(handle->core->duration * av_q2d(st->avg_frame_rate)));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <clip> [--seeks t1,t2,...]\n", argv[0]);
        return 2;
    }
    std::vector<double> seeks{10.0, 40.0, 25.0, 50.0, 5.0};
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seeks") == 0) {
            seeks.clear();
            std::string list = argv[i + 1];
            size_t pos = 0;
            while (pos < list.size()) {
                const size_t comma = list.find(',', pos);
                seeks.push_back(std::atof(list.substr(pos, comma - pos).c_str()));
                pos = comma == std::string::npos ? list.size() : comma + 1;
            }
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);

    // The library prints its log and queue counters on standard output; keep
    // that away from the figures.
    const int resultsFd = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (resultsFd < 0 || devNull < 0)
        return 1;
    std::fflush(stdout);
    dup2(devNull, STDOUT_FILENO);
    FILE *out = fdopen(resultsFd, "w");

    Bench b;
    b.handle = mixplayer_alloc();
    if (!b.handle || !b.handle->core) {
        std::fprintf(out, "error: the player could not start\n");
        return 1;
    }
    mixplayer_set_disable_hw(b.handle, 1);
    mixplayer_set_url(b.handle, argv[1]);
    mixplayer_set_open_callback(b.handle, openCall, &b);
    mixplayer_set_render_callback(b.handle, renderCall, &b);
    mixplayer_set_status_callback(b.handle, statusCall, &b);

    const auto started = Clock::now();
    const int opened = mixplayer_open(b.handle);
    if (opened != 0) {
        std::fprintf(out, "error: open failed with %d\n", opened);
        mixplayer_close(b.handle);
        return 1;
    }
    double duration = 0;
    mixplayer_get_duration(b.handle, &duration);
    const long long expected = expectedPictures(b.handle);

    auto hasStatus = [&](int s) { return std::find(b.statuses.begin(), b.statuses.end(), s) != b.statuses.end(); };
    {
        std::unique_lock<std::mutex> lock(b.mutex);
        b.changed.wait_for(lock, std::chrono::duration<double>(duration * 2 + 30),
                           [&] { return hasStatus(MIXPLAYER_STATUS_END) || hasStatus(MIXPLAYER_STATUS_STOPPED); });
    }
    const double playCpu = cpuSeconds();
    const double playWall = std::chrono::duration<double>(Clock::now() - started).count();
    int shown;
    std::vector<double> heard, handed;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        shown = b.shown;
        heard = b.heardOffsetsMs;
        handed = b.clockOffsetsMs;
        ended = hasStatus(MIXPLAYER_STATUS_END);
    }

    std::vector<double> latenciesMs;
    for (double target : seeks) {
        if (target >= duration)
            continue;
        int shownBefore;
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            shownBefore = b.shown;
        }
        const auto t0 = Clock::now();
        const int r = mixplayer_seek(b.handle, target);
        if (r != 0) {
            std::fprintf(out, "seek to %.1f s failed: %d\n", target, r);
            continue;
        }
        std::unique_lock<std::mutex> lock(b.mutex);
        const bool arrived = b.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return b.shown > shownBefore && b.lastPicturePts >= target - 0.001;
        });
        if (arrived) {
            const double ms = std::chrono::duration<double, std::milli>(b.lastPictureAt - t0).count();
            latenciesMs.push_back(ms);
            std::fprintf(out, "seek to %.1f s: first picture at %.3f s after %.1f ms\n", target, b.lastPicturePts, ms);
        }
        else
            std::fprintf(out, "seek to %.1f s: no picture within 10 s\n", target);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    mixplayer_close(b.handle);

    const double cpuPerSecond = duration > 0 ? playCpu / duration : NAN;
    std::fprintf(out, "clip: %s (%.1f s)\n", argv[1], duration);
    std::fprintf(out, "played to the end: %s (wall %.1f s)\n", ended ? "yes" : "no", playWall);
    std::fprintf(out, "cpu_per_played_second: %.4f\n", cpuPerSecond);
    std::fprintf(out, "pictures_shown: %d\n", shown);
    std::fprintf(out, "pictures_dropped: %lld\n", std::max(0LL, expected - shown));
    std::fprintf(out, "offset_heard_mean_ms: %.1f\n", mean(heard));
    std::fprintf(out, "offset_heard_p95_ms: %.1f\n", percentile(heard, 0.95));
    std::fprintf(out, "offset_clock_mean_ms: %.1f\n", mean(handed));
    std::fprintf(out, "offset_clock_p95_ms: %.1f\n", percentile(handed, 0.95));
    std::fprintf(out, "seek_latency_mean_ms: %.1f\n", mean(latenciesMs));
    std::fprintf(out, "seek_latency_max_ms: %.1f\n",
                 latenciesMs.empty() ? NAN : *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    std::fprintf(out, "seeks_measured: %zu\n", latenciesMs.size());
    std::fprintf(out, "peak_memory_mb: %.1f\n", peakMemoryMb());
    std::fclose(out);
    return ended ? 0 : 1;
}
