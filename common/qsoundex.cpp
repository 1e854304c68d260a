/*
 * Passes source, play and volume calls on to a zorv::SoundOut effect player. The player is made in
 * the constructor and made again on demand if it is missing. The destructor stops it only while it
 * is playing.
 */
#include "common/qsoundex.h"

#include <QDateTime>
#include <QDebug>

#include "common/soundout.h"

QSoundEx::QSoundEx()
{
    effect();
}

QSoundEx::~QSoundEx()
{
    if (m_effect && m_effect->isPlaying())
        m_effect->stop();
}

zorv::SoundOut *QSoundEx::effect()
{
    if (!m_effect)
        m_effect = zorv::SoundOut::create(zorv::SoundOut::Kind::Effect);
    return m_effect.get();
}

bool QSoundEx::setSource(const QString &file)
{
    return effect()->setSource(file);
}

void QSoundEx::play(int loops)
{
    effect()->play(loops);
    // Logs the time of each play in milliseconds since the epoch.
    qDebug().noquote() << "---- QSoundEx::" << QDateTime::currentMSecsSinceEpoch();
}

void QSoundEx::setVolume(qreal volume)
{
    effect()->setVolume(volume);
}
