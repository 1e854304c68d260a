/*
 * Implements the C entry points over a saved_context, a handle that is checked by its magic value
 * and whose internal block holds a format reader and a codec with its decoder. saved_open rebuilds
 * that block from nothing, keeping only the owner's stop flag, then opens the input and creates
 * the decoder for the audio and video streams it found. Callers then loop: read a packet into a
 * record, send that record to the decoder, and pull frames. saved_seek and saved_flush_decoders
 * work as a pair, and the remaining functions report duration, picture parameters and stream
 * presence.
 */
#include "mediacore/saved/savedinternal.h"

#include "mediacore/core/mixlog.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

bool valid(const saved_context *ctx)
{
    // A context fresh from saved_create_context fails this check until saved_open or
    // saved_watch_stop_flag gives it an internal block.
    return ctx && ctx->check == SAVED_CHECK_VALUE && ctx->internal;
}

saved_decoder *decoderOf(saved_context *ctx)
{
    // There is no codec before saved_open or when opening the input failed, so decoder calls then
    // return SAVED_ERR_ARG.
    if (!valid(ctx) || !ctx->internal->codec)
        return nullptr;
    return ctx->internal->codec->decoder.get();
}

} // namespace

saved_context *saved_create_context(void)
{
    auto *ctx = new (std::nothrow) saved_context;
    if (!ctx)
        return nullptr;
    ctx->internal = nullptr;
    ctx->check = SAVED_CHECK_VALUE;
    mixlog_set_threshold(MIXLOG_DEBUG);
    MIXLOG_D("create context done");
    return ctx;
}

void saved_free_context(saved_context **ctx)
{
    if (!ctx || !*ctx)
        return;
    // The context holds internal as a raw pointer, so it must be deleted by hand before the
    // context.
    delete (*ctx)->internal;
    delete *ctx;
    *ctx = nullptr;
}

void saved_watch_stop_flag(saved_context *ctx, const std::atomic<int> *flag)
{
    if (!ctx || ctx->check != SAVED_CHECK_VALUE)
        return;
    // This may run before saved_open, so an empty block is made just to hold the flag; saved_open
    // carries it over.
    if (!ctx->internal)
        ctx->internal = new (std::nothrow) saved_internal;
    if (ctx->internal)
        ctx->internal->owner_stop = flag;
}

int saved_open(saved_context *ctx, const char *url, const char *option, int /*reserved*/)
{
    if (!ctx || ctx->check != SAVED_CHECK_VALUE)
        return SAVED_ERR_ARG;
    // The flag is read before the old block is deleted, or it would be lost.
    const std::atomic<int> *ownerStop = ctx->internal ? ctx->internal->owner_stop : nullptr;
    delete ctx->internal;
    ctx->internal = new (std::nothrow) saved_internal;
    if (!ctx->internal) {
        MIXLOG_E("no mem");
        return SAVED_ERR_NOMEM;
    }
    // The url is checked only after the old block was replaced, so a null url still closes any
    // input opened earlier.
    if (!url) {
        MIXLOG_E("there is no path for decoder use");
        return SAVED_ERR_ARG;
    }
    saved_internal *in = ctx->internal;
    in->owner_stop = ownerStop;
    in->format.reset(new (std::nothrow) saved_format);
    if (!in->format) {
        MIXLOG_E("no mem");
        return SAVED_ERR_NOMEM;
    }
    in->format->owner_stop = ownerStop;
    int ret = saved_format_open_input(in->format.get(), url);
    // On failure the block keeps a format but no codec, so send, receive and flush return
    // SAVED_ERR_ARG.
    if (ret != 0)
        return ret;

    in->codec.reset(new (std::nothrow) saved_codec);
    if (!in->codec) {
        MIXLOG_E("saved codec alloc error");
        return SAVED_ERR_NOMEM;
    }
    // Only the exact string "disablehw" changes anything; any other option is ignored.
    if (option && std::strcmp(option, "disablehw") == 0)
        in->codec->hw_allowed = 0;
    in->codec->decoder.reset(new (std::nothrow) saved_decoder);
    if (!in->codec->decoder) {
        MIXLOG_E("no mem");
        return SAVED_ERR_NOMEM;
    }
    return saved_decoder_create(in->codec->decoder.get(), in->format->audio_stream,
                                in->format->video_stream, in->codec->hw_allowed ? nullptr : "disable");
}

int saved_read_packet(saved_context *ctx, saved_packet_record *rec)
{
    if (!valid(ctx) || !ctx->internal->format || !rec || !rec->pkt)
        return SAVED_ERR_ARG;
    saved_format *f = ctx->internal->format.get();
    // The record may still hold the previous packet; reading over it would leak it.
    av_packet_unref(rec->pkt);
    const int ret = saved_format_read(f, rec->pkt);
    if (ret != 0)
        return ret;
    AVPacket *pkt = rec->pkt;
    const AVStream *st = f->fmt->streams[pkt->stream_index];
    rec->size = pkt->size;
    // pts falls back to dts. For example, with no pts, a dts of 9000 and a time base of 1/90000,
    // the result is 0.1 s; with neither, it is -1.0.
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    rec->pts = ts != AV_NOPTS_VALUE ? ts * av_q2d(st->time_base) : -1.0;
    rec->duration = pkt->duration * av_q2d(st->time_base);
    // Only the two chosen streams reach the decoders: a second audio track
    // must not be fed into the first one's decoder.
    if (pkt->stream_index == f->audio_index)
        rec->media_type = SAVED_MEDIA_AUDIO;
    else if (pkt->stream_index == f->video_index)
        rec->media_type = SAVED_MEDIA_VIDEO;
    else
        rec->media_type = -1;
    // The buffer only grows. At capacity 4096, a 1000-byte packet reuses it, while a 5000-byte
    // packet frees it and allocates 5000.
    if (pkt->size > rec->capacity) {
        av_freep(&rec->data);
        rec->data = static_cast<uint8_t *>(av_malloc(pkt->size));
        rec->capacity = rec->data ? pkt->size : 0;
    }
    if (rec->data && pkt->size > 0)
        std::memcpy(rec->data, pkt->data, pkt->size);
    return 0;
}

int saved_send_packet(saved_context *ctx, saved_packet_record *rec)
{
    saved_decoder *dec = decoderOf(ctx);
    if (!dec) {
        MIXLOG_E("no actx");
        return SAVED_ERR_ARG;
    }
    if (!rec || !rec->pkt) {
        MIXLOG_E("pkt is NULL");
        return SAVED_ERR_ARG;
    }
    // media_type selects the decoder, so the record should come from saved_read_packet.
    return saved_decoder_send(dec, rec->media_type, rec->pkt);
}

int saved_get_frame(saved_context *ctx, saved_frame_record *rec)
{
    saved_decoder *dec = decoderOf(ctx);
    if (!dec || !rec)
        return SAVED_ERR_ARG;
    return saved_decoder_receive(dec, rec);
}

int saved_seek(saved_context *ctx, double seconds)
{
    if (!valid(ctx) || !ctx->internal->format || !ctx->internal->format->fmt)
        return SAVED_ERR_ARG;
    // Stream -1 takes AV_TIME_BASE microseconds, so 2.5 s becomes 2500000. FFmpeg's result is
    // returned unchanged, not as a SAVED_ERR code.
    return av_seek_frame(ctx->internal->format->fmt.get(), -1,
                         static_cast<int64_t>(seconds * 1000 * 1000), AVSEEK_FLAG_FRAME);
}

int saved_flush_decoders(saved_context *ctx)
{
    saved_decoder *dec = decoderOf(ctx);
    if (!dec)
        return SAVED_ERR_ARG;
    // Each of the three contexts is flushed only if it exists and is open.
    for (AVCodecContext *c : {dec->audio_ctx.get(), dec->video_ctx.get(), dec->video_twin_ctx.get()}) {
        if (c && avcodec_is_open(c))
            avcodec_flush_buffers(c);
    }
    return 0;
}

int saved_get_duration(saved_context *ctx, double *seconds)
{
    if (!valid(ctx) || !seconds || !ctx->internal->format || !ctx->internal->format->fmt)
        return SAVED_ERR_ARG;
    const AVFormatContext *fmt = ctx->internal->format->fmt.get();
    if (fmt->nb_streams == 0) {
        *seconds = -1.0;
        return 0;
    }
    const AVStream *first = fmt->streams[0];
    // The first stream of the file is used, not necessarily a chosen one. For example, 900000 at
    // 1/90000 gives 10 s. An unknown or negative value falls back to the container duration in
    // microseconds.
    double d = first->duration * av_q2d(first->time_base);
    if (first->duration == AV_NOPTS_VALUE || d < 0)
        d = fmt->duration * 1e-6;
    *seconds = d;
    return 0;
}

int saved_get_video_params(saved_context *ctx, int *width, int *height, int *pix_fmt)
{
    if (!valid(ctx) || !width || !height || !pix_fmt)
        return SAVED_ERR_ARG;
    // When an encoder is present, no picture parameters are reported.
    if (ctx->internal->encoder)
        return SAVED_ERR_NO_STREAM;
    saved_decoder *dec = decoderOf(ctx);
    // With no video decoder or scaler this still succeeds, reporting 0x0 and format -1.
    if (!dec || !dec->video_ctx || !dec->scaler) {
        *width = 0;
        *height = 0;
        *pix_fmt = -1;
        return 0;
    }
    *width = dec->scaler->out_width;
    *height = dec->scaler->out_height;
    *pix_fmt = dec->scaler->out_format;
    return 0;
}

int saved_get_streams(saved_context *ctx, int *has_audio, int *has_video)
{
    if (!valid(ctx) || !ctx->internal->format || !has_audio || !has_video)
        return SAVED_ERR_ARG;
    *has_audio = ctx->internal->format->audio_stream != nullptr;
    *has_video = ctx->internal->format->video_stream != nullptr;
    return 0;
}
