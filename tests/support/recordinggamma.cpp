/*
 * Replaces the display's gamma call with one that appends each ramp to a list kept at namespace
 * scope and answers a flag the tests set. The list lasts until it is cleared.
 */
#include "recordinggamma.h"

namespace {

QVector<kavolo::test::RecordedGammaRamp> g_ramps;
bool g_accepts = true;

} // namespace

namespace zorv::gamma {

bool applyGammaRamp(const GammaChannel &red, const GammaChannel &green, const GammaChannel &blue)
{
    g_ramps.append({red, green, blue});
    return g_accepts;
}

} // namespace zorv::gamma

namespace kavolo::test {

QVector<RecordedGammaRamp> recordedGammaRamps()
{
    return g_ramps;
}

void clearRecordedGammaRamps()
{
    g_ramps.clear();
}

void setGammaAccepts(bool accepts)
{
    g_accepts = accepts;
}

} // namespace kavolo::test
