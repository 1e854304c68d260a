#pragma once

#include <QString>

namespace zorv {

// The system volumes the device check reads and writes, in percent (0..100).
// A read fills `volume` only on success; a failed operation leaves it as it
// was. The backend is chosen by CMake; tests install a fake with setInstance.
class SystemVolume
{
public:
    enum Mode { ModeNone = 0, ModeWrite = 1, ModeRead = 2 };

    virtual ~SystemVolume();

    // The default output (playback) volume.
    virtual bool outputVolume(Mode mode, int &volume) = 0;
    // The capture volume of the sound card that `micName` names (the default
    // card when the name names none).
    virtual bool micVolume(const QString &micName, Mode mode, int &volume) = 0;

    // The installed backend (the built-in one unless a test installed another;
    // not owned by the caller).
    static SystemVolume *instance();
    // Null restores the built-in backend. The caller keeps ownership.
    static void setInstance(SystemVolume *volume);

    // Mixer arithmetic, rounded to the nearest step.
    static int percentFromRaw(long min, long max, long value);
    static long rawFromPercent(long min, long max, int percent);
    // The ALSA control name ("hw:<n>" or "hw:<id>") of the card a device
    // name names ("...CARD=<id>..." or "hw:<n>..."); "default" otherwise.
    static QString cardForDevice(const QString &deviceName);
};

// Made by the built-in backend (systemvolume_<backend>.cpp).
SystemVolume *createDefaultSystemVolume();

} // namespace zorv
