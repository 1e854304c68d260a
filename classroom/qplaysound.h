#pragma once

#include <memory>

#include "common/soundout.h"

// Holds the one player with which the lesson view plays the short sounds that
// pages ask for. The owner creates the player (a media-kind zorv::SoundOut),
// sets its file and volume; the holder frees it. GUI thread only.
class QPlaySound
{
public:
    QPlaySound();
    ~QPlaySound();
    QPlaySound(const QPlaySound &) = delete;
    QPlaySound &operator=(const QPlaySound &) = delete;

    // Without a player both only write a log line.
    void Play();
    void Stop();

    std::unique_ptr<zorv::SoundOut> m_player;
};
