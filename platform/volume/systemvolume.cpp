/*
 * Holds the shared parts of the volume backend: the process-wide instance, the conversion between
 * a mixer's raw range and percent, and the mapping from a device name to a card name. The instance
 * is the one installed by setInstance if there is one; otherwise it is a built-in backend made on
 * first use and kept until program exit.
 */
#include "platform/volume/systemvolume.h"

#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace zorv {

namespace {
SystemVolume *g_installed = nullptr;
}

SystemVolume::~SystemVolume() = default;

SystemVolume *SystemVolume::instance()
{
    if (g_installed)
        return g_installed;
    // Made once, by the first call that finds nothing installed. A later setInstance hides it but
    // does not destroy it.
    static std::unique_ptr<SystemVolume> builtIn(createDefaultSystemVolume());
    return builtIn.get();
}

void SystemVolume::setInstance(SystemVolume *volume)
{
    g_installed = volume;
}

int SystemVolume::percentFromRaw(long min, long max, long value)
{
    if (max <= min)
        return 0;
    const double share = static_cast<double>(value - min) / static_cast<double>(max - min);
    // For range 0..65536 and value 32768, the share is 0.5, which gives 50.
    return qBound(0, static_cast<int>(std::lround(share * 100.0)), 100);
}

long SystemVolume::rawFromPercent(long min, long max, int percent)
{
    const int p = qBound(0, percent, 100);
    // For range 0..87 and 50 percent, 43.5 rounds away from zero to 44. A percent of 150 is first
    // clamped to 100.
    return min + std::lround(static_cast<double>(max - min) * p / 100.0);
}

QString SystemVolume::cardForDevice(const QString &deviceName)
{
    static const QRegularExpression cardId(QStringLiteral("CARD=([^,:\\s]+)"));
    static const QRegularExpression cardNumber(QStringLiteral("^(?:plug)?hw:(\\d+)"));
    const QRegularExpressionMatch byId = cardId.match(deviceName);
    if (byId.hasMatch())
        return QStringLiteral("hw:") + byId.captured(1);
    const QRegularExpressionMatch byNumber = cardNumber.match(deviceName);
    if (byNumber.hasMatch())
        return QStringLiteral("hw:") + byNumber.captured(1);
    return QStringLiteral("default");
}

} // namespace zorv
