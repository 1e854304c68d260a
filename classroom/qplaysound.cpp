#include "classroom/qplaysound.h"

#include "core/logging.h"

QPlaySound::QPlaySound() = default;

QPlaySound::~QPlaySound() = default;

void QPlaySound::Play()
{
    if (!m_player) {
        ZLOG << " 声音播放器对象为空 ";
        return;
    }
    m_player->play(1);
}

void QPlaySound::Stop()
{
    if (!m_player) {
        ZLOG << " 声音播放器对象为空 ";
        return;
    }
    m_player->stop();
}
