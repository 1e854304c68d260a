/*
 * Implements the public player API by checking the handle and forwarding each call to its core
 * (mixplayer_core) and that core's renderer. mixplayer_alloc opens the process log and loads the
 * media libraries before it creates a handle with a fresh core. The URL, hardware-decoding flag
 * and callbacks are stored first, and mixplayer_open then hands the disable_hw flag to the core.
 * Pause and resume change the core's requested state and status while holding the core's status
 * mutex. Volume and speed go to the renderer, and mixplayer_close tears down the core, frees the
 * handle and closes the log.
 */
#include "mediacore/core/mixplayer.h"

#include "mediacore/core/medialibs.h"
#include "mediacore/core/mixcore.h"
#include "mediacore/core/mixlock.h"
#include "mediacore/core/mixlog.h"

#include <SDL2/SDL_mutex.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

mixplayer_handle *mixplayer_alloc(void)
{
    // The log is opened before the libraries are loaded so that a loading failure can still be
    // written to it.
    mixlog_open();
    // The first handle of the process loads FFmpeg and SDL2 (on the caller's
    // thread, which is the player's worker in the client).
    if (!mediacore::loadMediaLibraries()) {
        MIXLOG_E("media libraries missing: %s", mediacore::mediaLibrariesError());
        return nullptr;
    }
    // With nothrow, a failed allocation gives nullptr instead of throwing across the C interface.
    auto *handle = new (std::nothrow) mixplayer_handle;
    if (!handle)
        return nullptr;
    handle->disable_hw = 0;
    // Every later call checks handle->core, so if no core could be created those calls return
    // MIXPLAYER_ERR_ARG.
    handle->core = mixplayer_core_create();
    return handle;
}

int mixplayer_set_disable_hw(mixplayer_handle *handle, int disable)
{
    if (!handle || !handle->core)
        return MIXPLAYER_ERR_ARG;
    handle->disable_hw = disable;
    return 0;
}

int mixplayer_set_url(mixplayer_handle *handle, const char *url)
{
    if (!handle || !handle->core || !url)
        return MIXPLAYER_ERR_ARG;
    // The old URL is freed only after the new copy exists, so a failed strdup leaves the previous
    // URL in place.
    char *copy = strdup(url);
    if (!copy)
        return MIXPLAYER_ERR_ARG;
    std::free(handle->core->url);
    handle->core->url = copy;
    return 0;
}

void mixplayer_set_open_callback(mixplayer_handle *handle, mixplayer_open_cb cb, void *context)
{
    // These callbacks live on the renderer, and mixplayer_render_open uses the host path only when
    // both open_cb and render_cb are set. They must therefore be set before mixplayer_open.
    if (!handle || !handle->core || !handle->core->renderer)
        return;
    handle->core->renderer->open_cb = cb;
    handle->core->renderer->open_ctx = context;
}

void mixplayer_set_render_callback(mixplayer_handle *handle, mixplayer_render_cb cb, void *context)
{
    if (!handle || !handle->core || !handle->core->renderer)
        return;
    handle->core->renderer->render_cb = cb;
    handle->core->renderer->render_ctx = context;
}

void mixplayer_set_status_callback(mixplayer_handle *handle, mixplayer_status_cb cb, void *context)
{
    if (!handle || !handle->core)
        return;
    handle->core->status_cb = cb;
    handle->core->status_ctx = context;
}

int mixplayer_open(mixplayer_handle *handle)
{
    if (!handle || !handle->core)
        return MIXPLAYER_ERR_ARG;
    return mixplayer_core_open(handle->core, handle->disable_hw);
}

int mixplayer_pause(mixplayer_handle *handle)
{
    if (!handle || !handle->core)
        return MIXPLAYER_ERR_ARG;
    mixplayer_core *core = handle->core;
    // The pause flag and the status change happen together under the status mutex, so other
    // holders of that mutex never see one without the other.
    MixLock lock(core->status_mutex);
    core->pause_requested = 1;
    mixplayer_core_set_status(core, MIXPLAYER_STATUS_PAUSED);
    return 0;
}

int mixplayer_resume(mixplayer_handle *handle)
{
    if (!handle || !handle->core)
        return MIXPLAYER_ERR_ARG;
    mixplayer_core *core = handle->core;
    MixLock lock(core->status_mutex);
    core->pause_requested = 0;
    // When the last posted status was PAUSED, RESUMED is set and posted first, then PLAYING is
    // set. Otherwise only PLAYING is set.
    if (core->last_posted.load() == MIXPLAYER_STATUS_PAUSED) {
        mixplayer_core_set_status(core, MIXPLAYER_STATUS_RESUMED);
        post_status(core);
    }
    mixplayer_core_set_status(core, MIXPLAYER_STATUS_PLAYING);
    return 0;
}

int mixplayer_seek(mixplayer_handle *handle, double seconds)
{
    if (!handle || !handle->core)
        return MIXPLAYER_ERR_ARG;
    // Hosts compute targets as "position minus a margin"; before the start
    // means the start.
    if (!(seconds > 0.0))
        seconds = 0.0;
    return mixplayer_core_seek(handle->core, seconds);
}

int mixplayer_set_volume(mixplayer_handle *handle, double volume)
{
    // The volume is refused while the core's status is STOPPED (0) or NONE (-1), that is, before
    // anything has opened.
    if (!handle || !handle->core || !handle->core->renderer || handle->core->status.load() <= 0)
        return MIXPLAYER_ERR_ARG;
    // The negated test also turns NaN into 0. For example, 1.7 becomes 1.0 and -0.2 becomes 0.0.
    if (!(volume >= 0.0))
        volume = 0.0;
    if (volume > 1.0)
        volume = 1.0;
    handle->core->renderer->volume = volume;
    return 0;
}

int mixplayer_set_speed(mixplayer_handle *handle, int percent)
{
    if (!handle || !handle->core || !handle->core->renderer)
        return MIXPLAYER_ERR_ARG;
    mixplayer_core *core = handle->core;
    // Repeating the current speed returns early without touching the renderer.
    if (percent == core->speed.load())
        return 0;
    core->speed = percent;
    return mixplayer_render_set_speed(core->renderer, percent);
}

int mixplayer_get_duration(mixplayer_handle *handle, double *seconds)
{
    if (!handle || !handle->core || !seconds || !handle->core->decoder)
        return MIXPLAYER_ERR_ARG;
    *seconds = handle->core->duration;
    return 0;
}

int mixplayer_stop(mixplayer_handle * /*handle*/)
{
    return MIXPLAYER_ERR_ARG;
}

void mixplayer_close(mixplayer_handle *handle)
{
    MIXLOG_D("in mixplayer close");
    if (handle) {
        mixplayer_core_close(handle->core);
        delete handle;
    }
    MIXLOG_D("out mixplayer close");
    // The log is closed last so that both close messages above still reach the file.
    mixlog_close();
}
