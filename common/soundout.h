#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace zorv {

// One player of short local sound files (answer sheets, awards, countdowns).
// Two kinds sit behind it: the low-latency effect player for short WAV files,
// and the media player that also decodes compressed files. Both run on one
// sound thread of the process: making a player costs the GUI thread nothing
// (the audio service and the media framework start there), and its calls reach
// it in order. Tests replace both with their own players through
// setFactory(). GUI thread only.
class SoundOut
{
public:
    enum class Kind { None, Effect, Media };
    using Factory = std::function<std::unique_ptr<SoundOut>(Kind)>;

    virtual ~SoundOut();

    // False, and nothing changes, for an empty name or a missing file.
    virtual bool setSource(const QString &file) = 0;
    // 0.0 (silent) to 1.0 (full); values outside are clamped.
    virtual void setVolume(qreal volume) = 0;
    // Plays the source `loops` times (below 1: once; QSoundEffect::Infinite for ever).
    virtual void play(int loops) = 0;
    virtual void stop() = 0;
    // True from play() until stop() or the last round's end (or a failure).
    virtual bool isPlaying() const = 0;

    // A player of the given kind: the installed factory's, or Qt Multimedia's.
    static std::unique_ptr<SoundOut> create(Kind kind);
    // Replaces the players that create() makes; an empty factory restores Qt's.
    static void setFactory(Factory factory);
};

} // namespace zorv
