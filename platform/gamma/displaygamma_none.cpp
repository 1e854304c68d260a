/*
 * Stub used where no gamma API is available: every request fails.
 */
#include "platform/gamma/displaygamma.h"

namespace zorv::gamma {

bool applyGammaRamp(const GammaChannel &, const GammaChannel &, const GammaChannel &)
{
    return false;
}

} // namespace zorv::gamma
