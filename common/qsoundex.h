#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace zorv {
class SoundOut;
}

// Plays one local sound file (effects, contest results) through an effect
// player (zorv::SoundOut). Without an audio device the effect fails on its own without a
// message box or a crash. Not a QObject; GUI thread only.
class QSoundEx
{
public:
    QSoundEx();
    ~QSoundEx();
    QSoundEx(const QSoundEx &) = delete;
    QSoundEx &operator=(const QSoundEx &) = delete;

    // False for an empty name or a missing file (nothing changes).
    bool setSource(const QString &file);
    void play(int loops);
    // 0.0 (silent) to 1.0 (full).
    void setVolume(qreal volume);

private:
    // Creates the player again should it be gone.
    zorv::SoundOut *effect();

    std::unique_ptr<zorv::SoundOut> m_effect;
};
