#include "mediacore/core/mixcore.h"

#include "mediacore/core/mixlock.h"
#include "mediacore/core/mixlog.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr Uint32 kSdlSystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr int kFramesBeforePlay = 5;
// SoundTouch holds back about this much sound at other speeds.
constexpr double kSpeedLatencySeconds = 0.084;
// How far the sound handed to the device may run ahead of what is heard.
// Pictures are shown once the handed sound has passed their end by 2048
// samples; keeping the hand-over about one frame plus those 2048 samples
// ahead of the device puts each picture on screen when its sound is heard.
// The ring could hold 186 ms, which would show pictures ~80 ms early.
constexpr double kAudioAheadSeconds = 0.110;
// The core steps every millisecond while sound or pictures move. When a step
// found nothing to do (sound far enough ahead, picture not yet due) nothing
// can change before the audio device takes its next block, so it sleeps until
// just after that; paused or ended it looks again a little later. A wake-up
// costs more than the work it finds.
constexpr Uint32 kBusyStepDelayMs = 1;
constexpr Uint32 kIdleStepDelayMs = 4;
constexpr Uint32 kMaxIdleStepDelayMs = 30;

Uint32 idleDelayMs(mixplayer_core *core)
{
    const int toPull = mixplayer_render_ms_to_next_pull(core->renderer);
    if (toPull < 0 || core->pause_requested.load())
        return kIdleStepDelayMs;
    return std::min<Uint32>(static_cast<Uint32>(toPull) + 1, kMaxIdleStepDelayMs);
}

int failOpen(mixplayer_core *core, const char *message, int result)
{
    MIXLOG_E("%s", message);
    mixplayer_core_set_status(core, MIXPLAYER_STATUS_STOPPED);
    post_status(core);
    return result;
}

int takeVideo(mixplayer_core *core)
{
    if (!core->need_video && core->video_record->size != -1)
        return 0;
    const int ret = mixplayer_decoder_get_video_frame(core->decoder, core->video_record);
    if (ret != 0)
        return ret;
    core->need_video = 0;
    return 0;
}

int mixplayerCoreLogic(void *arg)
{
    auto *core = static_cast<mixplayer_core *>(arg);
    while (core->running.load()) {
        SDL_Delay(core->step_moved ? kBusyStepDelayMs : idleDelayMs(core));
        core->step_moved = 0;
        {
            MixLock status(core->status_mutex);
            if (core->pause_requested.load()) {
                core->wall_valid = 0;
                mixplayer_core_set_status(core, MIXPLAYER_STATUS_PAUSED);
                post_status(core);
                continue;
            }
        }
        MixLock loop(core->loop_mutex);
        const int ret = mixplayer_core_step(core);
        int next;
        if (ret == SAVED_ERR_EOF) {
            next = MIXPLAYER_STATUS_END;
        } else if (ret == -2) {
            next = MIXPLAYER_STATUS_BUFFERING;
            core->buffering = 1;
            core->wall_valid = 0;
        } else if (ret == 0) {
            next = MIXPLAYER_STATUS_PLAYING;
        } else {
            next = MIXPLAYER_STATUS_STOPPED;
        }
        {
            MixLock status(core->status_mutex);
            if (next != MIXPLAYER_STATUS_STOPPED && core->pause_requested.load())
                next = MIXPLAYER_STATUS_PAUSED;
            mixplayer_core_set_status(core, next);
            post_status(core);
        }
        if (next == MIXPLAYER_STATUS_STOPPED)
            break;
    }
    return 0;
}

} // namespace

mixplayer_mixer *mixplayer_amixer_alloc(void)
{
    return static_cast<mixplayer_mixer *>(std::calloc(1, sizeof(mixplayer_mixer)));
}

int mixplayer_amixer_add_source(mixplayer_mixer *mixer, const char *url, double start, double end)
{
    if (!mixer || !url)
        return -255;
    if (mixer->count >= MIXMIXER_MAX_SOURCES)
        return -2;
    mixplayer_mixer_source &src = mixer->sources[mixer->count];
    src.url = strdup(url);
    if (!src.url)
        return -2;
    src.start = start;
    src.end = end;
    ++mixer->count;
    return 0;
}

int mixplayer_amixer_open(mixplayer_mixer *mixer, int channels, int sample_rate)
{
    if (!mixer)
        return -255;
    mixer->channels = channels;
    mixer->sample_rate = sample_rate;
    return 0;
}

void mixplayer_amixer_free(mixplayer_mixer **mixer)
{
    if (!mixer || !*mixer)
        return;
    for (int i = 0; i < (*mixer)->count; ++i)
        std::free((*mixer)->sources[i].url);
    std::free(*mixer);
    *mixer = nullptr;
}

void mixplayer_core_set_status(mixplayer_core *core, int status)
{
    // Stopped is the core's last word: its thread has ended or never began, so a
    // later pause, resume, seek or the tail of an open must not make a failed
    // player look alive again. Checked and set under the lock the posting takes,
    // so a failure on the core thread cannot slip between the two.
    MixLock lock(core->status_mutex);
    if (core->status.load() == MIXPLAYER_STATUS_STOPPED)
        return;
    core->status = status;
}

void post_status(mixplayer_core *core)
{
    MixLock status(core->status_mutex);
    const int current = core->status.load();
    if (current != core->last_posted.load()) {
        MIXLOG_D("status change %d", current);
        mixplayer_render_notify_status(core->renderer, current);
        if (core->status_cb)
            core->status_cb(core->status_ctx, current);
    }
    core->last_posted = current;
}

mixplayer_core *mixplayer_core_create(void)
{
    if (SDL_InitSubSystem(kSdlSystems) != 0)
        return nullptr;
    auto *core = new (std::nothrow) mixplayer_core;
    if (!core) {
        SDL_QuitSubSystem(kSdlSystems);
        return nullptr;
    }
    core->renderer = mixplayer_render_alloc();
    core->open_close_mutex = SDL_CreateMutex();
    core->loop_mutex = SDL_CreateMutex();
    core->status_mutex = SDL_CreateMutex();
    core->audio_record = saved_record_alloc_frame();
    core->video_record = saved_record_alloc_frame();
    if (!core->renderer || !core->open_close_mutex || !core->loop_mutex || !core->status_mutex
        || !core->audio_record || !core->video_record) {
        mixplayer_core_close(core);
        return nullptr;
    }
    core->audio_record->size = 0;
    core->audio_record->media_type = SAVED_MEDIA_AUDIO;
    core->video_record->media_type = SAVED_MEDIA_VIDEO;
    return core;
}

int mixplayer_core_open(mixplayer_core *core, int disable_hw)
{
    if (!core)
        return -255;
    MixLock openClose(core->open_close_mutex);
    if (core->decoder)
        return MIXPLAYER_ERR_STATE; // a handle is opened once
    MIXLOG_D("try open :%s", core->url ? core->url : "");

    if (core->out_sample_format < 0 || core->out_channels <= 0 || core->out_sample_rate <= 0) {
        core->out_sample_format = 1; // S16
        core->out_channels = SAVED_OUT_CHANNELS;
        core->out_sample_rate = SAVED_OUT_SAMPLE_RATE;
    }

    {
        // Set directly, past the stopped guard: only an open that failed before
        // it had a decoder gets here again, and it starts over.
        MixLock status(core->status_mutex);
        core->status = MIXPLAYER_STATUS_OPENING;
    }
    post_status(core);
    core->decoder = mixplayer_decoder_alloc();
    mixplayer_core_set_status(core, MIXPLAYER_STATUS_BUFFERING);
    post_status(core);
    if (!core->decoder)
        return failOpen(core, "mixplayer decoder open error", -255);
    if (disable_hw)
        core->decoder->hw_allowed = 0;
    core->decoder->stop_flag = &core->closing;

    int ret = mixplayer_decoder_open(core->decoder, core->url);
    if (ret < 0)
        return failOpen(core, "mixplayer decoder open error", ret);

    ret = mixplayer_decoder_get_video_params(core->decoder, &core->video_width, &core->video_height,
                                             &core->video_format);
    if (ret < 0)
        return failOpen(core, "decoder open error", ret);
    mixplayer_decoder_get_duration(core->decoder, &core->duration);

    if (!core->mixer)
        core->mixer = mixplayer_amixer_alloc();
    ret = core->mixer ? mixplayer_amixer_add_source(core->mixer, core->url ? core->url : "", 0.0, -1.0) : -255;
    if (ret == 0)
        ret = mixplayer_amixer_open(core->mixer, core->out_channels, core->out_sample_rate);
    if (ret != 0)
        return failOpen(core, "mixpalyer amixer open error", ret);

    mixplayer_render_set_audio(core->renderer, core->out_channels, core->out_sample_rate,
                               core->out_sample_format + 1);
    mixplayer_render_set_video(core->renderer, core->video_width, core->video_height);
    ret = mixplayer_render_open(core->renderer);
    if (ret < 0) {
        MIXLOG_E("mixplayer render open error");
        mixplayer_core_set_status(core, -ret);
        post_status(core);
        return ret;
    }

    core->clock = mixplayer_time_sync_alloc();
    core->run_mutex = SDL_CreateMutex();
    if (!core->clock || !core->run_mutex)
        return failOpen(core, "mixplayer decoder open error", -255);
    {
        // The flag goes up before the thread exists, so a close can always
        // take it down again and the thread can never raise it afterwards.
        MixLock run(core->run_mutex);
        core->running = 1;
    }
    core->thread = SDL_CreateThread(mixplayerCoreLogic, "CORE THREAD LOGIC", core);
    if (!core->thread) {
        core->running = 0;
        return failOpen(core, "mixplayer decoder open error", -255);
    }
    // The status is buffering since the decoder was made; from here on only the
    // core thread moves it, which may already have played or failed.
    return 0;
}

int mixplayer_core_step(mixplayer_core *core)
{
    if (!core || !core->renderer || !core->mixer || !core->decoder)
        return -255;
    mixplayer_decoder *dec = core->decoder;
    mixplayer_render *r = core->renderer;

    if (core->starting || core->buffering) {
        // Frames arrive quickly once decoding runs: keep looking every millisecond.
        core->step_moved = 1;
        const bool audioReady = !dec->has_audio || mixplayer_queue_count(dec->audio_frames) >= kFramesBeforePlay;
        const bool videoReady = !dec->has_video || mixplayer_queue_count(dec->video_frames) >= kFramesBeforePlay;
        // A decoder that stopped on an error will never deliver the frames waited for.
        if ((!audioReady && dec->audio_failed.load()) || (!videoReady && dec->video_failed.load()))
            return -1;
        // Near the end fewer than five frames may be left; play them out.
        if (!(audioReady && videoReady) && !mixplayer_decoder_input_drained(dec))
            return -2;
    }
    core->buffering = 0;
    double t = core->audio_record->pts;
    if (core->speed.load() != 0)
        t -= kSpeedLatencySeconds;

    if (dec->has_audio && core->starting && core->audio_record->size == 0) {
        const int ret = mixplayer_decoder_get_audio_frame(dec, core->audio_record);
        if (ret != 0)
            return ret;
        t = core->audio_pts;
        core->audio_pts = 0.0;
        core->audio_consumed = 0;
    }

    if (core->seek_done.load()) {
        core->seek_done = 0;
        const double at = dec->has_audio ? mixplayer_queue_slot_pts(dec->audio_frames, 1) : dec->seek_position;
        mixplayer_time_sync_reset(core->clock, at);
        core->need_video = 1;
        core->audio_consumed = 1;
        core->wall_valid = 0;
        // The held frame is from before the seek; the clock restarts here.
        t = at;
    }

    if (dec->has_audio) {
        saved_frame_record *audio = core->audio_record;
        if (core->audio_consumed) {
            const int ret = mixplayer_decoder_get_audio_frame(dec, audio);
            if (ret != 0)
                return ret;
            core->audio_pts = audio->pts;
            core->audio_consumed = 0;
        } else {
            core->starting = 0;
        }
        const int aheadLimit = static_cast<int>(kAudioAheadSeconds * r->sample_rate) * r->channels
                               * r->bytes_per_sample;
        if (audio->size >= 0 && mixplayer_render_buffered(r) + audio->size <= std::max(aheadLimit, audio->size)) {
            r->next_end_pts = audio->pts + audio->duration;
            const int ret = mixplayer_render_write_audio(r, audio->size, audio->data);
            if (ret == 0) {
                core->audio_consumed = 1;
                core->step_moved = 1;
                mixplayer_time_sync_set(core->clock, t, 0.0, 1);
            } else if (ret != -2) {
                return ret;
            }
        }
    } else {
        core->starting = 0;
        const int ret = takeVideo(core);
        if (ret != 0)
            return ret;
        const uint64_t now = mixNowNs();
        if (!core->wall_valid) {
            core->wall_base_pts = core->video_record->pts;
            core->wall_base_ns = now;
            core->wall_valid = 1;
        }
        t = core->wall_base_pts + static_cast<double>(now - core->wall_base_ns) / 1e9;
        mixplayer_time_sync_set(core->clock, t, 0.0, 1);
    }

    if (!dec->has_video)
        return 0;
    const int ret = takeVideo(core);
    if (ret != 0) {
        mixplayer_time_sync_set(core->clock, t, 0.0, 0);
        return ret;
    }
    saved_frame_record *video = core->video_record;
    switch (mixplayer_time_sync_need_show(core->clock, video->pts, video->duration, 0)) {
    case 1:
        mixplayer_time_sync_set(core->clock, t, 0.0, 0);
        // The pixel count of the picture; its bytes follow from the size, the
        // chroma planes of an odd width or height rounding up.
        mixplayer_render_video(r, video->width * video->height, video->format, video->data, t);
        core->need_video = 1;
        core->step_moved = 1;
        return 0;
    case 2:
        core->need_video = 1;
        core->step_moved = 1;
        return 0;
    default:
        mixplayer_time_sync_set(core->clock, t, 0.0, 0);
        return 0;
    }
}

int mixplayer_core_seek(mixplayer_core *core, double seconds)
{
    if (!core)
        return -255;
    if (!core->running.load())
        return MIXPLAYER_ERR_STATE;
    MIXLOG_D("try to seek %f", seconds);
    MixLock openClose(core->open_close_mutex);
    // A close that got in first has stopped the core; the decoder is going away.
    if (!core->running.load())
        return MIXPLAYER_ERR_STATE;
    MixLock loop(core->loop_mutex);
    // A core that stopped on a failure has no thread left to play from the target.
    if (core->status.load() == MIXPLAYER_STATUS_STOPPED)
        return MIXPLAYER_ERR_STATE;
    const int ret = mixplayer_decoder_seek(core->decoder, seconds);
    if (ret >= 0) {
        core->seek_done = 1;
        // Wait for five fresh frames again, and drop the sound from before the seek.
        core->buffering = 1;
        mixplayer_render_clear_audio(core->renderer);
        mixplayer_core_set_status(core, MIXPLAYER_STATUS_BUFFERING);
        post_status(core);
    }
    return ret;
}

void mixplayer_core_close(mixplayer_core *core)
{
    if (!core)
        return;
    MIXLOG_D("in Core close");
    core->closing = 1;
    saved_set_abort();
    SDL_Delay(100);
    // An open or a seek in progress finishes first; later seeks find the core stopped.
    if (core->open_close_mutex) {
        MixLock openClose(core->open_close_mutex);
        if (core->run_mutex) {
            MixLock run(core->run_mutex);
            core->running = 0;
        }
    }
    if (core->thread) {
        SDL_WaitThread(core->thread, nullptr);
        core->thread = nullptr;
    }
    mixplayer_decoder_close(&core->decoder);
    saved_record_free_frame(&core->audio_record);
    saved_record_free_frame(&core->video_record);
    mixplayer_amixer_free(&core->mixer);
    mixplayer_render_close(&core->renderer);
    std::free(core->url);
    mixplayer_time_sync_free(&core->clock);
    for (SDL_mutex *m : {core->run_mutex, core->open_close_mutex, core->loop_mutex, core->status_mutex}) {
        if (m)
            SDL_DestroyMutex(m);
    }
    delete core;
    // Reference-counted, so another handle's audio keeps running.
    SDL_QuitSubSystem(kSdlSystems);
    MIXLOG_D("CLOSE Core Done");
}
