/*
 * Turns demuxed packets into frame records. Creating the decoder builds codec contexts per stream.
 * Each send passes a packet on, and each receive yields either a packed 4:2:0 picture at the
 * video's own size or interleaved 16-bit audio at the fixed output rate and channel count. Video
 * first tries a hardware device. When a send fails on it, a software twin context opened from the
 * same parameters takes over for the rest of the stream. The scaler and resampler are made at
 * create time and rebuilt whenever a frame's size, format, rate or channel count differs. Time
 * stamps become seconds.
 */
#include "mediacore/saved/savedinternal.h"

#include "mediacore/core/mixlog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

// The Windows build asked for DXVA2; VAAPI is its Linux counterpart.
constexpr const char *kRequestedHwName = "vaapi";

// FFmpeg's format callback. It finds the decoder through the opaque pointer that hwSetup sets and
// picks the device's pixel format from the offered list. It returns none when that format is
// absent.
enum AVPixelFormat hwGetFormat(AVCodecContext *ctx, const enum AVPixelFormat *formats)
{
    const auto *dec = static_cast<const saved_decoder *>(ctx->opaque);
    for (const enum AVPixelFormat *p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        if (dec && *p == dec->hw_pix_fmt)
            return *p;
    }
    return AV_PIX_FMT_NONE;
}

// Undoes a partial hardware setup so the primary context decodes in software. It drops both device
// references and clears the hardware pixel format. It also copies back the twin's get_format,
// which is FFmpeg's default because the twin never has one set.
void hwGiveUp(saved_decoder *dec)
{
    MIXLOG_W("init hw decoder error");
    dec->hw_device.reset();
    if (dec->video_ctx)
        av_buffer_unref(&dec->video_ctx->hw_device_ctx);
    dec->hw_in_use = 0;
    dec->hw_pix_fmt = AV_PIX_FMT_NONE;
    dec->video_ctx->pix_fmt = static_cast<AVPixelFormat>(0);
    dec->video_ctx->get_format = dec->video_twin_ctx->get_format;
}

// Resolves the requested device type, then sets the pixel format and format callback on the
// primary context and attaches a new device. All of this happens before the codec is opened. Any
// failed step calls hwGiveUp, so the decoder is left either fully on hardware or fully in
// software.
void hwSetup(saved_decoder *dec)
{
    dec->hw_name = kRequestedHwName;
    const AVHWDeviceType requested = av_hwdevice_find_type_by_name(kRequestedHwName);
    if (requested == AV_HWDEVICE_TYPE_NONE) {
        MIXLOG_W("can not find hwdevice by name :%s", kRequestedHwName);
        hwGiveUp(dec);
        return;
    }
    AVHWDeviceType first = AV_HWDEVICE_TYPE_NONE;
    AVHWDeviceType chosen = AV_HWDEVICE_TYPE_NONE;
    for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE);
         t != AV_HWDEVICE_TYPE_NONE; t = av_hwdevice_iterate_types(t)) {
        if (first == AV_HWDEVICE_TYPE_NONE)
            first = t;
        if (t == requested)
            chosen = t;
    }
    // When the requested type is not among the listed ones, the first listed type is used instead.
    if (chosen == AV_HWDEVICE_TYPE_NONE)
        chosen = first;
    if (chosen == AV_HWDEVICE_TYPE_NONE) {
        hwGiveUp(dec);
        return;
    }
    // From here hw_name reports the type actually chosen, which may differ from the requested
    // name.
    dec->hw_name = av_hwdevice_get_type_name(chosen);
    dec->hw_pix_fmt = saved_hw_pix_fmt(chosen);
    if (dec->hw_pix_fmt == AV_PIX_FMT_NONE) {
        MIXLOG_W("can not find hw fmt by hwname :%s", kRequestedHwName);
        hwGiveUp(dec);
        return;
    }
    dec->video_ctx->pix_fmt = dec->hw_pix_fmt;
    dec->video_ctx->opaque = dec;
    dec->video_ctx->get_format = hwGetFormat;

    AVBufferRef *device = nullptr;
    if (av_hwdevice_ctx_create(&device, chosen, nullptr, nullptr, 0) < 0) {
        MIXLOG_W("create hw device error");
        hwGiveUp(dec);
        return;
    }
    // hw_device keeps one reference and the codec context gets its own, so each is released
    // separately.
    dec->hw_device.reset(device);
    dec->video_ctx->hw_device_ctx = av_buffer_ref(device);
    if (!dec->video_ctx->hw_device_ctx) {
        hwGiveUp(dec);
        return;
    }
    dec->hw_in_use = 1;
    MIXLOG_D("init hw decoder done");
    MIXLOG_D("use hwaccel :%s", dec->hw_name.c_str());
}

// Gives the scaled frame buffers for the output picture, rows padded to
// kSavedBufferAlign bytes.
int allocScaledFrame(saved_decoder *dec)
{
    const saved_scaler *s = dec->scaler.get();
    AVFrame *out = dec->scaled.get();
    // Releases any previous buffers before the new size and format are set.
    av_frame_unref(out);
    out->width = s->out_width;
    out->height = s->out_height;
    out->format = s->out_format;
    // A zero or negative size returns SAVED_ERR_ARG without allocating.
    if (s->out_width <= 0 || s->out_height <= 0)
        return SAVED_ERR_ARG;
    return av_frame_get_buffer(out, kSavedBufferAlign);
}

// Builds the scaler from the opened video context, with output at the video's own size in YUV420P.
// With hardware in use, the input is set up as NV12.
int scalerSetup(saved_decoder *dec)
{
    dec->scaler.reset(new (std::nothrow) saved_scaler);
    if (!dec->scaler) {
        MIXLOG_E("no MEM");
        return SAVED_ERR_NOMEM;
    }
    saved_scaler *s = dec->scaler.get();
    AVCodecContext *ctx = dec->video_ctx.get();
    s->hw = dec->hw_in_use;
    s->in_width = ctx->width;
    s->in_height = ctx->height;
    s->in_format = dec->hw_in_use ? AV_PIX_FMT_NV12 : ctx->pix_fmt;
    // The pictures keep the video's own size: any rounding would stretch them.
    s->out_width = ctx->width;
    s->out_height = ctx->height;
    s->out_format = AV_PIX_FMT_YUV420P;

    // An unknown size or format leaves sws empty, so this returns SAVED_ERR_FFMPEG. Create ignores
    // that, and saved_video_scale builds the context from the first frame.
    if (s->in_width > 0 && s->in_height > 0 && s->in_format != AV_PIX_FMT_NONE) {
        s->sws.reset(sws_getContext(s->in_width, s->in_height,
                                    static_cast<AVPixelFormat>(s->in_format), s->out_width,
                                    s->out_height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                    nullptr, nullptr));
    }
    if (!s->sws) {
        MIXLOG_E("sws_getContext error  ctx->sws is NULL");
        return SAVED_ERR_FFMPEG;
    }
    return allocScaledFrame(dec);
}

// Gives the output audio frame room for `samples` interleaved S16 samples per channel at the fixed
// output layout and rate. Alignment 0 lets FFmpeg choose.
int allocResampledFrame(AVFrame *out, int samples)
{
    av_frame_unref(out);
    av_channel_layout_default(&out->ch_layout, SAVED_OUT_CHANNELS);
    out->format = AV_SAMPLE_FMT_S16;
    out->sample_rate = SAVED_OUT_SAMPLE_RATE;
    out->nb_samples = samples;
    return av_frame_get_buffer(out, 0);
}

// Replaces the resampler's SwrContext from its stored rates, formats and channel counts, using the
// default layout for each count. On any failure swr ends up empty, which makes saved_resample try
// again on the next frame.
int rebuildSwr(saved_resampler *r)
{
    AVChannelLayout outLayout, inLayout;
    av_channel_layout_default(&outLayout, r->out_channels);
    av_channel_layout_default(&inLayout, r->in_channels);
    SwrContext *raw = nullptr;
    int ret = swr_alloc_set_opts2(&raw, &outLayout, static_cast<AVSampleFormat>(r->out_format),
                                  r->out_rate, &inLayout, static_cast<AVSampleFormat>(r->in_format),
                                  r->in_rate, 0, nullptr);
    // Reset even when allocation failed, so the old context is always freed.
    r->swr.reset(raw);
    // Layout masks are kept only for native-order layouts; others record 0.
    r->out_layout = outLayout.order == AV_CHANNEL_ORDER_NATIVE ? outLayout.u.mask : 0;
    r->in_layout = inLayout.order == AV_CHANNEL_ORDER_NATIVE ? inLayout.u.mask : 0;
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (ret < 0)
        return ret;
    ret = swr_init(r->swr.get());
    if (ret < 0)
        r->swr.reset();
    return ret;
}

int resamplerSetup(saved_decoder *dec)
{
    dec->resampler.reset(new (std::nothrow) saved_resampler);
    if (!dec->resampler) {
        MIXLOG_E("NO MEM for amlloc saved audio resample ctx");
        return SAVED_ERR_NOMEM;
    }
    saved_resampler *r = dec->resampler.get();
    AVCodecContext *ctx = dec->audio_ctx.get();
    r->out_channels = SAVED_OUT_CHANNELS;
    r->out_format = AV_SAMPLE_FMT_S16;
    r->out_rate = SAVED_OUT_SAMPLE_RATE;
    r->in_channels = ctx->ch_layout.nb_channels;
    r->in_format = ctx->sample_fmt;
    r->in_rate = ctx->sample_rate;
    int ret = 0;
    // With no known channels, rate or format, swr stays empty and is built from the first decoded
    // frame.
    if (r->in_channels > 0 && r->in_rate > 0 && r->in_format != AV_SAMPLE_FMT_NONE)
        ret = rebuildSwr(r);
    const int alloc = allocResampledFrame(dec->resampled.get(), kSavedResampleFrameSamples);
    // A resampler error takes precedence; otherwise the frame allocation's result is returned.
    return ret < 0 ? ret : alloc;
}

double toSeconds(int64_t value, AVRational tb)
{
    // For example, 90000 ticks in a 1/90000 time base give 1.0 second.
    return static_cast<double>(value) * av_q2d(tb);
}

// Seconds of a decoded frame; a frame without any time stamp follows the one before it.
double frameSeconds(const AVFrame *frame, AVRational tb, double *nextExpected)
{
    // pts is preferred and best_effort_timestamp is the fallback. A frame at 2.0 s lasting 0.04 s
    // sets the next expected time to 2.04, which an unstamped following frame then takes.
    int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    const double seconds = ts != AV_NOPTS_VALUE ? toSeconds(ts, tb) : *nextExpected;
    *nextExpected = seconds + toSeconds(frame->pkt_duration, tb);
    return seconds;
}

int ensureCapacity(saved_frame_record *rec, int size, bool zeroFill)
{
    // An existing buffer that is large enough is kept. Otherwise exactly `size` new bytes replace
    // it, and the old contents are not preserved.
    if (rec->capacity >= size && rec->data)
        return 0;
    av_freep(&rec->data);
    rec->data = static_cast<uint8_t *>(zeroFill ? av_mallocz(size) : av_malloc(size));
    // On failure data is null and capacity is 0, so the next call allocates again.
    rec->capacity = rec->data ? size : 0;
    return rec->data ? 0 : SAVED_ERR_NOMEM;
}

// Bytes of a packed 4:2:0 picture; the chroma planes of an odd width or
// height round up, as FFmpeg's own planes do.
int packedPictureSize(int width, int height, int *chromaWidth, int *chromaHeight)
{
    *chromaWidth = (width + 1) / 2;
    *chromaHeight = (height + 1) / 2;
    // For example, 1921 × 1081 gives chroma planes of 961 × 541 and 1921·1081 + 2·961·541 =
    // 3116403 bytes.
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t size = static_cast<int64_t>(width) * height
                         + 2 * static_cast<int64_t>(*chromaWidth) * *chromaHeight;
    // A size beyond int range returns 0, the same as a bad size, which callers treat as an error.
    return size > std::numeric_limits<int>::max() ? 0 : static_cast<int>(size);
}

} // namespace

// Maps a device type to the pixel format its decoded frames carry. Unlisted types give none, which
// makes hwSetup give up.
enum AVPixelFormat saved_hw_pix_fmt(enum AVHWDeviceType type)
{
    switch (type) {
    case AV_HWDEVICE_TYPE_CUDA: return AV_PIX_FMT_CUDA;
    case AV_HWDEVICE_TYPE_VAAPI: return AV_PIX_FMT_VAAPI;
    case AV_HWDEVICE_TYPE_DXVA2: return AV_PIX_FMT_DXVA2_VLD;
    case AV_HWDEVICE_TYPE_VIDEOTOOLBOX: return AV_PIX_FMT_VIDEOTOOLBOX;
    case AV_HWDEVICE_TYPE_D3D11VA: return AV_PIX_FMT_D3D11;
    default: return AV_PIX_FMT_NONE;
    }
}

saved_codec::~saved_codec()
{
    decoder.reset();
    MIXLOG_D("saved codec close");
}

// Allocates the work frames and packet, then builds contexts for whichever streams are given. A
// missing decoder or a failed parameter copy returns at once, with what was made still owned by
// dec. Open failures only log, and the function returns 0.
int saved_decoder_create(saved_decoder *dec, AVStream *audio, AVStream *video, const char *hw_name)
{
    dec->use_twin = 0;
    dec->decoded.reset(av_frame_alloc());
    dec->scaled.reset(av_frame_alloc());
    dec->resampled.reset(av_frame_alloc());
    dec->transferred.reset(av_frame_alloc());
    dec->spare.reset(av_packet_alloc());
    if (!dec->decoded || !dec->scaled || !dec->resampled || !dec->transferred || !dec->spare) {
        MIXLOG_E("no mem");
        return SAVED_ERR_NOMEM;
    }

    const AVCodec *audioCodec = nullptr;
    const AVCodec *videoCodec = nullptr;
    if (audio) {
        dec->audio_ctx.reset(avcodec_alloc_context3(nullptr));
        if (!dec->audio_ctx || avcodec_parameters_to_context(dec->audio_ctx.get(), audio->codecpar) < 0) {
            MIXLOG_E("can't parse par to context");
            return SAVED_ERR_FFMPEG;
        }
        audioCodec = avcodec_find_decoder(audio->codecpar->codec_id);
        if (!audioCodec) {
            MIXLOG_E("can't find decoder for audio ");
            return SAVED_ERR_FFMPEG;
        }
        MIXLOG_D("find audio default decoder: %s", audioCodec->name);
        dec->audio_time_base = audio->time_base;
        dec->audio_ctx->pkt_timebase = audio->time_base;
    }
    if (video) {
        dec->video_ctx.reset(avcodec_alloc_context3(nullptr));
        // The twin gets the same stream parameters so it can decode the same packets if the
        // primary is abandoned.
        dec->video_twin_ctx.reset(avcodec_alloc_context3(nullptr));
        if (!dec->video_ctx || !dec->video_twin_ctx
            || avcodec_parameters_to_context(dec->video_ctx.get(), video->codecpar) < 0
            || avcodec_parameters_to_context(dec->video_twin_ctx.get(), video->codecpar) < 0) {
            MIXLOG_E("can't parse par to context");
            return SAVED_ERR_FFMPEG;
        }
        videoCodec = avcodec_find_decoder(video->codecpar->codec_id);
        if (!videoCodec) {
            MIXLOG_E("can't find decoder for video");
            return SAVED_ERR_FFMPEG;
        }
        MIXLOG_D("find video default decoder: %s", videoCodec->name);
        dec->video_time_base = video->time_base;
        dec->video_ctx->pkt_timebase = video->time_base;
        dec->video_twin_ctx->pkt_timebase = video->time_base;
        dec->hw_in_use = hw_name == nullptr ? 1 : 0;
        if (dec->hw_in_use)
            hwSetup(dec);
    }

    if (dec->audio_ctx && avcodec_open2(dec->audio_ctx.get(), audioCodec, nullptr) < 0)
        MIXLOG_E("audio codec open error");
    if (dec->video_ctx) {
        if (avcodec_open2(dec->video_ctx.get(), videoCodec, nullptr) < 0)
            MIXLOG_E("video codec open error");
        // The twin is opened without a device or format callback, so it always decodes in
        // software.
        if (avcodec_open2(dec->video_twin_ctx.get(), videoCodec, nullptr) < 0)
            MIXLOG_E("video codec open error");
        MIXLOG_D("use codec :%s", videoCodec->name);
    }

    // A failed scaler or resampler is rebuilt from the first decoded frame.
    if (dec->video_ctx)
        scalerSetup(dec);
    if (dec->audio_ctx)
        resamplerSetup(dec);
    return 0;
}

// Routes a packet to the audio context or to the video context currently in use. It returns
// FFmpeg's send result unchanged.
int saved_decoder_send(saved_decoder *dec, int media_type, AVPacket *pkt)
{
    if (media_type == SAVED_MEDIA_AUDIO) {
        if (!dec->audio_ctx) {
            MIXLOG_E("no actx");
            return SAVED_ERR_ARG;
        }
        return avcodec_send_packet(dec->audio_ctx.get(), pkt);
    }
    if (media_type != SAVED_MEDIA_VIDEO)
        return SAVED_ERR_UNSUPPORTED;
    if (!dec->video_ctx) {
        MIXLOG_E("no actx");
        return SAVED_ERR_ARG;
    }
    AVCodecContext *target = dec->use_twin ? dec->video_twin_ctx.get() : dec->video_ctx.get();
    int ret = avcodec_send_packet(target, pkt);
    // Once the switch happens it is permanent. Clearing scaler->hw stops later frames being
    // treated as device frames.
    if (ret != 0 && dec->hw_in_use) {
        // The GPU path refused: the software twin decodes the rest of the media.
        dec->hw_in_use = 0;
        if (dec->scaler)
            dec->scaler->hw = 0;
        ret = avcodec_send_packet(dec->video_twin_ctx.get(), pkt);
        // saved_decoder_receive also reads from the twin from now on.
        dec->use_twin = 1;
    }
    return ret;
}

int saved_video_scale(saved_decoder *dec, AVFrame *in, const AVFrame **picture)
{
    saved_scaler *s = dec->scaler.get();
    AVFrame *out = dec->scaled.get();
    if (!s || !picture)
        return SAVED_ERR_ARG;
    *picture = nullptr;

    AVFrame *source = in;
    // Only frames in the device's format need downloading to system memory; other frames go
    // straight on.
    if (s->hw && in->format == dec->hw_pix_fmt) {
        AVFrame *down = dec->transferred.get();
        av_frame_unref(down);
        const int ret = av_hwframe_transfer_data(down, in, 0);
        if (ret < 0) {
            MIXLOG_E("hw transfer data error");
            return ret;
        }
        source = down;
    }
    const int sourceFormat = source->format;
    // Most lesson videos already are 4:2:0 at the output size: then the
    // picture is copied out as it is, without the scaler.
    if (sourceFormat == AV_PIX_FMT_YUV420P && source->width == s->out_width
        && source->height == s->out_height) {
        *picture = source;
        return 0;
    }
    // The scaled frame may have no buffers if an earlier allocation failed, so it is allocated
    // here on demand.
    if (!out->data[0] || !out->data[1] || !out->data[2]) {
        const int ret = allocScaledFrame(dec);
        if (ret < 0)
            return ret;
    }
    // With hardware only size changes count, since in_format was set up as NV12; in software a
    // format change also rebuilds.
    const bool changed = s->hw ? (s->in_width != source->width || s->in_height != source->height)
                               : (s->in_format != sourceFormat || s->in_width != source->width
                                  || s->in_height != source->height);
    if (changed || !s->sws) {
        s->in_width = source->width;
        s->in_height = source->height;
        // Pictures downloaded from the GPU arrive as NV12 (or a deeper twin of it).
        s->in_format = sourceFormat;
        s->sws.reset(sws_getContext(s->in_width, s->in_height,
                                    static_cast<AVPixelFormat>(s->in_format), s->out_width,
                                    s->out_height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                    nullptr, nullptr));
        if (!s->sws) {
            MIXLOG_E("sws_getContext error  ctx->sws is NULL");
            return SAVED_ERR_FFMPEG;
        }
    }
    // Writes into the scaled frame's padded rows; saved_decoder_receive drops the padding when it
    // packs the planes.
    const int ret = sws_scale(s->sws.get(), source->data, source->linesize, 0, source->height,
                              out->data, out->linesize);
    if (ret < 0) {
        MIXLOG_E("sws scale error");
        return SAVED_ERR_FFMPEG;
    }
    *picture = out;
    return 0;
}

// Converts one decoded audio frame into the resampled frame as interleaved S16 at the output rate.
// It returns the samples per channel written.
int saved_resample(saved_decoder *dec, AVFrame *in)
{
    saved_resampler *r = dec->resampler.get();
    AVFrame *out = dec->resampled.get();
    if (!r)
        return SAVED_ERR_ARG;
    const int channels = in->ch_layout.nb_channels;
    // Any change in rate, format or channel count, or a missing context, rebuilds swr from this
    // frame.
    if (in->sample_rate != r->in_rate || in->format != r->in_format || channels != r->in_channels
        || !r->swr) {
        r->in_rate = in->sample_rate;
        r->in_format = in->format;
        r->in_channels = channels;
        const int ret = rebuildSwr(r);
        if (ret < 0) {
            MIXLOG_W("reopen audio resample  error");
            return ret;
        }
    }
    // Long input frames (large FLAC blocks, low input rates) need more room
    // than the default output frame has: grow it instead of writing past it.
    const int wanted = static_cast<int>(av_rescale_rnd(in->nb_samples, SAVED_OUT_SAMPLE_RATE,
                                                       in->sample_rate, AV_ROUND_UP))
                       + 256;
    // swr_get_out_samples also counts samples still buffered inside swr. If the output rate were
    // twice the input, 1024 input samples would want 2048 + 256 = 2304.
    const int needed = std::max(wanted, swr_get_out_samples(r->swr.get(), in->nb_samples));
    // The frame only grows, so one long frame keeps the larger buffer for later ones.
    if (needed > out->nb_samples || !out->data[0]) {
        const int ret = allocResampledFrame(out, needed);
        if (ret < 0)
            return ret;
    }
    const int converted = swr_convert(r->swr.get(), out->data, out->nb_samples,
                                      const_cast<const uint8_t **>(in->extended_data),
                                      in->nb_samples);
    if (converted < 0)
        return converted;
    out->linesize[0] = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16) * converted * SAVED_OUT_CHANNELS;
    return converted;
}

// Takes one frame from the context that the record's media type selects and fills the record.
// Video is scaled and packed into rec->data with strides equal to the width; audio is resampled
// and copied. A nonzero result from avcodec_receive_frame, such as EAGAIN or EOF, passes through
// unchanged. After a successful receive, every path unreferences the decoded frame.
int saved_decoder_receive(saved_decoder *dec, saved_frame_record *rec)
{
    AVCodecContext *ctx = nullptr;
    if (rec->media_type == SAVED_MEDIA_VIDEO)
        ctx = dec->use_twin ? dec->video_twin_ctx.get() : dec->video_ctx.get();
    else if (rec->media_type == SAVED_MEDIA_AUDIO)
        ctx = dec->audio_ctx.get();
    if (!ctx) {
        MIXLOG_E("saved recive frame error [ codec is NULL ] mediatype is %d", rec->media_type);
        return SAVED_ERR_ARG;
    }
    AVFrame *frame = dec->decoded.get();
    int ret = avcodec_receive_frame(ctx, frame);
    if (ret != 0)
        return ret;

    if (rec->media_type == SAVED_MEDIA_VIDEO) {
        const saved_scaler *s = dec->scaler.get();
        const int width = s ? s->out_width : 0;
        const int height = s ? s->out_height : 0;
        int chromaWidth = 0;
        int chromaHeight = 0;
        // The size comes from the scaler's output size, so the buffer is ready before scaling
        // starts.
        const int size = packedPictureSize(width, height, &chromaWidth, &chromaHeight);
        // A newly allocated buffer is zero-filled.
        if (size <= 0 || ensureCapacity(rec, size, true) < 0) {
            av_frame_unref(frame);
            return size <= 0 ? SAVED_ERR_ARG : SAVED_ERR_NOMEM;
        }
        const AVFrame *picture = nullptr;
        ret = saved_video_scale(dec, frame, &picture);
        if (ret < 0) {
            // The downloaded copy is dropped on error too, so the next device frame starts clean.
            av_frame_unref(dec->transferred.get());
            av_frame_unref(frame);
            return ret;
        }
        // The record holds the planes packed one after the other, each row
        // exactly as wide as the picture.
        uint8_t *plane = rec->data;
        av_image_copy_plane(plane, width, picture->data[0], picture->linesize[0], width, height);
        // The chroma planes follow the luma plane; for 1280 × 720 they start at 921600 and 921600
        // + 640·360.
        plane += static_cast<ptrdiff_t>(width) * height;
        for (int i = 1; i <= 2; ++i) {
            av_image_copy_plane(plane, chromaWidth, picture->data[i], picture->linesize[i], chromaWidth,
                                chromaHeight);
            plane += static_cast<ptrdiff_t>(chromaWidth) * chromaHeight;
        }
        av_frame_unref(dec->transferred.get());
        rec->size = size;
        rec->pts = frameSeconds(frame, dec->video_time_base, &dec->next_video_pts);
        rec->duration = toSeconds(frame->pkt_duration, dec->video_time_base);
        // Only video updates last_pts.
        dec->last_pts = rec->pts;
        rec->format = AV_PIX_FMT_YUV420P;
        rec->width = width;
        rec->height = height;
        std::memset(rec->linesize, 0, sizeof rec->linesize);
        rec->linesize[0] = width;
        rec->linesize[1] = chromaWidth;
        rec->linesize[2] = chromaWidth;
        rec->samples = 0;
        rec->channels = 0;
    } else {
        const int converted = saved_resample(dec, frame);
        if (converted < 0) {
            av_frame_unref(frame);
            return converted;
        }
        // For example, 1024 converted samples in S16 with two output channels make 4096 bytes.
        const int size = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16) * SAVED_OUT_CHANNELS * converted;
        // At least one byte is asked for, so data is non-null even when nothing was converted.
        if (ensureCapacity(rec, size > 0 ? size : 1, false) < 0) {
            av_frame_unref(frame);
            return SAVED_ERR_NOMEM;
        }
        if (size > 0)
            std::memcpy(rec->data, dec->resampled->data[0], size);
        rec->size = size;
        rec->pts = frameSeconds(frame, dec->audio_time_base, &dec->next_audio_pts);
        rec->duration = toSeconds(frame->pkt_duration, dec->audio_time_base);
        rec->samples = converted;
        rec->format = AV_SAMPLE_FMT_S16;
        rec->channels = SAVED_OUT_CHANNELS;
        rec->width = 0;
        rec->height = 0;
    }
    av_frame_unref(frame);
    return 0;
}
