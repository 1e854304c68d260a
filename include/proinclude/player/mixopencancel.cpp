// Kept apart from the Qt code: the library's internal headers use names that
// Qt defines as macros.
#include "include/proinclude/player/mixopencancel.h"

#include "mediacore/core/mixcore.h"

namespace zorv {

void cancelMixOpen(mixplayer_handle *handle)
{
    if (handle && handle->core)
        handle->core->closing = 1;
}

} // namespace zorv
