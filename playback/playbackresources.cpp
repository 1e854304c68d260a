#include "playback/playbackresources.h"

#include <QtGlobal>

#include "common/widgetresources.h"
#include "context/appresources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPlaybackResources()
{
    Q_INIT_RESOURCE(playback);
}

namespace zorv {

void initPlaybackResources()
{
    static const bool registered = [] {
        registerPlaybackResources();
        // The forms also use pictures compiled into the application core
        // (close2.png) and the shared widgets (the slider flag).
        initAppResources();
        initCommonWidgetResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace zorv
