#pragma once

#include <QMetaType>

// The status of a player engine, as the engines report it and the lesson
// frames read it. 0..8 come from the media player library, 10..18 from the
// second engine's media states (9 is not used).
enum zorvPlayerStatusEm : int {
    PS_None = -1,
    PS_Stopped = 0,
    PS_End = 1,
    PS_Opening = 2,
    PS_Paused = 3,
    PS_Buffering = 4,
    PS_Playing = 5,
    PS_Resumed = 6,
    PS_AudioDeviceError = 7,
    PS_VideoRenderError = 8,
    PS_UnknownMedia = 10,
    PS_NoMedia = 11,
    PS_LoadingMedia = 12,
    PS_LoadedMedia = 13,
    PS_StalledMedia = 14,
    PS_BufferingMedia = 15,
    PS_BufferedMedia = 16,
    PS_EndOfMedia = 17,
    PS_InvalidMedia = 18,
};

// The name used in signal signatures; registered as a meta type by the player
// facade so that a status can cross threads through queued connections.
typedef zorvPlayerStatusEm zorvPlayerStatus;

Q_DECLARE_METATYPE(zorvPlayerStatus)

namespace zorv {

// Whether a lesson frame's viewing heartbeat goes out: not while the engine is
// paused, nor while the last status says the pupil is not watching (no status
// yet, stopped or failed, ended, paused, buffering or seeking, and the media
// states for no media, loading, buffering, end of media and invalid media).
bool heartbeatDue(int lastStatus, bool enginePaused);

} // namespace zorv
