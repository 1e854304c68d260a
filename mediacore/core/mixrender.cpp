/*
 * Drives the audio device and the picture output of a mixplayer_render, and keeps the simple
 * audio/video clock record. The core thread calls set_audio and set_video, then open, then feeds
 * write_audio and render_video. SDL's audio thread calls render_audio_call, which drains the ring
 * and records which media time the device has reached; played_clock and ms_to_next_pull are
 * derived from that record. The ring positions, fill level and pts fields are shared between those
 * two threads and are only touched under audio_mutex. close stops the device before it frees
 * anything the callback reads.
 */
#include "mediacore/core/mixrender.h"

#include "mediacore/core/mixlock.h"
#include "mediacore/core/mixlog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// This is the device block size requested in sample frames. The ring holds eight such blocks.
constexpr int kDeviceBufferFrames = 1024;
constexpr int kRingDeviceBuffers = 8;
constexpr double kDropAheadSeconds = 1.0;

double bytesPerSecond(const mixplayer_render *r)
{
    // For example, 44100 Hz stereo with 2 bytes per sample gives 176400 bytes per second.
    return static_cast<double>(r->sample_rate) * r->channels * r->bytes_per_sample;
}

int ringCopy(mixplayer_render *r, int length, const uint8_t *data)
{
    r->state = MIXRENDER_STATE_ACTIVE;
    MixLock lock(r->audio_mutex);
    // The write is all or nothing: if the whole block does not fit, -2 is returned and nothing is
    // copied.
    if (!r->ring || r->filled + length > r->ring_size)
        return -2;
    // For example, with ring_size 32768, write_pos 32000 and length 1000, the first 768 bytes go
    // to the end, the remaining 232 go to the start, and write_pos becomes 232.
    const int first = std::min(length, r->ring_size - r->write_pos);
    std::memcpy(r->ring + r->write_pos, data, first);
    if (length > first)
        std::memcpy(r->ring, data + first, length - first);
    r->filled += length;
    r->write_pos = (r->write_pos + length) % r->ring_size;
    // After every accepted block, the end time of the newest queued sound is taken from
    // next_end_pts.
    r->written_end_pts = r->next_end_pts;
    return 0;
}

} // namespace

mixplayer_render *mixplayer_render_alloc(void)
{
    return new (std::nothrow) mixplayer_render;
}

int mixplayer_render_set_audio(mixplayer_render *r, int channels, int sample_rate, int bytes_per_sample)
{
    if (!r)
        return -255;
    r->channels = channels;
    r->sample_rate = sample_rate;
    r->bytes_per_sample = bytes_per_sample;
    if (!r->soundtouch)
        r->soundtouch = soundtouch_create();
    // A SoundTouch instance is created once and set up again on each call with the new channel
    // count and rate.
    soundtouch_setup(0.0f, 0.0f, static_cast<unsigned>(channels), sample_rate, r->soundtouch);
    return 0;
}

int mixplayer_render_set_video(mixplayer_render *r, int width, int height)
{
    if (!r)
        return -255;
    r->width = width;
    r->height = height;
    return 0;
}

int mixplayer_render_open(mixplayer_render *r)
{
    if (!r)
        return -255;
    // Without video parameters the renderer falls back to 800x600 and logs an error instead of
    // failing.
    if (r->width < 1 || r->height < 1) {
        r->height = 600;
        r->width = 800;
        MIXLOG_E("render video par not set");
    }
    const bool audioSet = r->channels > 0 && r->sample_rate > 0 && r->bytes_per_sample > 0;
    if (!audioSet)
        MIXLOG_W("render audio par not set");

    if (r->open_cb && r->render_cb) {
        MIXLOG_E("use qt render");
        // The host receives height before width, following the callback's parameter order.
        if (r->open_cb(r->open_ctx, 0, 0, 0, 0, r->height, r->width, 0) != 0) {
            MIXLOG_E("qt render  open  error");
            return MIXRENDER_ERR_HOST_REFUSED;
        }
    } else {
        // The fallback SDL window, renderer and texture are created step by step. A failure leaves
        // the later pointers null, so render_video then skips drawing.
        r->window = SDL_CreateWindow("MixPlayer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     r->width, r->height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (r->window)
            r->sdl_renderer = SDL_CreateRenderer(r->window, -1, 0);
        if (r->sdl_renderer)
            r->texture = SDL_CreateTexture(r->sdl_renderer, SDL_PIXELFORMAT_IYUV,
                                           SDL_TEXTUREACCESS_STREAMING, r->width, r->height);
        r->dst_rect = SDL_Rect{0, 0, r->width, r->height};
    }

    if (audioSet) {
        SDL_AudioSpec wanted;
        SDL_zero(wanted);
        wanted.freq = r->sample_rate;
        // One byte per sample is opened as unsigned 8-bit, and any other size as signed 16-bit
        // little-endian.
        wanted.format = r->bytes_per_sample == 1 ? AUDIO_U8 : AUDIO_S16LSB;
        wanted.channels = static_cast<Uint8>(r->channels);
        wanted.silence = 0;
        wanted.samples = kDeviceBufferFrames;
        wanted.callback = render_audio_call;
        wanted.userdata = r;
        r->obtained = new (std::nothrow) SDL_AudioSpec;
        r->audio_mutex = SDL_CreateMutex();
        if (!r->obtained || !r->audio_mutex)
            return -255;
        SDL_zero(*r->obtained);
        // The ring and its mutex exist before the device can call back.
        r->ring_size = kDeviceBufferFrames * r->bytes_per_sample * r->channels * kRingDeviceBuffers;
        r->ring = static_cast<uint8_t *>(SDL_calloc(1, r->ring_size));
        if (!r->ring)
            return -255;
        r->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, r->obtained, 0);
        if (r->device == 0) {
            MIXLOG_E("OPEN audio device error ");
            return MIXRENDER_ERR_AUDIO_DEVICE;
        }
        // SDL may grant a different block size. If it reports 2048 samples, the ring is rebuilt at
        // 65536 bytes, under the mutex because the device is already open.
        const int ringSize = r->obtained->samples * r->bytes_per_sample * r->channels * kRingDeviceBuffers;
        if (ringSize != r->ring_size) {
            MixLock lock(r->audio_mutex);
            SDL_free(r->ring);
            r->ring_size = ringSize;
            r->ring = static_cast<uint8_t *>(SDL_calloc(1, r->ring_size));
            if (!r->ring)
                return -255;
        }
        // Unpausing the device starts the callbacks, so this happens only after the ring has its
        // final size.
        SDL_PauseAudioDevice(r->device, 0);
    }
    MIXLOG_D("create render done");
    r->state = MIXRENDER_STATE_OPEN;
    return 0;
}

int mixplayer_render_buffered(mixplayer_render *r)
{
    if (!r || !r->audio_mutex)
        return 0;
    MixLock lock(r->audio_mutex);
    return r->filled;
}

void mixplayer_render_clear_audio(mixplayer_render *r)
{
    if (!r || !r->audio_mutex)
        return;
    MixLock lock(r->audio_mutex);
    r->filled = 0;
    r->read_pos = 0;
    r->write_pos = 0;
    r->device_pts = -1.0;
    r->written_end_pts = -1.0;
}

double mixplayer_render_played_clock(mixplayer_render *r)
{
    if (!r || !r->audio_mutex)
        return -1.0;
    MixLock lock(r->audio_mutex);
    if (r->device_pts < 0 || r->sample_rate <= 0)
        return -1.0;
    // The elapsed time is capped at one device block, so if callbacks stall the clock stops at the
    // end of the last handed-out block. At 1024 samples and 44100 Hz that cap is about 0.0232 s.
    const double blockSeconds = static_cast<double>(r->obtained ? r->obtained->samples : kDeviceBufferFrames)
                                / r->sample_rate;
    double elapsed = static_cast<double>(mixNowNs() - r->device_ticks_ns) / 1e9;
    if (elapsed > blockSeconds)
        elapsed = blockSeconds;
    return r->device_pts + elapsed;
}

int mixplayer_render_ms_to_next_pull(mixplayer_render *r)
{
    if (!r || !r->audio_mutex || !r->obtained || r->sample_rate <= 0)
        return -1;
    MixLock lock(r->audio_mutex);
    if (r->device_ticks_ns == 0)
        return -1;
    // For example, 1024 samples at 48000 Hz give a period of 21333333 ns. Ten milliseconds after
    // the last callback this returns 11, because the division truncates toward zero.
    const uint64_t period = static_cast<uint64_t>(r->obtained->samples) * 1000000000ULL / r->sample_rate;
    const uint64_t now = mixNowNs();
    const uint64_t next = r->device_ticks_ns + period;
    // A pull already due, or one more than two periods away, counts as unknown.
    if (next <= now || next - now > 2 * period)
        return -1;
    return static_cast<int>((next - now) / 1000000);
}

int mixplayer_render_write_audio(mixplayer_render *r, int length, uint8_t *data)
{
    if (!r || !data || length < 0)
        return -255;
    const int frameBytes = r->bytes_per_sample * r->channels;
    // At speed 0, or when no SoundTouch instance or frame size is set, the bytes go straight into
    // the ring.
    if (r->speed.load() == 0 || !r->soundtouch || frameBytes <= 0)
        return ringCopy(r, length, data);

    {
        MixLock lock(r->audio_mutex);
        // The block is refused unless the ring has room for four times its length, which is
        // checked before anything is fed into SoundTouch.
        if (r->filled + 4 * length > r->ring_size)
            return -2;
    }
    unsigned frames = static_cast<unsigned>(length / frameBytes);
    soundtouch_put_samples(reinterpret_cast<const short *>(data), frames, r->soundtouch);
    unsigned received;
    // SoundTouch output is written back into the caller's buffer, so data is overwritten. Each
    // receive asks for at most the previous count, because the buffer only holds the original
    // number of frames.
    while ((received = soundtouch_receive_samples(reinterpret_cast<short *>(data), frames, r->soundtouch)) > 0) {
        // If a later chunk does not fit, -2 is returned while the chunks before it stay queued.
        if (ringCopy(r, static_cast<int>(received) * frameBytes, data) != 0)
            return -2;
        frames = received;
    }
    return 0;
}

extern "C" void render_audio_call(void *userdata, Uint8 *stream, int len)
{
    auto *r = static_cast<mixplayer_render *>(userdata);
    // The stream is zeroed first, so every early return below plays silence.
    std::memset(stream, 0, len);
    if (!r || len <= 0)
        return;
    if (r->scratch_size < len) {
        SDL_free(r->scratch);
        r->scratch = static_cast<uint8_t *>(SDL_malloc(len));
        r->scratch_size = r->scratch ? len : 0;
        if (!r->scratch)
            return;
    }
    std::memset(r->scratch, 0, len);
    {
        MixLock lock(r->audio_mutex);
        // On an underrun nothing is consumed, and the partial data waits for a later callback.
        if (!r->ring || r->filled < len) {
            MIXLOG_W("need more audio");
            return;
        }
        const int first = std::min(len, r->ring_size - r->read_pos);
        std::memcpy(r->scratch, r->ring + r->read_pos, first);
        if (len > first)
            std::memcpy(r->scratch + first, r->ring, len - first);
        r->filled -= len;
        r->read_pos = (r->read_pos + len) % r->ring_size;
        if (r->written_end_pts >= 0 && bytesPerSecond(r) > 0) {
            // This is the start time of the block just taken. For example, with 176400 bytes per
            // second, filled 8192 and len 4096, it lies 12288/176400 ≈ 0.0697 s before
            // written_end_pts.
            r->device_pts = r->written_end_pts - static_cast<double>(r->filled + len) / bytesPerSecond(r);
            r->device_ticks_ns = mixNowNs();
        }
    }
    const SDL_AudioFormat format = r->obtained ? r->obtained->format : AUDIO_S16LSB;
    // The volume from 0 to 1 is scaled to SDL's range of 0 to SDL_MIX_MAXVOLUME and mixed onto the
    // zeroed stream.
    SDL_MixAudioFormat(stream, r->scratch, format, static_cast<Uint32>(len),
                       static_cast<int>(r->volume.load() * SDL_MIX_MAXVOLUME));
}

int mixplayer_render_video(mixplayer_render *r, int pixels, int format, uint8_t *data, double seconds)
{
    if (!r || !data)
        return -255;
    if (r->render_cb) {
        // In the host path, the host's return value becomes this call's result.
        const int ret = r->render_cb(r->render_ctx, "VIDEO", data, pixels, format, seconds);
        r->state = MIXRENDER_STATE_ACTIVE;
        return ret;
    }
    if (r->texture && r->sdl_renderer) {
        const int w = r->width;
        const int h = r->height;
        // The chroma planes are rounded up. For 101x51 they are 51x26, so U starts at byte 5151
        // and V at byte 6477.
        const int cw = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        SDL_UpdateYUVTexture(r->texture, nullptr, data, w, data + w * h, cw, data + w * h + cw * ch, cw);
        SDL_RenderClear(r->sdl_renderer);
        SDL_RenderCopy(r->sdl_renderer, r->texture, nullptr, &r->dst_rect);
        SDL_RenderPresent(r->sdl_renderer);
    }
    r->state = MIXRENDER_STATE_ACTIVE;
    return 0;
}

int mixplayer_render_set_speed(mixplayer_render *r, int percent)
{
    if (!r || !r->soundtouch)
        return -255;
    if (percent != r->speed.load()) {
        r->speed = percent;
        // Setting speed 0 leaves SoundTouch's tempo unchanged, because write_audio bypasses
        // SoundTouch at that speed.
        if (percent != 0)
            soundtouch_set_tempo(static_cast<float>(percent), r->soundtouch);
    }
    return 0;
}

int mixplayer_render_notify_status(mixplayer_render *r, int /*status*/)
{
    // Returns 0 only when an audio device is open.
    return r && r->device != 0 ? 0 : -255;
}

void mixplayer_render_close(mixplayer_render **render)
{
    if (!render || !*render)
        return;
    mixplayer_render *r = *render;
    MIXLOG_D("in render close");
    // Closing the device first stops the callback, so nothing reads the ring below.
    if (r->device != 0)
        SDL_CloseAudioDevice(r->device);
    {
        // The mutex is taken so that a writer already inside ringCopy finishes before the ring is
        // freed. This happens before the mutex itself is destroyed.
        MixLock lock(r->audio_mutex);
        SDL_free(r->ring);
        r->ring = nullptr;
    }
    if (r->audio_mutex)
        SDL_DestroyMutex(r->audio_mutex);
    if (r->texture)
        SDL_DestroyTexture(r->texture);
    if (r->sdl_renderer)
        SDL_DestroyRenderer(r->sdl_renderer);
    if (r->window)
        SDL_DestroyWindow(r->window);
    SDL_free(r->scratch);
    soundtouch_destroy(r->soundtouch);
    delete r->obtained;
    delete r;
    *render = nullptr;
}

mixplayer_time_sync *mixplayer_time_sync_alloc(void)
{
    return new (std::nothrow) mixplayer_time_sync;
}

void mixplayer_time_sync_free(mixplayer_time_sync **clock)
{
    if (!clock)
        return;
    delete *clock;
    *clock = nullptr;
}

void mixplayer_time_sync_reset(mixplayer_time_sync *clock, double t)
{
    if (!clock)
        return;
    clock->audio_clock = t;
    clock->video_clock = t;
}

void mixplayer_time_sync_set(mixplayer_time_sync *clock, double t, double /*duration*/, int which)
{
    if (!clock)
        return;
    // which 1 sets the audio clock and which 0 sets the video clock; other values are ignored.
    if (which == 1)
        clock->audio_clock = t;
    else if (which == 0)
        clock->video_clock = t;
}

int mixplayer_time_sync_need_show(mixplayer_time_sync *clock, double pts, double duration, int which)
{
    if (which == 1)
        return 1;
    if (which != 0 || !clock)
        return 0;
    const double a = clock->audio_clock.load();
    // For a video frame, the result is 1 when the audio clock has passed the frame's end by more
    // than about 0.0464 s. For example, with audio 10.0, pts 9.9 and duration 0.04, 9.9536 > 9.94.
    if (a - kMixShowLateSeconds > pts + duration)
        return 1;
    // The result is 2 when the frame is more than one second ahead of the audio clock. For
    // example, pts 11.2 against audio 10.0 gives 2.
    if (pts - a > kDropAheadSeconds) {
        MIXLOG_D("drop video frame");
        return 2;
    }
    return 0;
}
