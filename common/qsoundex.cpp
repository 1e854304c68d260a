#include "qsoundex.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

QSoundEx::QSoundEx()
{
    effect();
}

QSoundEx::~QSoundEx()
{
    if (m_effect) {
        if (m_effect->isPlaying())
            m_effect->stop();
        delete m_effect;
        m_effect = nullptr;
    }
}

QSoundEffect *QSoundEx::effect()
{
    if (!m_effect)
        m_effect = new QSoundEffect;
    return m_effect;
}

bool QSoundEx::setSource(const QString &file)
{
    QSoundEffect *sound = effect();
    if (file.isEmpty() || !QFile::exists(file))
        return false;
    sound->setSource(QUrl::fromLocalFile(file));
    return true;
}

void QSoundEx::play(int loops)
{
    QSoundEffect *sound = effect();
    sound->setLoopCount(loops);
    sound->play();
    qDebug().noquote() << "---- QSoundEx::" << QDateTime::currentMSecsSinceEpoch();
}

void QSoundEx::setVolume(qreal volume)
{
    effect()->setVolume(volume);
}
