#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include "common/soundout.h"

namespace kavolo::test {

// One call made on a player that the spy handed out.
struct SoundCall
{
    int player = 0;                 // 1 for the first player made while the spy is installed
    zorv::SoundOut::Kind kind = zorv::SoundOut::Kind::None;
    QString call;                   // "setSource", "setVolume", "play", "stop"
    QString file;                   // the player's source after the call
    qreal volume = 1.0;             // the player's volume after the call
    int loops = 0;                  // the loops of a play call
    bool accepted = true;           // setSource's result
    qint64 timeMs = 0;              // QDateTime::currentMSecsSinceEpoch() at the call
};

// Installs itself as the sound players' factory for its lifetime: every
// zorv::SoundOut made meanwhile records its calls here instead of sounding.
// A source is accepted as the real players accept it (an existing file).
// GUI thread only.
class SoundSpy
{
public:
    SoundSpy();
    ~SoundSpy();
    SoundSpy(const SoundSpy &) = delete;
    SoundSpy &operator=(const SoundSpy &) = delete;

    const QVector<SoundCall> &calls() const { return m_calls; }
    // The play calls, each with the source and volume it played at.
    QVector<SoundCall> plays() const;
    // The file names (without folder) of the play calls, in order.
    QStringList playedNames() const;
    int playersMade() const { return m_playersMade; }
    void clear() { m_calls.clear(); }

    void record(const SoundCall &call) { m_calls.append(call); }

private:
    QVector<SoundCall> m_calls;
    int m_playersMade = 0;
};

} // namespace kavolo::test
