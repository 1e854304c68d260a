#include "fakegamma.h"

#include "platform/gamma/displaygamma.h"

namespace {
QVector<zorv::GammaRamp> &ramps()
{
    static QVector<zorv::GammaRamp> list;
    return list;
}
} // namespace

// Linked into the test program ahead of the platform library, so the
// library's X11 implementation is not pulled in.
namespace zorv::gamma {
bool applyGammaRamp(const GammaChannel &red, const GammaChannel &green, const GammaChannel &blue)
{
    ramps().append(zorv::GammaRamp{red, green, blue});
    return true;
}
} // namespace zorv::gamma

namespace fakegamma {

QVector<zorv::GammaRamp> loadedRamps()
{
    return ramps();
}

void clear()
{
    ramps().clear();
}

bool isRamp(const zorv::GammaRamp &ramp, unsigned short scale, int level)
{
    const zorv::GammaRamp expected = zorv::screenGammaRamp(scale, level);
    return ramp.red == expected.red && ramp.green == expected.green && ramp.blue == expected.blue;
}

} // namespace fakegamma
