#pragma once

// Records behind the layer context. Only the layer's own sources and the
// library's tests look inside them.

#include "mediacore/saved/savedlayer.h"

#include <atomic>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Owners for FFmpeg objects, so that every early return frees what it made.
struct SavedFormatCloser {
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
struct SavedCodecFreer {
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct SavedFrameFreer {
    void operator()(AVFrame *p) const { av_frame_free(&p); }
};
struct SavedPacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SavedBufferUnref {
    void operator()(AVBufferRef *p) const { av_buffer_unref(&p); }
};
struct SavedSwsFreer {
    void operator()(SwsContext *p) const { sws_freeContext(p); }
};
struct SavedSwrFreer {
    void operator()(SwrContext *p) const { swr_free(&p); }
};
struct SavedDictFreer {
    void operator()(AVDictionary *p) const { av_dict_free(&p); }
};
using SavedFormatPtr = std::unique_ptr<AVFormatContext, SavedFormatCloser>;
using SavedCodecPtr = std::unique_ptr<AVCodecContext, SavedCodecFreer>;
using SavedFramePtr = std::unique_ptr<AVFrame, SavedFrameFreer>;
using SavedPacketPtr = std::unique_ptr<AVPacket, SavedPacketFreer>;
using SavedBufferPtr = std::unique_ptr<AVBufferRef, SavedBufferUnref>;
using SavedSwsPtr = std::unique_ptr<SwsContext, SavedSwsFreer>;
using SavedSwrPtr = std::unique_ptr<SwrContext, SavedSwrFreer>;

enum {
    SAVED_STATE_OPENING = 0,
    SAVED_STATE_OPEN = 2,
    SAVED_STATE_READING = 4,
    SAVED_STATE_READ_OK = 5,
    SAVED_STATE_READ_FAILED = -3,
    SAVED_STATE_OPEN_FAILED = -1,
    SAVED_ABORT_REQUEST = -2,
};

// Rows of the scaler's own output frame start at multiples of this many
// bytes, as its vector code prefers. Only the buffer is padded: the pictures
// handed out keep the video's own width and height.
constexpr int kSavedBufferAlign = 32;
constexpr int kSavedResampleFrameSamples = 20736;

struct saved_format {
    SavedFormatPtr fmt;
    AVStream *audio_stream = nullptr;
    AVStream *video_stream = nullptr;
    int media_type[SAVED_MEDIA_TABLE_SIZE];
    int audio_index = -1;
    int video_index = -1;
    // Written by the reading thread and read by the closing one.
    std::atomic<int> read_state{SAVED_STATE_OPENING};
    // Read by FFmpeg's I/O through the interrupt callback.
    std::atomic<int> abort_request{0};
    // The owner's own stop flag, if it gave one (see saved_watch_stop_flag).
    const std::atomic<int> *owner_stop = nullptr;

    saved_format();
    ~saved_format();
};

struct saved_scaler {
    int out_width = 0, out_height = 0, out_format = AV_PIX_FMT_NONE;
    int in_width = 0, in_height = 0, in_format = AV_PIX_FMT_NONE;
    SavedSwsPtr sws;
    int hw = 0;
};

struct saved_resampler {
    int out_channels = 0, out_format = AV_SAMPLE_FMT_NONE, out_rate = 0;
    uint64_t out_layout = 0;
    int in_channels = 0, in_format = AV_SAMPLE_FMT_NONE, in_rate = 0;
    uint64_t in_layout = 0;
    SavedSwrPtr swr;
};

struct saved_decoder {
    int hw_in_use = 0;
    std::string hw_name;
    SavedBufferPtr hw_device;
    AVPixelFormat hw_pix_fmt = AV_PIX_FMT_NONE;
    SavedCodecPtr audio_ctx;
    SavedCodecPtr video_ctx;      // primary, may decode on the GPU
    SavedCodecPtr video_twin_ctx; // software twin made from the same stream parameters
    AVRational audio_time_base{0, 1};
    AVRational video_time_base{0, 1};
    int use_twin = 0;
    std::unique_ptr<saved_scaler> scaler;
    std::unique_ptr<saved_resampler> resampler;
    SavedFramePtr decoded;
    SavedFramePtr scaled;
    SavedFramePtr resampled;
    SavedFramePtr transferred;
    SavedPacketPtr spare;
    double last_pts = 0.0;
    double next_audio_pts = 0.0;
    double next_video_pts = 0.0;
};

struct saved_codec {
    std::unique_ptr<saved_decoder> decoder;
    int hw_allowed = 1;
    ~saved_codec();
};

struct saved_internal {
    std::unique_ptr<saved_format> format;
    std::unique_ptr<saved_codec> codec;
    int encoder = 0;
    const std::atomic<int> *owner_stop = nullptr;
};

// Makes the context's I/O give up once *flag is non-zero. Unlike the
// process-wide abort, which each open clears, this one belongs to a single
// owner, so a close that lands just before an open starts is not forgotten.
void saved_watch_stop_flag(saved_context *ctx, const std::atomic<int> *flag);

// Opening the input (savedformat.cpp).
int saved_format_open_input(saved_format *fmt, const char *url);
int saved_format_read(saved_format *fmt, AVPacket *pkt);
// Options for opening a URL: the protocols it may use and, for TLS, certificate checks.
int saved_make_input_options(const char *url, AVDictionary **options);
int saved_url_is_local(const char *url);
const char *saved_system_ca_file(void);

// Decoders (savedcodec.cpp).
int saved_decoder_create(saved_decoder *dec, AVStream *audio, AVStream *video, const char *hw_name);
int saved_decoder_send(saved_decoder *dec, int media_type, AVPacket *pkt);
int saved_decoder_receive(saved_decoder *dec, saved_frame_record *rec);
int saved_resample(saved_decoder *dec, AVFrame *in);
// Brings a decoded picture to the output size and format. *picture becomes
// `in` itself when it already is so, else the scaled frame; the caller copies
// it out and then releases the decoder's transferred frame.
int saved_video_scale(saved_decoder *dec, AVFrame *in, const AVFrame **picture);
enum AVPixelFormat saved_hw_pix_fmt(enum AVHWDeviceType type);
