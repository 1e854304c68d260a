/*
 * Decides from the pause flag and the last status whether a viewing heartbeat is due.
 */
#include "include/proinclude/player/zorvplayerstatus.h"

namespace zorv {

bool heartbeatDue(int lastStatus, bool enginePaused)
{
    if (enginePaused)
        return false;
    switch (lastStatus) {
    case PS_None:
    case PS_Stopped:
    case PS_End:
    case PS_Paused:
    case PS_Buffering:
    case PS_UnknownMedia:
    case PS_NoMedia:
    case PS_LoadingMedia:
    case PS_BufferingMedia:
    case PS_EndOfMedia:
    case PS_InvalidMedia:
        return false;
    // Any other value, including unlisted numbers, counts as watching.
    default:
        return true;
    }
}

} // namespace zorv
