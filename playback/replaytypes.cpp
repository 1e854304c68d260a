/*
 * Maps a VideoRateEM index to its display name; any index outside 0..3 gives an empty QString.
 */
#include "playback/replaytypes.h"

namespace zorv {

QString videoRateName(int rate)
{
    switch (rate) {
    case RateLD:
        return QStringLiteral("流畅");
    case RateSD:
        return QStringLiteral("标清");
    case RateHD:
        return QStringLiteral("高清");
    case RateSource:
        return QStringLiteral("原画");
    default:
        return QString();
    }
}

} // namespace zorv
