#include "qtavplayer.h"

#include "logging.h"

#include <QMutexLocker>
#include <QWidget>

namespace zorv {

QtAvPlayer::QtAvPlayer(QObject *parent)
    : QObject(parent)
{
    ZLOG << " --------------------------------- QtAv player version: " << "1.12.0";
}

QtAvPlayer::~QtAvPlayer()
{
    ZLOG << "析构";
    QMutexLocker lock(&m_mutex);
    ZLOG << "析构完成";
}

QWidget *QtAvPlayer::widget() { return nullptr; }
void QtAvPlayer::init() {}

int QtAvPlayer::play(const QString &url, qint64 &pos)
{
    ZLOG << url << " -- " << pos;
    return 0;
}

int QtAvPlayer::play(QString &url)
{
    ZLOG << "play" << "  -----   " << url << " --- " << m_mediaStatus;
    return 0;
}

int QtAvPlayer::seek(qint64 &, int &) { return 0; }
int QtAvPlayer::setSpeed(double) { return 0; }
int QtAvPlayer::pause() { return 0; }
int QtAvPlayer::resume() { return 0; }
qint64 QtAvPlayer::duration() { return 0; }
qint64 QtAvPlayer::position() { return 0; }
// Without a player even the stored volume stays as it is.
void QtAvPlayer::volume(int) {}
void QtAvPlayer::mute() { volume(0); }

void QtAvPlayer::unmute()
{
    if (m_volume == 0)
        m_volume = 80;
    volume(80);
}

bool QtAvPlayer::isPaused() { return false; }
bool QtAvPlayer::isStopped() { return false; }
bool QtAvPlayer::isPlaying() { return false; }
QObject *QtAvPlayer::qobject() { return this; }
void QtAvPlayer::reserved() {}
int QtAvPlayer::getVolume() { return m_volume; }
bool QtAvPlayer::keepFrame() { return m_keepFrame; }
void QtAvPlayer::setKeepFrame(bool keep) { m_keepFrame = keep; }
void QtAvPlayer::setStartPosition(qint64) {}
void QtAvPlayer::setPosition(qint64) {}
QString QtAvPlayer::url() { return {}; }
void QtAvPlayer::release() { stop(); }
QPixmap QtAvPlayer::snapshot() { return {}; }
void QtAvPlayer::updateView() {}

void QtAvPlayer::stop()
{
    ZLOG << "IN Stop player";
    ZLOG << "OUT Stop player";
}

zorvPlayerStatus QtAvPlayer::mapMediaStatus(int mediaStatus)
{
    if (mediaStatus <= 1 || mediaStatus > 8)
        return PS_UnknownMedia;
    return static_cast<zorvPlayerStatus>(mediaStatus + 10);
}

void QtAvPlayer::handlemediaStatusChanged(int status)
{
    m_mediaStatus = status;
    emit playerstatuschange(mapMediaStatus(status));
}

} // namespace zorv
