#pragma once

// The core context behind a player handle: the open and close sequences, the
// core thread that runs one step per millisecond, status reporting, and the
// step that keeps sound and picture in time.

#include "mediacore/core/mixdecoder.h"
#include "mediacore/core/mixplayer.h"
#include "mediacore/core/mixrender.h"

#include <atomic>
#include <cstdint>

struct SDL_mutex;
struct SDL_Thread;

enum { MIXMIXER_MAX_SOURCES = 100 };

struct mixplayer_mixer_source {
    char *url;
    double start;
    double end;
};

struct mixplayer_mixer {
    mixplayer_mixer_source sources[MIXMIXER_MAX_SOURCES];
    int count;
    int channels;
    int sample_rate;
};

struct mixplayer_core {
    mixplayer_mixer *mixer = nullptr;
    mixplayer_render *renderer = nullptr;
    mixplayer_decoder *decoder = nullptr;
    mixplayer_status_cb status_cb = nullptr;
    void *status_ctx = nullptr;
    char *url = nullptr;
    double duration = 0.0;

    // Written by the host's threads and the core thread; posting is serialised
    // by status_mutex so that callbacks arrive in the order they were decided.
    std::atomic<int> status{MIXPLAYER_STATUS_NONE};
    std::atomic<int> last_posted{MIXPLAYER_STATUS_NONE};
    // Set by pause, cleared by resume; the core thread honours it before and
    // after every step, so a pause that arrives during a step is kept.
    std::atomic<int> pause_requested{0};

    SDL_Thread *thread = nullptr;
    SDL_mutex *run_mutex = nullptr;
    SDL_mutex *open_close_mutex = nullptr;
    SDL_mutex *loop_mutex = nullptr;
    SDL_mutex *status_mutex = nullptr;
    std::atomic<int> running{0};
    // Raised first thing by close; an open in progress gives up its network waits.
    std::atomic<int> closing{0};

    // Owned by the core thread (and by seek, which holds the loop mutex).
    int starting = 1;
    int buffering = 0;
    saved_frame_record *audio_record = nullptr;
    saved_frame_record *video_record = nullptr;
    double audio_pts = -1.0;
    int need_video = 0;
    int audio_consumed = 0;
    std::atomic<int> seek_done{0};
    int step_moved = 0; // the last step moved sound or a picture, or waits for frames
    // Media without sound times its pictures by the wall clock from this base.
    int wall_valid = 0;
    double wall_base_pts = 0.0;
    uint64_t wall_base_ns = 0;

    std::atomic<int> speed{0};
    int out_channels = 0;
    int out_sample_rate = 0;
    int out_sample_format = -1;
    int video_width = 0;
    int video_height = 0;
    int video_format = -1;
    mixplayer_time_sync *clock = nullptr;
};

struct mixplayer_handle {
    mixplayer_core *core;
    int disable_hw;
};

mixplayer_core *mixplayer_core_create(void);
int mixplayer_core_open(mixplayer_core *core, int disable_hw);
int mixplayer_core_step(mixplayer_core *core);
int mixplayer_core_seek(mixplayer_core *core, double seconds);
void mixplayer_core_close(mixplayer_core *core);
void mixplayer_core_set_status(mixplayer_core *core, int status);
void post_status(mixplayer_core *core);

mixplayer_mixer *mixplayer_amixer_alloc(void);
int mixplayer_amixer_add_source(mixplayer_mixer *mixer, const char *url, double start, double end);
int mixplayer_amixer_open(mixplayer_mixer *mixer, int channels, int sample_rate);
void mixplayer_amixer_free(mixplayer_mixer **mixer);
