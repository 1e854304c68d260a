#pragma once

// The FFmpeg layer of the media library: opens an input, picks one audio and
// one video stream, reads packets, decodes them and hands out pictures as
// packed YUV 4:2:0 and sound as 16-bit stereo at 44100 Hz.

#include <stdint.h>

struct AVPacket;
struct AVFrame;

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SAVED_CHECK_VALUE = 1242098,
    SAVED_OUT_SAMPLE_RATE = 44100,
    SAVED_OUT_CHANNELS = 2,
    SAVED_MEDIA_VIDEO = 0,
    SAVED_MEDIA_AUDIO = 1,
    SAVED_MEDIA_TABLE_SIZE = 10,
};

enum {
    SAVED_ERR_FFMPEG = -1,
    SAVED_ERR_NOMEM = -2,
    SAVED_ERR_NO_STREAM = -3,
    SAVED_ERR_EOF = -5,
    SAVED_ERR_ARG = -255,
    SAVED_ERR_UNSUPPORTED = -65535,
};

typedef struct saved_packet_record {
    double duration; // seconds
    double pts;      // seconds
    int media_type;  // -1 until read
    uint8_t *data;   // owned copy of the packet bytes
    int size;        // -1 until read
    struct AVPacket *pkt;
    int capacity;    // bytes allocated behind data
} saved_packet_record;

typedef struct saved_frame_record {
    double duration; // seconds
    double pts;      // seconds
    int media_type;  // 0 video, 1 audio, -1 none
    uint8_t *data;   // owned bytes: packed Y, U, V planes, or interleaved S16 samples
    int size;        // bytes, -1 none
    int samples;
    int format;
    int channels;
    int width;
    int height;
    int linesize[8];
    struct AVFrame *frame;
    int capacity;    // bytes allocated behind data
} saved_frame_record;

struct saved_internal;

typedef struct saved_context {
    struct saved_internal *internal;
    int check;
} saved_context;

saved_context *saved_create_context(void);
void saved_free_context(saved_context **ctx);

// option: NULL or "disablehw"; reserved is always 0.
int saved_open(saved_context *ctx, const char *url, const char *option, int reserved);
int saved_read_packet(saved_context *ctx, saved_packet_record *pkt);
int saved_send_packet(saved_context *ctx, saved_packet_record *pkt);
int saved_get_frame(saved_context *ctx, saved_frame_record *frame);
int saved_seek(saved_context *ctx, double seconds);
// Drops what the decoders still hold from before a seek.
int saved_flush_decoders(saved_context *ctx);

int saved_get_duration(saved_context *ctx, double *seconds);
int saved_get_video_params(saved_context *ctx, int *width, int *height, int *pix_fmt);
// Which of the two streams the open input has (0 or 1 each).
int saved_get_streams(saved_context *ctx, int *has_audio, int *has_video);

// Makes every blocking FFmpeg call of every open input of the process return.
void saved_set_abort(void);

saved_packet_record *saved_record_alloc_packet(void);
void saved_record_clear_packet(saved_packet_record *rec);
void saved_record_free_packet(saved_packet_record **rec);
saved_frame_record *saved_record_alloc_frame(void);
void saved_record_free_frame(saved_frame_record **rec);

#ifdef __cplusplus
}
#endif
