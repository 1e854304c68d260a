#pragma once

#include "platform/gamma/displaygamma.h"

#include <QVector>

namespace kavolo::test {

// A recording stand-in for the display's gamma ramps (displaygamma.h). A test
// that links kavolo::gammafake before the libraries that set the gamma gets
// this applyGammaRamp instead of the display's: every ramp is recorded, none
// reaches a screen, and each call answers `gammaAccepts()`.
struct RecordedGammaRamp
{
    zorv::gamma::GammaChannel red;
    zorv::gamma::GammaChannel green;
    zorv::gamma::GammaChannel blue;
};

// The ramps applied so far, oldest first (GUI thread).
QVector<RecordedGammaRamp> recordedGammaRamps();
void clearRecordedGammaRamps();
// What applyGammaRamp answers; true at start.
void setGammaAccepts(bool accepts);

} // namespace kavolo::test
