#pragma once

#include <QtGlobal>

#include <array>

namespace zorv::gamma {

using GammaChannel = std::array<quint16, 256>;

// Loads the three 256-entry channels into the gamma ramp of every screen of
// the display (resampled when a screen's ramp has another size). False when
// there is no display, the display has no gamma ramps or it refuses them.
// Call from the GUI thread.
bool applyGammaRamp(const GammaChannel &red, const GammaChannel &green, const GammaChannel &blue);

} // namespace zorv::gamma
