#pragma once

#include <QMetaType>
#include <QRect>
#include <QtGlobal>

// One event mark on the time line of a recorded lesson or a replay. A plain
// value, copied field by field; it crosses queued connections and the
// progress slider's hover signal, so it is a Qt meta type ("PlayBackStc").
//
// A default record (event type -1, mark -100, null picture rectangle) stands
// for "no mark"; the slider sends it when the mouse is over no flag. Seen as
// memory, the null rectangle (0, 0)-(-1, -1) is the pair of 64-bit words 0
// and -1 that frames carry along unchanged.
struct PlayBackStc
{
    // Kind of in-class event (1 red packet, 2 answer sheet, 3 lesson test,
    // 4 special effect, 5 H5 courseware); -1 for no event.
    int eventType = -1;
    // Video time of the event, in the unit of the slider's range (ms).
    qint64 videoMillisecond = 0;
    // The event's object id on the server.
    qint64 eventObjectId = 0;
    // x of the flag on the progress slider in pixels; negative: not placed.
    int markerX = -100;
    // Already re-enacted during the current pass over the video.
    bool fired = false;
    // Where the frame last drew the hover picture of this mark.
    QRect imageRect;
};

Q_DECLARE_METATYPE(PlayBackStc)
