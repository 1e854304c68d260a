#pragma once

// Plays what the decoder delivers: sound through an SDL audio device fed
// from a ring buffer (through SoundTouch at speeds other than 1), pictures
// through the host's render callback or an SDL window of its own. The clock
// record holds the audio clock against which pictures are timed.

#include "mediacore/core/mixplayer.h"
#include "mediacore/core/soundtouchshim.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cstdint>

struct mixplayer_time_sync {
    std::atomic<double> audio_clock{0.0}; // seconds
    std::atomic<double> video_clock{0.0}; // seconds
};

enum { MIXRENDER_STATE_OPEN = 4, MIXRENDER_STATE_ACTIVE = 5 };
enum { MIXRENDER_ERR_AUDIO_DEVICE = -7, MIXRENDER_ERR_HOST_REFUSED = -8 };

// Pictures are shown once the audio clock is this far past their end.
constexpr double kMixShowLateSeconds = 2048.0 / 44100.0;

struct mixplayer_render {
    std::atomic<int> state{0};
    SDL_Window *window = nullptr;
    SDL_Texture *texture = nullptr;
    SDL_Renderer *sdl_renderer = nullptr;
    SDL_Rect dst_rect{0, 0, 0, 0};
    SDL_AudioSpec *obtained = nullptr;
    SDL_AudioDeviceID device = 0;
    SDL_mutex *audio_mutex = nullptr;
    soundtouch_instance *soundtouch = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sample_rate = 0;
    int bytes_per_sample = 0;
    std::atomic<double> volume{1.0};

    // Ring between the core thread (writer) and SDL's audio thread (reader);
    // positions and filled change only under audio_mutex.
    uint8_t *ring = nullptr;
    int ring_size = 0;
    int write_pos = 0;
    int read_pos = 0;
    int filled = 0;
    uint8_t *scratch = nullptr;
    int scratch_size = 0;

    // Where the sound stands in media time (under audio_mutex): the end of the
    // newest sound accepted, and the start of the block last handed to the device.
    double next_end_pts = -1.0;
    double written_end_pts = -1.0;
    double device_pts = -1.0;
    uint64_t device_ticks_ns = 0;

    std::atomic<int> speed{0}; // tempo change in percent, 0 bypasses SoundTouch

    mixplayer_render_cb render_cb = nullptr;
    void *render_ctx = nullptr;
    mixplayer_open_cb open_cb = nullptr;
    void *open_ctx = nullptr;
};

mixplayer_render *mixplayer_render_alloc(void);
int mixplayer_render_set_audio(mixplayer_render *r, int channels, int sample_rate, int bytes_per_sample);
int mixplayer_render_set_video(mixplayer_render *r, int width, int height);
int mixplayer_render_open(mixplayer_render *r);
int mixplayer_render_write_audio(mixplayer_render *r, int length, uint8_t *data);
int mixplayer_render_video(mixplayer_render *r, int pixels, int format, uint8_t *data, double seconds);
int mixplayer_render_set_speed(mixplayer_render *r, int percent);
int mixplayer_render_notify_status(mixplayer_render *r, int status);
// Bytes of sound waiting in the ring.
int mixplayer_render_buffered(mixplayer_render *r);
// Drops the sound still waiting, so nothing from before a seek is heard after it.
void mixplayer_render_clear_audio(mixplayer_render *r);
// Milliseconds until the device is due to take its next block from the ring
// (-1 when not known).
int mixplayer_render_ms_to_next_pull(mixplayer_render *r);
// Media time of the sound the device plays at this moment (-1 before any).
double mixplayer_render_played_clock(mixplayer_render *r);
void mixplayer_render_close(mixplayer_render **r);

extern "C" void render_audio_call(void *userdata, Uint8 *stream, int len);

mixplayer_time_sync *mixplayer_time_sync_alloc(void);
void mixplayer_time_sync_free(mixplayer_time_sync **clock);
void mixplayer_time_sync_reset(mixplayer_time_sync *clock, double t);
void mixplayer_time_sync_set(mixplayer_time_sync *clock, double t, double duration, int which);
int mixplayer_time_sync_need_show(mixplayer_time_sync *clock, double pts, double duration, int which);
