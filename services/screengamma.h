#pragma once

#include "platform/gamma/displaygamma.h"

namespace zorv {

struct GammaRamp
{
    gamma::GammaChannel red{};
    gamma::GammaChannel green{};
    gamma::GammaChannel blue{};
};

// The eye-care tint: `level` runs from 0 (no tint) to 500 (full tint) and is
// not clamped; `scale` is the step of the ramp per entry (255 gives the
// identity ramp at level 0). Level 220 with scale 220 is the warm tint, level
// 0 with scale 255 the normal screen.
GammaRamp screenGammaRamp(unsigned short scale, int level);

// Applies screenGammaRamp to the display; non-zero on success, 0 where the
// display has no gamma ramps or refuses them. GUI thread.
int setScreenGamma(unsigned short scale, int level);

} // namespace zorv
