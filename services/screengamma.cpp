/*
 * Builds a 256-entry gamma ramp per colour channel for the eye-care tint and hands it to the
 * platform layer.
 */
#include "services/screengamma.h"

#include "core/logging.h"

#include <cmath>
#include <limits>

namespace zorv {

namespace {

// Levels outside 0..500 give factors past the 16-bit range; such entries
// saturate instead of wrapping round into a scrambled ramp.
quint16 toEntry(double value)
{
    const double whole = std::trunc(value);
    if (whole <= 0.0)
        return 0;
    if (whole >= double(std::numeric_limits<quint16>::max()))
        return std::numeric_limits<quint16>::max();
    return quint16(whole);
}

} // namespace

GammaRamp screenGammaRamp(unsigned short scale, int level)
{
    // Level 0 gives t = 1 and every factor 1; level 500 gives t = 0, with green and blue at their
    // constant factors. Level 220 gives t = 0.56, green about 0.799 and blue about 0.598.
    const double t = ((500 - level) - 0.0) / 500.0;
    const double red = (1 - t) + t;
    const double green = (1 - t) * 0.54360078 + t;
    const double blue = (1 - t) * 0.08679949 + t;

    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // E.g. scale 220, i = 255 gives 56100, and at level 220 the entries come out as red 56100,
        // green 44834 and blue 33558.
        const quint16 value = quint16(unsigned(scale) * unsigned(i));
        ramp.red[i] = toEntry(value * red);
        ramp.green[i] = toEntry(value * green);
        ramp.blue[i] = toEntry(value * blue);
    }
    return ramp;
}

int setScreenGamma(unsigned short scale, int level)
{
    const GammaRamp ramp = screenGammaRamp(scale, level);
    const bool ok = gamma::applyGammaRamp(ramp.red, ramp.green, ramp.blue);
    if (!ok)
        ZLOG << "the display took no gamma ramp; level " << level << ", scale " << int(scale);
    // The platform's bool is turned into 1 or 0 for callers that expect an int.
    return ok ? 1 : 0;
}

} // namespace zorv
