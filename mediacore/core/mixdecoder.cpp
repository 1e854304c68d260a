/*
 * Runs the three worker threads behind a decoder handle and serves the frame and seek calls the
 * core thread makes on it. The reader reads packets under the codec mutex and puts each into the
 * audio or video packet queue. One decodeLoop per stream takes packets, sends them to the layer
 * and queues the frames it gets, and the get_*_frame calls take those frames under the frame
 * mutex. A seek holds the codec mutex while it repositions, flushes all four queues and raises the
 * generation; each thread compares the generation it saw with the current one and drops stale
 * items. open comes first, and close joins the threads before freeing what they share.
 */
#include "mediacore/core/mixdecoder.h"

#include "mediacore/core/mixlock.h"
#include "mediacore/core/mixlog.h"
#include "mediacore/saved/savedinternal.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// These are upper bounds on each idle wait in milliseconds; pollWait cuts them short once its
// condition holds, so they limit idling, not how quickly a seek or close is noticed.
constexpr int kReaderFullWaitMs = 100;
constexpr int kReaderIdleWaitMs = 100;
constexpr int kEmptyPacketQueueWaitMs = 100;
constexpr int kAudioFullFrameQueueWaitMs = 50;
constexpr int kVideoFullFrameQueueWaitMs = 100;

// Waits look at their condition this often: soon enough for a seek or a
// close, rarely enough to cost nothing while queues stay full.
constexpr int kFullQueueSliceMs = 25;
// Empty packet queues are watched in 5 ms slices while the reader still produces, so a decoder
// picks up a fresh packet quickly.
constexpr int kEmptyQueueSliceMs = 5;

// Waits up to ms in slices, returning early once the condition holds.
template <typename Condition>
void pollWait(int ms, int sliceMs, Condition ready)
{
    // The condition is checked before each slice, so a true condition returns without sleeping;
    // the last slice is shortened to what remains: ms 100 with slice 25 sleeps at most four times,
    // ms 50 with slice 25 twice.
    for (int waited = 0; waited < ms && !ready(); waited += sliceMs)
        SDL_Delay(static_cast<Uint32>(std::min(sliceMs, ms - waited)));
}

void passThreadGate(mixplayer_decoder *dec)
{
    if (dec->thread_gate)
        dec->thread_gate(dec);
}

// Reader thread body: reads one packet at a time into reader_packet and keeps it until a packet
// queue takes it, so a full queue holds back reading instead of losing the packet.
int getpktLogic(void *arg)
{
    auto *dec = static_cast<mixplayer_decoder *>(arg);
    passThreadGate(dec);
    saved_packet_record *pkt = dec->reader_packet;
    // needPacket false means pkt still holds a packet a full queue refused; packetGeneration is
    // the generation it was read under.
    bool needPacket = true;
    unsigned packetGeneration = 0;
    while (dec->reader_running.load()) {
        // Each round reads at most one packet and sleeps at least 1 ms, so reading is capped near
        // one packet per millisecond.
        SDL_Delay(1);
        if (dec->reader_done.load()) {
            // At the end of the input the reader waits for a seek instead of
            // ending, so that seeking back after the end plays again.
            pollWait(kReaderIdleWaitMs, kFullQueueSliceMs, [dec] { return !dec->reader_done.load() || !dec->reader_running.load(); });
            // Any packet held from before is not reused; the next round reads afresh from wherever
            // a seek left the input.
            needPacket = true;
            continue;
        }
        int put = 0;
        {
            MixLock codec(dec->codec_mutex);
            if (needPacket) {
                saved_record_clear_packet(pkt);
                const int ret = saved_read_packet(dec->layer, pkt);
                // The end or a read failure is kept in error for the core to see through
                // get_*_frame, and reader_done parks the reader until a seek; continue leaves the
                // locked block, so the mutex is released first.
                if (ret < 0) {
                    dec->error = ret;
                    dec->reader_done = 1;
                    continue;
                }
                // Read under the codec mutex, which seek also holds while raising the generation,
                // so the tag matches the position the packet came from.
                packetGeneration = dec->generation.load();
            }
            // A packet held through a full-queue wait may predate a seek made meanwhile; it is
            // dropped and a new one read.
            if (packetGeneration != dec->generation.load()) {
                needPacket = true;
                continue;
            }
            // Put under the codec mutex so that a seek cannot slip in between
            // the generation check and the put.
            if (pkt->media_type == SAVED_MEDIA_AUDIO)
                put = mixplayer_queue_put(dec->audio_packets, pkt);
            else if (pkt->media_type == SAVED_MEDIA_VIDEO)
                put = mixplayer_queue_put(dec->video_packets, pkt);
        }
        // put stays 0 for a packet that is neither audio nor video, so such packets are dropped
        // like accepted ones.
        if (put == 0) {
            needPacket = true;
        } else if (put == MIXQ_ERR_FULL_OR_EMPTY) {
            // The refused packet is kept and offered again; the wait ends early when a seek makes
            // it stale or close stops the thread.
            needPacket = false;
            pollWait(kReaderFullWaitMs, kFullQueueSliceMs, [dec, packetGeneration] {
                return packetGeneration != dec->generation.load() || !dec->reader_running.load();
            });
        } else {
            // Any other queue error ends the reader, which then marks itself done and stopped
            // below.
            break;
        }
        // Progress line on stdout with the counts of all four queues, overwritten in place by the
        // carriage return.
        std::printf("APKT:%d VPKT:%d AFRAME:%.2d VFRAME:%.2d\r",
                    mixplayer_queue_count(dec->audio_packets), mixplayer_queue_count(dec->video_packets),
                    mixplayer_queue_count(dec->audio_frames), mixplayer_queue_count(dec->video_frames));
    }
    // Marking done on every exit lets input_drained, and so atEnd, report the end once the packet
    // queues empty, even after a queue error.
    dec->reader_done = 1;
    dec->reader_running = 0;
    return 0;
}

// Everything decodeLoop needs about one stream, so one loop serves audio and video; running and
// failed point at the decoder's own flags.
struct StreamSide {
    int media_type;
    mixplayer_queue *packets;
    mixplayer_queue *frames;
    saved_frame_record *frame;
    std::atomic<int> *running;
    std::atomic<int> *failed;
    bool sleepEachIteration;
    int fullWaitMs;
    const char *sendErrorText;
};

// Waits for room in a full frame queue, ending early when a seek makes the held frame stale or the
// stream is stopped.
void waitForRoom(mixplayer_decoder *dec, const StreamSide &side, unsigned frameGeneration)
{
    pollWait(side.fullWaitMs, kFullQueueSliceMs, [&] { return frameGeneration != dec->generation.load() || !side.running->load(); });
}

// Decoder thread body for one stream: a frame a full queue refused is retried first, then a packet
// is taken if none is held, sent to the layer and one frame received. Send, receive and each put
// run under the codec mutex after a generation check, so nothing taken before a seek reaches a
// frame queue after it.
void decodeLoop(mixplayer_decoder *dec, const StreamSide &side)
{
    saved_packet_record *pkt = saved_record_alloc_packet();
    if (!pkt) {
        *side.running = 0;
        return;
    }
    // havePacket means pkt holds a packet the layer has not accepted yet; haveFrame means
    // side.frame holds a frame no queue has accepted; each generation tags the seek epoch its item
    // belongs to.
    bool havePacket = false;
    bool haveFrame = false;
    unsigned packetGeneration = 0;
    unsigned frameGeneration = 0;

    // A layer error marks only this stream failed and stops only this thread; get_*_frame then
    // turns an unsuccessful get on it into -1.
    auto fail = [&]() {
        dec->error = -1;
        *side.failed = 1;
        *side.running = 0;
    };

    while (side.running->load()) {
        if (side.sleepEachIteration)
            SDL_Delay(1);

        if (haveFrame) {
            int put;
            {
                MixLock codec(dec->codec_mutex);
                if (frameGeneration != dec->generation.load()) {
                    haveFrame = false;
                    continue;
                }
                put = mixplayer_queue_put(side.frames, side.frame);
            }
            if (put == MIXQ_ERR_FULL_OR_EMPTY) {
                waitForRoom(dec, side, frameGeneration);
                continue;
            }
            if (put != 0) {
                *side.running = 0;
                break;
            }
            haveFrame = false;
            continue;
        }

        if (!havePacket) {
            // Read before the get, so a packet taken around a seek counts as older and is dropped
            // rather than decoded into the new position.
            const unsigned before = dec->generation.load();
            const int got = mixplayer_queue_get(side.packets, pkt);
            if (got == MIXQ_ERR_FULL_OR_EMPTY) {
                // Once the reader is done nothing arrives before a seek: look less often.
                pollWait(kEmptyPacketQueueWaitMs, dec->reader_done.load() ? kFullQueueSliceMs : kEmptyQueueSliceMs,
                         [&side] { return mixplayer_queue_count(side.packets) > 0 || !side.running->load(); });
                continue;
            }
            // Any other queue error ends the thread without marking it failed.
            if (got != 0)
                break;
            havePacket = true;
            packetGeneration = before;
        }

        int received;
        {
            MixLock codec(dec->codec_mutex);
            if (packetGeneration != dec->generation.load()) {
                havePacket = false;
                continue;
            }
            const int sent = saved_send_packet(dec->layer, pkt);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                MIXLOG_W("%s", side.sendErrorText);
                fail();
                break;
            }
            // A decoder that is full keeps the packet for the next round,
            // after it has given out a frame.
            if (sent == 0)
                havePacket = false;
            received = saved_get_frame(dec->layer, side.frame);
            // Read in the same locked section as the receive, so it names the seek epoch the frame
            // was decoded in.
            frameGeneration = dec->generation.load();
        }
        // EAGAIN means the decoder wants more input; if the packet was accepted, the next round
        // takes a new one.
        if (received == AVERROR(EAGAIN)) {
            SDL_Delay(1);
            continue;
        }
        // Any other receive result stops the stream as failed.
        if (received != 0) {
            MIXLOG_W("%s", side.sendErrorText);
            fail();
            break;
        }
        haveFrame = true;
        {
            MixLock codec(dec->codec_mutex);
            // The mutex was released between receive and put, so the generation is checked again;
            // a seek in that gap drops the frame.
            if (frameGeneration != dec->generation.load()) {
                haveFrame = false;
                continue;
            }
            const int put = mixplayer_queue_put(side.frames, side.frame);
            if (put == 0)
                haveFrame = false;
            else if (put != MIXQ_ERR_FULL_OR_EMPTY) {
                *side.running = 0;
                break;
            }
        }
        // A full queue leaves the frame held; the top of the next round retries it.
        if (haveFrame)
            waitForRoom(dec, side, frameGeneration);
    }
    saved_record_free_packet(&pkt);
}

int adecoderLogic(void *arg)
{
    auto *dec = static_cast<mixplayer_decoder *>(arg);
    passThreadGate(dec);
    // Audio sleeps 1 ms every round and waits up to 50 ms on a full frame queue; video skips that
    // sleep and waits up to 100 ms.
    decodeLoop(dec, {SAVED_MEDIA_AUDIO, dec->audio_packets, dec->audio_frames, dec->audio_frame,
                     &dec->audio_running, &dec->audio_failed, true, kAudioFullFrameQueueWaitMs,
                     "Decode audio error"});
    return 0;
}

int vdecoderLogic(void *arg)
{
    auto *dec = static_cast<mixplayer_decoder *>(arg);
    passThreadGate(dec);
    decodeLoop(dec, {SAVED_MEDIA_VIDEO, dec->video_packets, dec->video_frames, dec->video_frame,
                     &dec->video_running, &dec->video_failed, false, kVideoFullFrameQueueWaitMs,
                     "Decode video error"});
    return 0;
}

// The end is reached when the reader is done, no packet waits and the frame
// queue of a stream that the media has ran empty.
bool atEnd(mixplayer_decoder *dec)
{
    if (!mixplayer_decoder_input_drained(dec))
        return false;
    // A stream the media lacks never counts as empty; with both present, either running dry is
    // enough, e.g. 0 audio frames and 3 video frames give true.
    const bool audioEmpty = dec->has_audio && mixplayer_queue_count(dec->audio_frames) == 0;
    const bool videoEmpty = dec->has_video && mixplayer_queue_count(dec->video_frames) == 0;
    return audioEmpty || videoEmpty;
}

} // namespace

mixplayer_decoder *mixplayer_decoder_alloc(void)
{
    // nothrow new returns null on failure instead of throwing; a failed layer context deletes the
    // decoder again.
    auto *dec = new (std::nothrow) mixplayer_decoder;
    if (!dec)
        return nullptr;
    dec->layer = saved_create_context();
    if (!dec->layer) {
        delete dec;
        return nullptr;
    }
    return dec;
}

int mixplayer_decoder_open(mixplayer_decoder *dec, const char *url)
{
    if (!dec || !dec->layer)
        return SAVED_ERR_ARG;
    // Records and queues are made before saved_open; any missing one fails with SAVED_ERR_NOMEM
    // before the input is opened.
    dec->reader_packet = saved_record_alloc_packet();
    dec->audio_frame = saved_record_alloc_frame();
    dec->video_frame = saved_record_alloc_frame();
    dec->audio_frames = mixplayer_queue_alloc(MIXQ_KIND_FRAME);
    dec->video_frames = mixplayer_queue_alloc(MIXQ_KIND_FRAME);
    dec->audio_packets = mixplayer_queue_alloc(MIXQ_KIND_PACKET);
    dec->video_packets = mixplayer_queue_alloc(MIXQ_KIND_PACKET);
    if (!dec->reader_packet || !dec->audio_frame || !dec->video_frame || !dec->audio_frames
        || !dec->video_frames || !dec->audio_packets || !dec->video_packets)
        return SAVED_ERR_NOMEM;
    dec->audio_frame->media_type = SAVED_MEDIA_AUDIO;
    dec->video_frame->media_type = SAVED_MEDIA_VIDEO;

    // Attached before saved_open, so raising the owner's flag during a slow open lets it give up.
    if (dec->stop_flag)
        saved_watch_stop_flag(dec->layer, dec->stop_flag);
    const int ret = saved_open(dec->layer, url, dec->hw_allowed ? nullptr : "disablehw", 0);
    if (ret < 0)
        return ret;
    // has_audio and has_video decide which frame queues atEnd watches.
    saved_get_streams(dec->layer, &dec->has_audio, &dec->has_video);

    // The mutexes come after saved_open, so until here frame_mutex is null and get_*_frame return
    // SAVED_ERR_ARG.
    dec->frame_mutex = SDL_CreateMutex();
    dec->codec_mutex = SDL_CreateMutex();
    if (!dec->frame_mutex || !dec->codec_mutex)
        return SAVED_ERR_NOMEM;
    // Run flags go up here, before the threads start, and only here: a close
    // right after open clears them for good, even when a thread first runs
    // after it.
    dec->audio_running = 1;
    dec->video_running = 1;
    dec->reader_running = 1;
    // A thread may start running before the next is created; one that fails to start leaves a null
    // handle, which close skips.
    dec->audio_thread = SDL_CreateThread(adecoderLogic, "DECODER_LOGIC", dec);
    dec->video_thread = SDL_CreateThread(vdecoderLogic, "DECODER_LOGIC", dec);
    dec->reader_thread = SDL_CreateThread(getpktLogic, "GETPKT_LOGIC", dec);
    if (!dec->audio_thread || !dec->video_thread || !dec->reader_thread)
        return SAVED_ERR_NOMEM;
    return 0;
}

int mixplayer_decoder_input_drained(mixplayer_decoder *dec)
{
    if (!dec || !dec->audio_packets || !dec->video_packets)
        return 0;
    // Frames may still wait in the frame queues when this is true.
    return dec->reader_done.load() && mixplayer_queue_count(dec->audio_packets) == 0
           && mixplayer_queue_count(dec->video_packets) == 0;
}

int mixplayer_decoder_get_audio_frame(mixplayer_decoder *dec, saved_frame_record *rec)
{
    if (!dec || !dec->layer || !rec || !dec->frame_mutex)
        return SAVED_ERR_ARG;
    // At the end this returns the stored reader error without touching rec.
    if (atEnd(dec))
        return dec->error.load();
    // Only takers of frames lock frame_mutex; the decoder threads never do.
    MixLock lock(dec->frame_mutex);
    const int ret = mixplayer_queue_get(dec->audio_frames, rec);
    if (ret != 0 && dec->audio_failed.load())
        return -1;
    return ret;
}

int mixplayer_decoder_get_video_frame(mixplayer_decoder *dec, saved_frame_record *rec)
{
    if (!dec || !dec->layer || !rec || !dec->frame_mutex)
        return SAVED_ERR_ARG;
    if (atEnd(dec))
        return dec->error.load();
    MixLock lock(dec->frame_mutex);
    const int ret = mixplayer_queue_get(dec->video_frames, rec);
    // A video decoder that stopped on an error never fills its queue again:
    // report the failure instead of waiting for pictures forever.
    if (ret != 0 && dec->video_failed.load())
        return -1;
    return ret;
}

int mixplayer_decoder_seek(mixplayer_decoder *dec, double seconds)
{
    if (!dec || !dec->layer || !dec->codec_mutex)
        return SAVED_ERR_ARG;
    // Held for the whole seek, so no worker is inside the layer or between its generation check
    // and its put.
    MixLock codec(dec->codec_mutex);
    const int ret = saved_seek(dec->layer, seconds);
    // A failed seek returns before anything is flushed, so queued frames and the generation stay
    // as they were.
    if (ret < 0)
        return ret;
    // Decoders and queues are flushed before the generation rises, all under the lock, so workers
    // holding older items see the mismatch at their next locked check.
    saved_flush_decoders(dec->layer);
    mixplayer_queue_flush(dec->audio_frames);
    mixplayer_queue_flush(dec->video_frames);
    mixplayer_queue_flush(dec->audio_packets);
    mixplayer_queue_flush(dec->video_packets);
    dec->seek_position = seconds;
    ++dec->generation;
    // Only the end code is cleared so play can resume after the end; a read failure or decode
    // error stays, and the failed flags are not reset.
    if (dec->error.load() == SAVED_ERR_EOF)
        dec->error = 0;
    // Clearing reader_done wakes the reader from its idle wait within one 25 ms slice.
    dec->reader_done = 0;
    return ret;
}

int mixplayer_decoder_get_duration(mixplayer_decoder *dec, double *seconds)
{
    if (!dec || !dec->layer || !seconds)
        return SAVED_ERR_ARG;
    return saved_get_duration(dec->layer, seconds);
}

int mixplayer_decoder_get_video_params(mixplayer_decoder *dec, int *width, int *height, int *pix_fmt)
{
    if (!dec || !dec->layer)
        return SAVED_ERR_ARG;
    return saved_get_video_params(dec->layer, width, height, pix_fmt);
}

void mixplayer_decoder_close(mixplayer_decoder **decoder)
{
    if (!decoder || !*decoder)
        return;
    mixplayer_decoder *dec = *decoder;
    MIXLOG_D("in decoder close");
    // Flags drop first so each thread leaves its loop at its next check; its waits poll them in 25
    // ms slices, or 5 ms for an empty packet queue.
    dec->audio_running = 0;
    dec->video_running = 0;
    dec->reader_running = 0;
    // Joins come before any free, as the threads use the queues, records, layer and codec mutex
    // until they return.
    if (dec->audio_thread)
        SDL_WaitThread(dec->audio_thread, nullptr);
    if (dec->video_thread)
        SDL_WaitThread(dec->video_thread, nullptr);
    if (dec->reader_thread)
        SDL_WaitThread(dec->reader_thread, nullptr);
    mixplayer_queue_free(&dec->audio_frames);
    mixplayer_queue_free(&dec->video_frames);
    mixplayer_queue_free(&dec->audio_packets);
    mixplayer_queue_free(&dec->video_packets);
    saved_free_context(&dec->layer);
    saved_record_free_packet(&dec->reader_packet);
    saved_record_free_frame(&dec->audio_frame);
    saved_record_free_frame(&dec->video_frame);
    if (dec->frame_mutex)
        SDL_DestroyMutex(dec->frame_mutex);
    if (dec->codec_mutex)
        SDL_DestroyMutex(dec->codec_mutex);
    // The caller's pointer is nulled, so a second close returns at once.
    delete dec;
    *decoder = nullptr;
    MIXLOG_D("mixplayer decoder close");
}
