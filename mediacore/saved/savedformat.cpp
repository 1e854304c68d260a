/*
 * Opens and reads media inputs through FFmpeg. Blocking I/O can be stopped in three ways: a
 * process-wide abort flag, a per-input abort request, and an optional owner stop flag, all polled
 * by the interrupt callback. Opening installs an io_open hook so every nested open of a TLS URL
 * gets certificate checks, and it sets a protocol whitelist by whether the URL is local.
 * read_state tracks opening and reading so the destructor can ask a running call to quit and wait
 * before the context is freed.
 */
#include "mediacore/saved/savedinternal.h"

#include "mediacore/core/mixlog.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Raised by the core's close so that every open input of the process stops
// blocking; cleared by each open.
std::atomic<int> g_abortAll{0};

using IoOpenFn = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
// Taken from the first context allocated and used by the hook for every later open.
IoOpenFn g_defaultIoOpen = nullptr;

// A nonzero return makes FFmpeg abandon the blocking operation with AVERROR_EXIT.
int interruptCallback(void *opaque)
{
    auto *fmt = static_cast<saved_format *>(opaque);
    if (g_abortAll.load() || (fmt && fmt->abort_request.load() == SAVED_ABORT_REQUEST))
        return AVERROR_EXIT;
    if (fmt && fmt->owner_stop && fmt->owner_stop->load())
        return AVERROR_EXIT;
    return 0;
}

bool hasPrefix(const char *text, const char *prefix)
{
    // Case-insensitive and matches only at the start of the text.
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// URLs whose connection runs over TLS, directly or below another protocol.
bool urlUsesTls(const char *url)
{
    static const char *const kTlsSchemes[] = {"https:", "tls:", "rtmps:", "crypto+https:"};
    for (const char *scheme : kTlsSchemes) {
        if (hasPrefix(url, scheme))
            return true;
    }
    return false;
}

void addTlsChecks(AVDictionary **options)
{
    av_dict_set(options, "tls_verify", "1", 0);
    if (const char *ca = saved_system_ca_file())
        av_dict_set(options, "ca_file", ca, 0);
}

// Every nested open (playlist entries, segments, redirects) goes through here,
// so they check certificates just like the first one.
int ioOpenChecked(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                  AVDictionary **options)
{
    AVDictionary *local = nullptr;
    // When FFmpeg passes no dictionary, a local one carries the TLS options and is freed
    // afterwards.
    AVDictionary **opts = options ? options : &local;
    if (url && urlUsesTls(url))
        addTlsChecks(opts);
    const int ret = g_defaultIoOpen(s, pb, url, flags, opts);
    av_dict_free(&local);
    return ret;
}

void logFfmpegError(const char *what, int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof text);
    MIXLOG_E("%s: %s (%d)", what, text, err);
}

} // namespace

void saved_set_abort(void)
{
    g_abortAll = 1;
}

const char *saved_system_ca_file(void)
{
    static const char *const kCandidates[] = {"/etc/ssl/certs/ca-certificates.crt",
                                              "/etc/pki/tls/certs/ca-bundle.crt"};
    for (const char *path : kCandidates) {
        // The first readable bundle is used. Null leaves ca_file unset, so only tls_verify is
        // added.
        if (access(path, R_OK) == 0)
            return path;
    }
    return nullptr;
}

int saved_url_is_local(const char *url)
{
    if (!url)
        return 0;
    if (hasPrefix(url, "file:"))
        return 1;
    return std::strstr(url, "://") == nullptr;
}

int saved_make_input_options(const char *url, AVDictionary **options)
{
    if (!url || !options)
        return SAVED_ERR_ARG;
    // A local path may only read files; a server-given URL may only use the
    // network protocols that lesson streams come over (never file, pipe,
    // concat or subfile, which would let a playlist reach local data).
    if (saved_url_is_local(url))
        av_dict_set(options, "protocol_whitelist", "file", 0);
    else
        av_dict_set(options, "protocol_whitelist",
                    "http,https,tls,tcp,crypto,httpproxy,rtmp,rtmps", 0);
    if (urlUsesTls(url))
        addTlsChecks(options);
    return 0;
}

saved_format::saved_format()
{
    for (int &type : media_type)
        type = -1;
}

saved_format::~saved_format()
{
    // A read or an open still running on another thread must give up before
    // the context goes away.
    int state = read_state.load();
    if (state == SAVED_STATE_OPENING || state == SAVED_STATE_READING) {
        abort_request = SAVED_ABORT_REQUEST;
        // Waits up to 500 × 10 ms, about 5 seconds, then frees the context whatever the state.
        for (int i = 0; i < 500; ++i) {
            state = read_state.load();
            if (state != SAVED_STATE_OPENING && state != SAVED_STATE_READING)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    fmt.reset();
}

int saved_format_open_input(saved_format *f, const char *url)
{
    // Each open clears an abort raised by an earlier close.
    g_abortAll = 0;
    f->read_state = SAVED_STATE_OPENING;

    avformat_network_init();
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        MIXLOG_E("no mem");
        f->read_state = SAVED_STATE_OPEN_FAILED;
        return SAVED_ERR_NOMEM;
    }
    raw->interrupt_callback.callback = interruptCallback;
    raw->interrupt_callback.opaque = f;
    if (!g_defaultIoOpen)
        g_defaultIoOpen = raw->io_open;
    raw->io_open = ioOpenChecked;

    AVDictionary *rawOptions = nullptr;
    saved_make_input_options(url, &rawOptions);
    std::unique_ptr<AVDictionary, SavedDictFreer> options(rawOptions);
    // Ownership is handed to avformat_open_input, which may replace the dictionary with leftover
    // options; the reset takes ownership back.
    rawOptions = options.release();
    const int opened = avformat_open_input(&raw, url, nullptr, &rawOptions);
    options.reset(rawOptions);
    // On failure FFmpeg has already freed the context.
    if (opened < 0) {
        MIXLOG_E("open input error");
        logFfmpegError("avformat_open_input", opened);
        f->read_state = SAVED_STATE_OPEN_FAILED;
        return SAVED_ERR_FFMPEG;
    }
    f->fmt.reset(raw);
    // An abort raised while the open was running also fails the open.
    if (f->abort_request.load() == SAVED_ABORT_REQUEST || g_abortAll.load()
        || (f->owner_stop && f->owner_stop->load())) {
        f->fmt.reset();
        f->read_state = SAVED_STATE_OPEN_FAILED;
        return SAVED_ERR_FFMPEG;
    }

    const int found = avformat_find_stream_info(f->fmt.get(), nullptr);
    if (found < 0) {
        MIXLOG_E("can not find stream info");
        logFfmpegError("avformat_find_stream_info", found);
        f->fmt.reset();
        f->read_state = SAVED_STATE_OPEN_FAILED;
        return SAVED_ERR_FFMPEG;
    }

    AVFormatContext *ctx = f->fmt.get();
    // Streams past the table size get no media type entry.
    for (unsigned i = 0; i < ctx->nb_streams && i < SAVED_MEDIA_TABLE_SIZE; ++i)
        f->media_type[i] = ctx->streams[i]->codecpar->codec_type;

    f->audio_index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    f->video_index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (f->audio_index < 0) {
        f->audio_index = -1;
        MIXLOG_W("no audio in media");
    } else {
        f->audio_stream = ctx->streams[f->audio_index];
        MIXLOG_D("find audio at index : %d", f->audio_index);
    }
    if (f->video_index < 0) {
        f->video_index = -1;
        MIXLOG_W("no video in media");
    } else {
        f->video_stream = ctx->streams[f->video_index];
        MIXLOG_D("find video at index : %d", f->video_index);
    }
    if (!f->audio_stream && !f->video_stream) {
        f->fmt.reset();
        f->read_state = SAVED_STATE_OPEN_FAILED;
        return SAVED_ERR_NO_STREAM;
    }
    f->read_state = SAVED_STATE_OPEN;
    return 0;
}

int saved_format_read(saved_format *f, AVPacket *pkt)
{
    if (!f->fmt)
        return SAVED_ERR_FFMPEG;
    // Marks the blocking read so a concurrent destructor waits for it.
    f->read_state = SAVED_STATE_READING;
    const int ret = av_read_frame(f->fmt.get(), pkt);
    // End of input is reported separately from other read errors.
    if (ret == AVERROR_EOF) {
        MIXLOG_E("END OF FILE");
        f->read_state = SAVED_STATE_READ_FAILED;
        return SAVED_ERR_EOF;
    }
    if (ret < 0) {
        MIXLOG_E("av read frame error");
        logFfmpegError("av_read_frame", ret);
        f->read_state = SAVED_STATE_READ_FAILED;
        return SAVED_ERR_FFMPEG;
    }
    f->read_state = SAVED_STATE_READ_OK;
    return 0;
}
