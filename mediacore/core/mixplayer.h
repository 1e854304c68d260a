#pragma once

// The client's own media player: plays one media URL or local file, hands
// every picture to the host as packed YUV 4:2:0 and plays the sound itself.
// Procedural API over an opaque handle; results are 0 on success and
// negative codes otherwise (-255 missing handle, core or argument; -4095 a
// seek while nothing plays; -7/-8 the audio device or the host's picture
// output failed to open; other values come from the layers below).

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mixplayer_handle mixplayer_handle;

// Called once while the renderer opens, on the thread that runs mixplayer_open.
// A non-zero result refuses the open (status 8).
typedef int (*mixplayer_open_cb)(void *context, int, int, int, int, int height, int width, int);
// Called on the core thread for every picture shown: tag "VIDEO", data of
// 1.5 x pixels bytes (Y, then U and V at quarter size), format 0 (YUV420P),
// seconds = the audio clock.
typedef int (*mixplayer_render_cb)(void *context, const char *tag, unsigned char *data, int pixels,
                                   int format, double seconds);
// Called whenever the posted status changes, on the thread that posts it.
typedef void (*mixplayer_status_cb)(void *context, int status);

enum {
    MIXPLAYER_OK = 0,
    MIXPLAYER_ERR_ARG = -255,
    MIXPLAYER_ERR_STATE = -4095,
};

enum {
    MIXPLAYER_STATUS_NONE = -1,
    MIXPLAYER_STATUS_STOPPED = 0,
    MIXPLAYER_STATUS_END = 1,
    MIXPLAYER_STATUS_OPENING = 2,
    MIXPLAYER_STATUS_PAUSED = 3,
    MIXPLAYER_STATUS_BUFFERING = 4,
    MIXPLAYER_STATUS_PLAYING = 5,
    MIXPLAYER_STATUS_RESUMED = 6,
    MIXPLAYER_STATUS_AUDIO_ERROR = 7,
    MIXPLAYER_STATUS_VIDEO_ERROR = 8,
};

mixplayer_handle *mixplayer_alloc(void);
int mixplayer_set_disable_hw(mixplayer_handle *handle, int disable);
int mixplayer_set_url(mixplayer_handle *handle, const char *url);
void mixplayer_set_open_callback(mixplayer_handle *handle, mixplayer_open_cb cb, void *context);
void mixplayer_set_render_callback(mixplayer_handle *handle, mixplayer_render_cb cb, void *context);
void mixplayer_set_status_callback(mixplayer_handle *handle, mixplayer_status_cb cb, void *context);
int mixplayer_open(mixplayer_handle *handle);
int mixplayer_pause(mixplayer_handle *handle);
int mixplayer_resume(mixplayer_handle *handle);
int mixplayer_seek(mixplayer_handle *handle, double seconds);
int mixplayer_set_volume(mixplayer_handle *handle, double volume);
int mixplayer_set_speed(mixplayer_handle *handle, int percent);
int mixplayer_get_duration(mixplayer_handle *handle, double *seconds);
int mixplayer_stop(mixplayer_handle *handle);
void mixplayer_close(mixplayer_handle *handle);

#ifdef __cplusplus
}
#endif
