/*
 * Implements the volume backend on ALSA's simple-mixer interface. Each read or write opens a fresh
 * mixer on one card and uses the first element from a short name list that has the wanted playback
 * or capture volume. It converts between that element's raw range and percent, and the handle
 * closes the mixer on every return. Output uses the default card; the microphone uses the card its
 * device name names, then falls back to the default card.
 */
#include "platform/volume/systemvolume.h"

#include <QByteArray>
#include <QDebug>

#include <alsa/asoundlib.h>

#include <memory>

namespace zorv {

namespace {

struct MixerCloser
{
    void operator()(snd_mixer_t *mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

MixerHandle openMixer(const QString &card)
{
    snd_mixer_t *raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return {};
    MixerHandle mixer(raw);
    const QByteArray name = card.toUtf8();
    // Any failing step returns an empty handle, and the deleter of `mixer` closes what was already
    // opened.
    if (snd_mixer_attach(raw, name.constData()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0
        || snd_mixer_load(raw) < 0)
        return {};
    return mixer;
}

snd_mixer_elem_t *findElement(snd_mixer_t *mixer, const char *name)
{
    snd_mixer_selem_id_t *sid = nullptr;
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, name);
    return snd_mixer_find_selem(mixer, sid);
}

// One volume control: playback or capture side of a simple mixer element.
bool operate(const QString &card, const char *const *names, bool capture, SystemVolume::Mode mode,
             int &volume)
{
    // A write with an out-of-range percent fails before any mixer is opened. A read ignores the
    // value passed in.
    if (mode == SystemVolume::ModeWrite && (volume < 0 || volume > 100))
        return false;
    MixerHandle mixer = openMixer(card);
    if (!mixer)
        return false;
    snd_mixer_elem_t *elem = nullptr;
    // Names are tried in order, and the loop stops at the first element that has the needed kind
    // of volume. A name whose element lacks that kind is skipped.
    for (const char *const *name = names; *name && !elem; ++name) {
        snd_mixer_elem_t *candidate = findElement(mixer.get(), *name);
        if (candidate && (capture ? snd_mixer_selem_has_capture_volume(candidate)
                                  : snd_mixer_selem_has_playback_volume(candidate)))
            elem = candidate;
    }
    if (!elem)
        return false;
    long min = 0;
    long max = 0;
    const int rangeResult = capture ? snd_mixer_selem_get_capture_volume_range(elem, &min, &max)
                                    : snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
    // An empty or reversed range counts as a failure, so the percent conversion never divides by
    // zero.
    if (rangeResult < 0 || max <= min)
        return false;
    if (mode == SystemVolume::ModeRead) {
        long value = 0;
        // Only the front-left channel is read and taken as the element's volume; a write sets all
        // channels.
        const int r = capture ? snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value)
                              : snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value);
        if (r < 0)
            return false;
        volume = SystemVolume::percentFromRaw(min, max, value);
        return true;
    }
    if (mode != SystemVolume::ModeWrite)
        return false;
    const long value = SystemVolume::rawFromPercent(min, max, volume);
    const int r = capture ? snd_mixer_selem_set_capture_volume_all(elem, value)
                          : snd_mixer_selem_set_playback_volume_all(elem, value);
    return r >= 0;
}

class AlsaSystemVolume final : public SystemVolume
{
public:
    bool outputVolume(Mode mode, int &volume) override
    {
        static const char *const names[] = {"Master", "PCM", nullptr};
        return operate(QStringLiteral("default"), names, false, mode, volume);
    }

    bool micVolume(const QString &micName, Mode mode, int &volume) override
    {
        static const char *const names[] = {"Capture", "Mic", nullptr};
        const QString card = cardForDevice(micName);
        if (operate(card, names, true, mode, volume))
            return true;
        // The default card is tried only when the named card was a different one, so a failing
        // default is not asked twice.
        return card != QLatin1String("default") && operate(QStringLiteral("default"), names, true, mode, volume);
    }
};

} // namespace

SystemVolume *createDefaultSystemVolume()
{
    return new AlsaSystemVolume;
}

} // namespace zorv
