/*
 * Allocates and frees the packet and frame records used by saved_read_packet and saved_get_frame,
 * with FFmpeg's allocator. Zero-filling leaves data null and capacity 0, so the first read
 * allocates. The -1 fields mean nothing has been read yet.
 */
#include "mediacore/saved/savedinternal.h"

#include <cstdlib>
#include <new>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

saved_packet_record *saved_record_alloc_packet(void)
{
    auto *rec = static_cast<saved_packet_record *>(av_mallocz(sizeof(saved_packet_record)));
    if (!rec)
        return nullptr;
    // saved_read_packet rejects a record without a packet, so one is made here.
    rec->pkt = av_packet_alloc();
    if (!rec->pkt) {
        av_free(rec);
        return nullptr;
    }
    rec->duration = -1.0;
    rec->pts = -1.0;
    rec->media_type = -1;
    rec->size = -1;
    return rec;
}

// data and capacity stay, so the buffer is reused by the next read.
void saved_record_clear_packet(saved_packet_record *rec)
{
    if (!rec)
        return;
    if (rec->pkt)
        av_packet_unref(rec->pkt);
    rec->duration = -1.0;
    rec->pts = -1.0;
    rec->media_type = -1;
    rec->size = -1;
}

void saved_record_free_packet(saved_packet_record **rec)
{
    if (!rec || !*rec)
        return;
    // All three calls null what they free, including the caller's pointer.
    av_packet_free(&(*rec)->pkt);
    av_freep(&(*rec)->data);
    av_freep(rec);
}

saved_frame_record *saved_record_alloc_frame(void)
{
    // frame stays null until set elsewhere; av_frame_free ignores null.
    auto *rec = static_cast<saved_frame_record *>(av_mallocz(sizeof(saved_frame_record)));
    if (!rec)
        return nullptr;
    rec->duration = -1.0;
    rec->pts = -1.0;
    rec->media_type = -1;
    rec->size = -1;
    return rec;
}

void saved_record_free_frame(saved_frame_record **rec)
{
    if (!rec || !*rec)
        return;
    av_frame_free(&(*rec)->frame);
    av_freep(&(*rec)->data);
    av_freep(rec);
}
