/*
 * Wraps a SoundTouch engine behind C functions that take and return interleaved 16-bit frames.
 * Each instance owns its engine, a channel count that turns frame counts into sample counts, and
 * one scratch buffer that both putting and receiving use. Samples are converted to the engine's
 * sample type on the way in and back to 16-bit on the way out. soundtouch_setup should run before
 * samples flow so the channels and rate match the stream.
 */
#include "mediacore/core/soundtouchshim.h"

#include <SoundTouch.h>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

struct soundtouch_instance {
    soundtouch::SoundTouch engine;
    unsigned channels = 2;
    // Grows to the largest frames × channels seen so far and never shrinks; put and receive both
    // reuse it.
    std::vector<soundtouch::SAMPLETYPE> scratch;
};

namespace {

soundtouch::SAMPLETYPE toSample(short value)
{
#ifdef SOUNDTOUCH_INTEGER_SAMPLES
    return value;
#else
    // Dividing by 32768 maps -32768..32767 onto -1.0..just under 1.0; for example 16384 becomes
    // 0.5.
    return static_cast<float>(value) / 32768.0f;
#endif
}

short fromSample(soundtouch::SAMPLETYPE value)
{
#ifdef SOUNDTOUCH_INTEGER_SAMPLES
    return value;
#else
    const float scaled = std::round(value * 32768.0f);
    // The clamp comes before the cast so engine output past full scale saturates instead of
    // wrapping: 1.2 gives 39321.6, rounds to 39322, and is clamped to 32767.
    return static_cast<short>(std::clamp(scaled, -32768.0f, 32767.0f));
#endif
}

} // namespace

soundtouch_instance *soundtouch_create(void)
{
    return new (std::nothrow) soundtouch_instance;
}

void soundtouch_destroy(soundtouch_instance *st)
{
    delete st;
}

void soundtouch_setup(float tempo_change, float rate_change, unsigned channels, int sample_rate,
                      soundtouch_instance *st)
{
    if (!st || channels == 0 || sample_rate <= 0)
        return;
    st->channels = channels;
    st->engine.setSampleRate(static_cast<unsigned>(sample_rate));
    st->engine.setChannels(channels);
    // A zero change leaves the engine's current tempo or rate as it is.
    if (tempo_change != 0.0f)
        st->engine.setTempoChange(tempo_change);
    if (rate_change != 0.0f)
        st->engine.setRateChange(rate_change);
    st->engine.setSetting(SETTING_USE_QUICKSEEK, 1);
    st->engine.setSetting(SETTING_USE_AA_FILTER, 1);
}

void soundtouch_put_samples(const short *samples, unsigned frames, soundtouch_instance *st)
{
    if (!st || !samples || frames == 0)
        return;
    const size_t count = static_cast<size_t>(frames) * st->channels;
    // The frame count is multiplied by the channel count: 512 stereo frames need 1024 samples of
    // room.
    st->scratch.resize(std::max(st->scratch.size(), count));
    for (size_t i = 0; i < count; ++i)
        st->scratch[i] = toSample(samples[i]);
    st->engine.putSamples(st->scratch.data(), frames);
}

unsigned soundtouch_receive_samples(short *output, unsigned max_frames, soundtouch_instance *st)
{
    if (!st || !output || max_frames == 0)
        return 0;
    const size_t count = static_cast<size_t>(max_frames) * st->channels;
    st->scratch.resize(std::max(st->scratch.size(), count));
    const unsigned got = st->engine.receiveSamples(st->scratch.data(), max_frames);
    // Only the frames the engine returned are converted, so output past got × channels is left
    // untouched.
    for (size_t i = 0; i < static_cast<size_t>(got) * st->channels; ++i)
        output[i] = fromSample(st->scratch[i]);
    return got;
}

void soundtouch_set_tempo(float percent, soundtouch_instance *st)
{
    if (st)
        st->engine.setTempoChange(percent);
}
