#pragma once

// Bounded ring queues of packet or frame records. Put and get copy the
// record's fields; packet bytes are copied, frame bytes change hands (the
// record and the slot swap buffers), so producer and consumer never share one
// and a picture is not copied on its way through.

#include "mediacore/saved/savedlayer.h"

struct SDL_mutex;

enum { MIXQ_KIND_FRAME = 0, MIXQ_KIND_PACKET = 1 };
enum { MIXQ_FRAME_CAPACITY = 30, MIXQ_PACKET_CAPACITY = 500 };

enum { MIXQ_ERR_FULL_OR_EMPTY = -2, MIXQ_ERR_KIND = -3, MIXQ_ERR_ARG = -255 };

struct mixplayer_queue {
    int kind;
    int capacity;
    void **records; // saved_frame_record* or saved_packet_record* (not "slots": Qt defines that word)
    int read_pos;
    int write_pos;
    int count;
    SDL_mutex *mutex;
};

mixplayer_queue *mixplayer_queue_alloc(int kind);
void mixplayer_queue_free(mixplayer_queue **queue);

// A frame record given to put holds unspecified bytes afterwards.
int mixplayer_queue_put(mixplayer_queue *queue, saved_frame_record *rec);
int mixplayer_queue_put(mixplayer_queue *queue, const saved_packet_record *rec);
int mixplayer_queue_get(mixplayer_queue *queue, saved_frame_record *rec);
int mixplayer_queue_get(mixplayer_queue *queue, saved_packet_record *rec);
int mixplayer_queue_flush(mixplayer_queue *queue);

int mixplayer_queue_count(mixplayer_queue *queue);
// Presentation time held in a slot (by slot index, not by read order).
double mixplayer_queue_slot_pts(mixplayer_queue *queue, int slot);
