#pragma once

// Turns an opened input into two streams of decoded frames: a reader thread
// sorts packets into an audio and a video packet queue, and one decoder thread
// per stream fills the matching frame queue. All waiting is done by polling.

#include "mediacore/core/mixqueue.h"
#include "mediacore/saved/savedlayer.h"

#include <atomic>

struct SDL_mutex;
struct SDL_Thread;

struct mixplayer_decoder {
    saved_context *layer = nullptr;
    mixplayer_queue *audio_frames = nullptr;
    mixplayer_queue *video_frames = nullptr;
    mixplayer_queue *audio_packets = nullptr;
    mixplayer_queue *video_packets = nullptr;
    saved_packet_record *reader_packet = nullptr;
    saved_frame_record *audio_frame = nullptr;
    saved_frame_record *video_frame = nullptr;

    // Written by the worker threads, read by the core thread.
    std::atomic<int> error{0};        // last read result (-5 end, -1 failure) or -1 after a decode error
    std::atomic<int> audio_failed{0}; // the audio decoder thread stopped on an error
    std::atomic<int> video_failed{0}; // the video decoder thread stopped on an error
    std::atomic<int> reader_done{0};  // the reader met the end or an error; a seek revives it
    // Raised by every seek so that a packet or frame a thread held across it is dropped.
    std::atomic<unsigned> generation{0};

    // Cleared by close; each thread polls its own.
    std::atomic<int> audio_running{0};
    std::atomic<int> video_running{0};
    std::atomic<int> reader_running{0};

    // The owner's stop flag: once raised, blocking FFmpeg calls of this input give up.
    const std::atomic<int> *stop_flag = nullptr;
    double seek_position = 0.0;
    int hw_allowed = 1;
    int has_audio = 0;
    int has_video = 0;

    SDL_mutex *frame_mutex = nullptr; // held by the core around each frame taken
    SDL_mutex *codec_mutex = nullptr; // serialises every call into the FFmpeg layer
    SDL_Thread *audio_thread = nullptr;
    SDL_Thread *video_thread = nullptr;
    SDL_Thread *reader_thread = nullptr;

    // Test seam, unset in the product: when set (before open), each worker thread
    // calls it first thing, before it looks at its run flag, so that a test can
    // hold the threads back until a close has come.
    void (*thread_gate)(mixplayer_decoder *dec) = nullptr;
};

mixplayer_decoder *mixplayer_decoder_alloc(void);
int mixplayer_decoder_open(mixplayer_decoder *dec, const char *url);
int mixplayer_decoder_get_audio_frame(mixplayer_decoder *dec, saved_frame_record *rec);
int mixplayer_decoder_get_video_frame(mixplayer_decoder *dec, saved_frame_record *rec);
int mixplayer_decoder_seek(mixplayer_decoder *dec, double seconds);
int mixplayer_decoder_get_duration(mixplayer_decoder *dec, double *seconds);
int mixplayer_decoder_get_video_params(mixplayer_decoder *dec, int *width, int *height, int *pix_fmt);
// True once every packet of the input has left the packet queues.
int mixplayer_decoder_input_drained(mixplayer_decoder *dec);
void mixplayer_decoder_close(mixplayer_decoder **dec);
