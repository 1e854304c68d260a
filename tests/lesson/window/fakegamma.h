#pragma once

#include "services/screengamma.h"

#include <QVector>

// A recording stand-in of the display's gamma layer: every ramp the client
// loads lands here instead of on the X server of the suite.
namespace fakegamma {

// The ramps loaded so far, oldest first.
QVector<zorv::GammaRamp> loadedRamps();
void clear();
// True when `ramp` is the client's ramp for (scale, level).
bool isRamp(const zorv::GammaRamp &ramp, unsigned short scale, int level);

} // namespace fakegamma
