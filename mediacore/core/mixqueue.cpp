/*
 * Implements the bounded ring queues declared in mixqueue.h. Every slot record is allocated once
 * in mixplayer_queue_alloc and then reused, so put and get only copy fields into or out of records
 * that already exist. Put writes at write_pos and get reads at read_pos, each under the queue's
 * SDL mutex, and both advance modulo the capacity, with count telling a full queue from an empty
 * one. The templated helpers move frame records by swapping buffers and copy packet records by
 * taking a reference plus a byte copy. Flush resets the positions without freeing any slot
 * buffers.
 */
#include "mediacore/core/mixqueue.h"

#include "mediacore/core/mixlock.h"

#include <SDL2/SDL_mutex.h>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

namespace {

// Copies the bytes into dst's own buffer, growing it only when it is too small.
bool copyBytes(uint8_t **dst, int *capacity, const uint8_t *src, int size)
{
    // An empty or missing source counts as success and leaves dst's old bytes and capacity
    // untouched.
    if (size <= 0 || !src)
        return true;
    // capacity tracks the allocated size, not the used size. For example, with capacity 4096 a
    // 1000-byte copy reuses the buffer, while a 5000-byte copy frees it and allocates exactly
    // 5000.
    if (*capacity < size || !*dst) {
        av_freep(dst);
        *dst = static_cast<uint8_t *>(av_malloc(size));
        *capacity = *dst ? size : 0;
        if (!*dst)
            return false;
    }
    std::memcpy(*dst, src, size);
    return true;
}

void copyFrameFields(saved_frame_record *dst, const saved_frame_record *src)
{
    dst->duration = src->duration;
    dst->pts = src->pts;
    dst->media_type = src->media_type;
    dst->samples = src->samples;
    dst->format = src->format;
    dst->channels = src->channels;
    dst->width = src->width;
    dst->height = src->height;
    std::memcpy(dst->linesize, src->linesize, sizeof dst->linesize);
    dst->size = src->size;
}

// Pictures are large: rather than copying the bytes twice on their way
// through the queue, the record and the slot trade buffers. The giver gets
// back a buffer it will overwrite with its next frame anyway.
bool moveFrame(saved_frame_record *dst, saved_frame_record *src)
{
    // The buffers are swapped rather than copied, so each side keeps an allocation whose capacity
    // matches it. On get, the consumer's old buffer goes back into the slot.
    copyFrameFields(dst, src);
    std::swap(dst->data, src->data);
    std::swap(dst->capacity, src->capacity);
    return true;
}

bool copyPacket(saved_packet_record *dst, const saved_packet_record *src)
{
    dst->duration = src->duration;
    dst->pts = src->pts;
    dst->media_type = src->media_type;
    dst->size = src->size;
    // The reference is only taken when the destination owns an AVPacket. Unreferencing first
    // releases whatever that record held before, and a null source packet leaves it empty.
    if (dst->pkt) {
        av_packet_unref(dst->pkt);
        if (src->pkt && av_packet_ref(dst->pkt, src->pkt) < 0)
            return false;
    }
    return copyBytes(&dst->data, &dst->capacity, src->data, src->size);
}

template <typename Slot, typename Source, typename Copy>
int putRecord(mixplayer_queue *q, Source *rec, int kind, Copy copy)
{
    if (!q || !rec)
        return MIXQ_ERR_ARG;
    if (q->kind != kind)
        return MIXQ_ERR_KIND;
    MixLock lock(q->mutex);
    // A full queue is refused with -2 and nothing is overwritten, so the producer has to retry
    // later.
    if (q->count >= q->capacity)
        return MIXQ_ERR_FULL_OR_EMPTY;
    auto *slot = static_cast<Slot *>(q->records[q->write_pos]);
    // If the copy fails, the positions and count stay unchanged, although the slot may already
    // hold some of the new fields.
    if (!copy(slot, rec))
        return MIXQ_ERR_ARG;
    // For example, with capacity 30 and write_pos 29 the next write goes to slot 0.
    q->write_pos = (q->write_pos + 1) % q->capacity;
    ++q->count;
    return 0;
}

template <typename Record, typename Copy>
int getRecord(mixplayer_queue *q, Record *rec, int kind, Copy copy)
{
    if (!q || !rec)
        return MIXQ_ERR_ARG;
    if (q->kind != kind)
        return MIXQ_ERR_KIND;
    MixLock lock(q->mutex);
    // The same -2 code means "empty" here, so it carries a different meaning on put and get.
    if (q->count <= 0)
        return MIXQ_ERR_FULL_OR_EMPTY;
    auto *slot = static_cast<Record *>(q->records[q->read_pos]);
    if (!copy(rec, slot))
        return MIXQ_ERR_ARG;
    q->read_pos = (q->read_pos + 1) % q->capacity;
    --q->count;
    return 0;
}

} // namespace

mixplayer_queue *mixplayer_queue_alloc(int kind)
{
    if (kind != MIXQ_KIND_FRAME && kind != MIXQ_KIND_PACKET)
        return nullptr;
    // av_mallocz zeroes the queue, so the positions and count start at 0 and a partial failure
    // leaves null pointers that free can skip.
    auto *q = static_cast<mixplayer_queue *>(av_mallocz(sizeof(mixplayer_queue)));
    if (!q)
        return nullptr;
    q->kind = kind;
    // A frame queue holds 30 records and a packet queue holds 500, all allocated up front.
    q->capacity = kind == MIXQ_KIND_FRAME ? MIXQ_FRAME_CAPACITY : MIXQ_PACKET_CAPACITY;
    q->records = static_cast<void **>(av_calloc(q->capacity, sizeof(void *)));
    q->mutex = SDL_CreateMutex();
    bool ok = q->records && q->mutex;
    for (int i = 0; ok && i < q->capacity; ++i) {
        q->records[i] = kind == MIXQ_KIND_FRAME ? static_cast<void *>(saved_record_alloc_frame())
                                              : static_cast<void *>(saved_record_alloc_packet());
        ok = q->records[i] != nullptr;
    }
    // On failure, mixplayer_queue_free releases whatever was built and av_freep sets q to null, so
    // the caller receives nullptr.
    if (!ok)
        mixplayer_queue_free(&q);
    return q;
}

void mixplayer_queue_free(mixplayer_queue **queue)
{
    if (!queue || !*queue)
        return;
    mixplayer_queue *q = *queue;
    // The loop stops at the first null record pointer only through the record free functions, so
    // this relies on them accepting a pointer to null.
    for (int i = 0; q->records && i < q->capacity; ++i) {
        if (q->kind == MIXQ_KIND_FRAME) {
            auto *rec = static_cast<saved_frame_record *>(q->records[i]);
            saved_record_free_frame(&rec);
        } else {
            auto *rec = static_cast<saved_packet_record *>(q->records[i]);
            saved_record_free_packet(&rec);
        }
    }
    av_freep(&q->records);
    if (q->mutex)
        SDL_DestroyMutex(q->mutex);
    av_freep(queue);
}

int mixplayer_queue_put(mixplayer_queue *queue, saved_frame_record *rec)
{
    return putRecord<saved_frame_record>(queue, rec, MIXQ_KIND_FRAME, moveFrame);
}

int mixplayer_queue_put(mixplayer_queue *queue, const saved_packet_record *rec)
{
    return putRecord<saved_packet_record>(queue, rec, MIXQ_KIND_PACKET, copyPacket);
}

int mixplayer_queue_get(mixplayer_queue *queue, saved_frame_record *rec)
{
    return getRecord(queue, rec, MIXQ_KIND_FRAME, moveFrame);
}

int mixplayer_queue_get(mixplayer_queue *queue, saved_packet_record *rec)
{
    return getRecord(queue, rec, MIXQ_KIND_PACKET, copyPacket);
}

int mixplayer_queue_flush(mixplayer_queue *queue)
{
    if (!queue)
        return MIXQ_ERR_ARG;
    MixLock lock(queue->mutex);
    // Only positions, count and timestamps are reset. The frame and byte buffers stay allocated
    // for reuse after a seek.
    queue->read_pos = 0;
    queue->write_pos = 0;
    queue->count = 0;
    for (int i = 0; i < queue->capacity; ++i) {
        if (queue->kind == MIXQ_KIND_FRAME) {
            auto *rec = static_cast<saved_frame_record *>(queue->records[i]);
            rec->pts = 0.0;
            rec->duration = 0.0;
        } else {
            auto *rec = static_cast<saved_packet_record *>(queue->records[i]);
            rec->pts = 0.0;
            rec->duration = 0.0;
            // Let go of the demuxer's buffers now; the byte copies stay for reuse.
            if (rec->pkt)
                av_packet_unref(rec->pkt);
        }
    }
    return 0;
}

int mixplayer_queue_count(mixplayer_queue *queue)
{
    if (!queue)
        return MIXQ_ERR_ARG;
    MixLock lock(queue->mutex);
    return queue->count;
}

double mixplayer_queue_slot_pts(mixplayer_queue *queue, int slot)
{
    // An invalid slot gives -1.0, a value that a real presentation time reset to 0.0 by flush
    // cannot take.
    if (!queue || slot < 0 || slot >= queue->capacity)
        return -1.0;
    MixLock lock(queue->mutex);
    if (queue->kind == MIXQ_KIND_FRAME)
        return static_cast<saved_frame_record *>(queue->records[slot])->pts;
    return static_cast<saved_packet_record *>(queue->records[slot])->pts;
}
