/*
 * Gives every FFmpeg and SDL2 function the media code calls a local forwarder with the same name
 * and signature, all generated from one list. The first forwarder call, or loadMediaLibraries,
 * runs load once through a function-local static. load opens the six libraries in order and
 * resolves each listed name into a table of pointers, stopping at the first failure with its
 * message. After that, forwarders fetch the table and call through it, and they abort the process
 * if loading failed. g_loaded mirrors the outcome so callers can ask without starting a load.
 */
#include "mediacore/core/medialibs.h"

// The C library's headers come first, so that only the media libraries'
// declarations below take the hidden visibility.
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

// The forwarders must stay inside the programs: declared hidden here, they
// are never exported, whatever the program's own export settings. SDL names
// its functions' visibility itself; an empty DECLSPEC lets the pragma decide.
#pragma GCC visibility push(hidden)
#define DECLSPEC
#include <SDL2/SDL.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#pragma GCC visibility pop

namespace {

// The extra macro step expands the version macro before stringizing it, so the soname gets its
// number rather than the macro's name: KAVOLO_SONAME("swscale", M) yields "libswscale.so.M", with
// M replaced by its expanded value.
#define KAVOLO_SONAME_STRING(x) #x
#define KAVOLO_SONAME(name, major) "lib" name ".so." KAVOLO_SONAME_STRING(major)

// The enumerators index both kSonames and the handle array, and LibraryCount sizes both; their
// order is the order in which load opens the libraries.
enum Library { AvUtil, AvCodec, AvFormat, SwResample, SwScale, Sdl2, LibraryCount };

// The sonames of the headers this library is built against, in load order.
const char *const kSonames[LibraryCount] = {
    KAVOLO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    KAVOLO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    KAVOLO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    KAVOLO_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    KAVOLO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    "libSDL2-2.0.so.0",
};

// Every function the media library calls, with the library that has it:
// X(library, return type, name, (parameters), (arguments)). A forwarder whose
// parameters differ from the header's declaration does not compile.
// clang-format off
#define KAVOLO_MEDIA_FUNCTIONS(X) \
    X(AvUtil, AVBufferRef *, av_buffer_ref, (const AVBufferRef *buf), (buf)) \
    X(AvUtil, void, av_buffer_unref, (AVBufferRef **buf), (buf)) \
    X(AvUtil, void *, av_calloc, (size_t nmemb, size_t size), (nmemb, size)) \
    X(AvUtil, void, av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels)) \
    X(AvUtil, void, av_channel_layout_uninit, (AVChannelLayout *channel_layout), (channel_layout)) \
    X(AvUtil, void, av_dict_free, (AVDictionary **m), (m)) \
    X(AvUtil, AVDictionaryEntry *, av_dict_get, (const AVDictionary *m, const char *key, const AVDictionaryEntry *prev, int flags), (m, key, prev, flags)) \
    X(AvUtil, int, av_dict_set, (AVDictionary **pm, const char *key, const char *value, int flags), (pm, key, value, flags)) \
    X(AvUtil, AVFrame *, av_frame_alloc, (void), ()) \
    X(AvUtil, void, av_frame_free, (AVFrame **frame), (frame)) \
    X(AvUtil, int, av_frame_get_buffer, (AVFrame *frame, int align), (frame, align)) \
    X(AvUtil, void, av_frame_unref, (AVFrame *frame), (frame)) \
    X(AvUtil, void, av_free, (void *ptr), (ptr)) \
    X(AvUtil, void, av_freep, (void *ptr), (ptr)) \
    X(AvUtil, int, av_get_bytes_per_sample, (enum AVSampleFormat sample_fmt), (sample_fmt)) \
    X(AvUtil, int, av_hwdevice_ctx_create, (AVBufferRef **device_ctx, enum AVHWDeviceType type, const char *device, AVDictionary *opts, int flags), (device_ctx, type, device, opts, flags)) \
    X(AvUtil, enum AVHWDeviceType, av_hwdevice_find_type_by_name, (const char *name), (name)) \
    X(AvUtil, const char *, av_hwdevice_get_type_name, (enum AVHWDeviceType type), (type)) \
    X(AvUtil, enum AVHWDeviceType, av_hwdevice_iterate_types, (enum AVHWDeviceType prev), (prev)) \
    X(AvUtil, int, av_hwframe_transfer_data, (AVFrame *dst, const AVFrame *src, int flags), (dst, src, flags)) \
    X(AvUtil, void, av_image_copy_plane, (uint8_t *dst, int dst_linesize, const uint8_t *src, int src_linesize, int bytewidth, int height), (dst, dst_linesize, src, src_linesize, bytewidth, height)) \
    X(AvUtil, void *, av_malloc, (size_t size), (size)) \
    X(AvUtil, void *, av_mallocz, (size_t size), (size)) \
    X(AvUtil, void *, av_memdup, (const void *p, size_t size), (p, size)) \
    X(AvUtil, int64_t, av_rescale_rnd, (int64_t a, int64_t b, int64_t c, enum AVRounding rnd), (a, b, c, rnd)) \
    X(AvUtil, int, av_strerror, (int errnum, char *errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size)) \
    X(AvCodec, AVPacket *, av_packet_alloc, (void), ()) \
    X(AvCodec, void, av_packet_free, (AVPacket **pkt), (pkt)) \
    X(AvCodec, int, av_packet_ref, (AVPacket *dst, const AVPacket *src), (dst, src)) \
    X(AvCodec, void, av_packet_unref, (AVPacket *pkt), (pkt)) \
    X(AvCodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec)) \
    X(AvCodec, const AVCodec *, avcodec_find_decoder, (enum AVCodecID id), (id)) \
    X(AvCodec, void, avcodec_flush_buffers, (AVCodecContext *avctx), (avctx)) \
    X(AvCodec, void, avcodec_free_context, (AVCodecContext **avctx), (avctx)) \
    X(AvCodec, int, avcodec_is_open, (AVCodecContext *s), (s)) \
    X(AvCodec, int, avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options)) \
    X(AvCodec, int, avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par)) \
    X(AvCodec, int, avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame)) \
    X(AvCodec, int, avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt)) \
    X(AvFormat, int, av_find_best_stream, (AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec **decoder_ret, int flags), (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags)) \
    X(AvFormat, int, av_read_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt)) \
    X(AvFormat, int, av_seek_frame, (AVFormatContext *s, int stream_index, int64_t timestamp, int flags), (s, stream_index, timestamp, flags)) \
    X(AvFormat, AVFormatContext *, avformat_alloc_context, (void), ()) \
    X(AvFormat, void, avformat_close_input, (AVFormatContext **s), (s)) \
    X(AvFormat, int, avformat_find_stream_info, (AVFormatContext *ic, AVDictionary **options), (ic, options)) \
    X(AvFormat, int, avformat_network_init, (void), ()) \
    X(AvFormat, int, avformat_open_input, (AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options), (ps, url, fmt, options)) \
    X(SwResample, int, swr_alloc_set_opts2, (struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset, void *log_ctx), (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset, log_ctx)) \
    X(SwResample, int, swr_convert, (struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count), (s, out, out_count, in, in_count)) \
    X(SwResample, void, swr_free, (struct SwrContext **s), (s)) \
    X(SwResample, int, swr_get_out_samples, (struct SwrContext *s, int in_samples), (s, in_samples)) \
    X(SwResample, int, swr_init, (struct SwrContext *s), (s)) \
    X(SwScale, void, sws_freeContext, (struct SwsContext *swsContext), (swsContext)) \
    X(SwScale, struct SwsContext *, sws_getContext, (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param)) \
    X(SwScale, int, sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride)) \
    X(Sdl2, void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev)) \
    X(Sdl2, SDL_mutex *, SDL_CreateMutex, (void), ()) \
    X(Sdl2, SDL_Renderer *, SDL_CreateRenderer, (SDL_Window *window, int index, Uint32 flags), (window, index, flags)) \
    X(Sdl2, SDL_Texture *, SDL_CreateTexture, (SDL_Renderer *renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h)) \
    X(Sdl2, SDL_Thread *, SDL_CreateThread, (SDL_ThreadFunction fn, const char *name, void *data), (fn, name, data)) \
    X(Sdl2, SDL_Window *, SDL_CreateWindow, (const char *title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags)) \
    X(Sdl2, void, SDL_Delay, (Uint32 ms), (ms)) \
    X(Sdl2, void, SDL_DestroyMutex, (SDL_mutex *mutex), (mutex)) \
    X(Sdl2, void, SDL_DestroyRenderer, (SDL_Renderer *renderer), (renderer)) \
    X(Sdl2, void, SDL_DestroyTexture, (SDL_Texture *texture), (texture)) \
    X(Sdl2, void, SDL_DestroyWindow, (SDL_Window *window), (window)) \
    X(Sdl2, int, SDL_Init, (Uint32 flags), (flags)) \
    X(Sdl2, int, SDL_InitSubSystem, (Uint32 flags), (flags)) \
    X(Sdl2, int, SDL_LockMutex, (SDL_mutex *mutex), (mutex)) \
    X(Sdl2, void, SDL_MixAudioFormat, (Uint8 *dst, const Uint8 *src, SDL_AudioFormat format, Uint32 len, int volume), (dst, src, format, len, volume)) \
    X(Sdl2, SDL_AudioDeviceID, SDL_OpenAudioDevice, (const char *device, int iscapture, const SDL_AudioSpec *desired, SDL_AudioSpec *obtained, int allowed_changes), (device, iscapture, desired, obtained, allowed_changes)) \
    X(Sdl2, void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on)) \
    X(Sdl2, void, SDL_Quit, (void), ()) \
    X(Sdl2, void, SDL_QuitSubSystem, (Uint32 flags), (flags)) \
    X(Sdl2, int, SDL_RenderClear, (SDL_Renderer *renderer), (renderer)) \
    X(Sdl2, int, SDL_RenderCopy, (SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *srcrect, const SDL_Rect *dstrect), (renderer, texture, srcrect, dstrect)) \
    X(Sdl2, void, SDL_RenderPresent, (SDL_Renderer *renderer), (renderer)) \
    X(Sdl2, int, SDL_UnlockMutex, (SDL_mutex *mutex), (mutex)) \
    X(Sdl2, int, SDL_UpdateYUVTexture, (SDL_Texture *texture, const SDL_Rect *rect, const Uint8 *Yplane, int Ypitch, const Uint8 *Uplane, int Upitch, const Uint8 *Vplane, int Vpitch), (texture, rect, Yplane, Ypitch, Uplane, Upitch, Vplane, Vpitch)) \
    X(Sdl2, void, SDL_WaitThread, (SDL_Thread *thread, int *status), (thread, status)) \
    X(Sdl2, void *, SDL_calloc, (size_t nmemb, size_t size), (nmemb, size)) \
    X(Sdl2, void, SDL_free, (void *mem), (mem)) \
    X(Sdl2, void *, SDL_malloc, (size_t size), (size)) \
    X(Sdl2, void *, SDL_memset, (void *dst, int c, size_t len), (dst, c, len))

// clang-format on

struct Functions {
// Each listed function becomes a pointer member named after it and typed from the header's
// declaration through decltype, so a signature change in the headers changes the pointer type with
// it.
#define KAVOLO_MEDIA_POINTER(library, result, name, parameters, arguments) decltype(&::name) name = nullptr;
    KAVOLO_MEDIA_FUNCTIONS(KAVOLO_MEDIA_POINTER)
#undef KAVOLO_MEDIA_POINTER
};

// After load this holds either a non-empty error or a fully resolved table; the forwarders use the
// table only when ok() holds.
struct Loaded {
    std::string error; // empty once every library and function is there
    Functions functions;
    bool ok() const { return error.empty(); }
};

// Written only inside the one-time initializer, so it is false before any load and after a failed
// one.
std::atomic<bool> g_loaded{false};

// Opens and resolves in list order and returns at the first library that will not open or the
// first name that will not resolve. Handles opened before a failure stay open, and the partly
// filled table is never used because ok() is false.
Loaded load()
{
    Loaded loaded;
    // Zeroed so that each slot is either null or a handle dlopen returned.
    void *handles[LibraryCount] = {};
    for (int library = 0; library < LibraryCount; ++library) {
        // Local: nothing else in the process binds to these by accident.
        handles[library] = dlopen(kSonames[library], RTLD_NOW | RTLD_LOCAL);
        if (!handles[library]) {
            const char *why = dlerror();
            // dlerror gives the loader's reason. If it has none, the soname itself becomes the
            // error, which keeps error non-empty so that ok() stays false.
            loaded.error = why ? why : kSonames[library];
            return loaded;
        }
    }
// Expanded once per listed function. The name is looked up through the handle of the library the
// list assigns it to, and the first miss ends the load with a message such as "libswscale.so.M has
// no sws_scale".
#define KAVOLO_MEDIA_RESOLVE(library, result, name, parameters, arguments)                              \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name));        \
    if (!loaded.functions.name) {                                                                       \
        loaded.error = std::string(kSonames[library]) + " has no " #name;                               \
        return loaded;                                                                                  \
    }
    KAVOLO_MEDIA_FUNCTIONS(KAVOLO_MEDIA_RESOLVE)
#undef KAVOLO_MEDIA_RESOLVE
    // The handles stay open for the life of the process.
    return loaded;
}

const Loaded &loaded()
{
    // C++ runs this initializer exactly once, even with concurrent first callers, who wait for it
    // to finish. That is what makes loadMediaLibraries safe from any thread, and it also means a
    // failed load is never retried: every later call sees the same error.
    static const Loaded libraries = [] {
        Loaded result = load();
        // Set before the static is complete, so a true value always means the whole table is
        // filled.
        g_loaded = result.ok();
        return result;
    }();
    return libraries;
}

// The table for a forwarder. The player loads the libraries before it calls
// any of them (mixplayer_alloc refuses when they are missing), so a call that
// finds none is a fault of this library, and ends the process with the reason.
const Functions &functions(const char *name)
{
    // The name argument is the forwarder's own name and is used only in the message.
    const Loaded &libraries = loaded();
    if (!libraries.ok()) {
        std::fprintf(stderr, "media library: %s called, but %s\n", name, libraries.error.c_str());
        std::abort();
    }
    return libraries.functions;
}

} // namespace

namespace mediacore {

// Returns the cached outcome; only the first call pays for opening all six libraries and resolving
// every name.
bool loadMediaLibraries()
{
    return loaded().ok();
}

const char *mediaLibrariesError()
{
    // Points into the static Loaded, so the pointer stays valid for the rest of the process.
    return loaded().error.c_str();
}

bool mediaLibrariesLoaded()
{
    // Reads only the flag and never calls loaded(), so it cannot start a load; while another
    // thread is still inside the first load, it reads false.
    return g_loaded;
}

} // namespace mediacore

extern "C" {
// Each forwarder has the real function's name and C linkage, so the media code's calls link to it.
// It fetches the table, loading on the first call, and passes its arguments straight on. For void
// functions, returning a void expression is allowed, so one macro covers every entry.
#define KAVOLO_MEDIA_FORWARDER(library, result, name, parameters, arguments)                             \
    result name parameters { return functions(#name).name arguments; }
// One definition per entry in the list, matching the declarations in the headers included above.
KAVOLO_MEDIA_FUNCTIONS(KAVOLO_MEDIA_FORWARDER)
#undef KAVOLO_MEDIA_FORWARDER
}
