/*
 * Wraps the platform av player and its video output behind the engine interface. init builds both
 * objects, sets the output as renderer and re-emits the player's position, start, stop, status and
 * buffering signals as this engine's own. Every other method checks the player pointer and then
 * passes the call on. Media states pass through mapMediaStatus before they leave as
 * playerstatuschange.
 */
#include "include/proinclude/player/qtavplayer.h"

#include "core/logging.h"

#include <QMessageBox>
#include <QMutexLocker>
#include <QWidget>

namespace zorv {

namespace {
// The player reports its position every 500 ms, which paces positionChanged.
constexpr int kNotifyIntervalMs = 500;
// How much media the player keeps ahead when it buffers by time.
constexpr qint64 kBufferTimeMs = 10000;
// Volume restored by unmute, on the 0..100 scale that volume divides by 100.
constexpr int kUnmuteVolume = 80;
} // namespace

QtAvPlayer::QtAvPlayer(QObject *parent)
    : QObject(parent)
{
    ZLOG << " --------------------------------- QtAv player version: " << "1.12.0";
}

QtAvPlayer::~QtAvPlayer()
{
    ZLOG << "析构";
    {
        // Under the mutex the player, which holds the output as its renderer, is deleted before
        // the output, and both pointers are cleared.
        QMutexLocker lock(&m_mutex);
        delete m_player;
        m_player = nullptr;
        delete m_output;
        m_output = nullptr;
    }
    ZLOG << "析构完成";
}

QWidget *QtAvPlayer::widget()
{
    return m_output ? m_output->widget() : nullptr;
}

void QtAvPlayer::init()
{
    m_player = new QtAV::AVPlayer;
    m_output = new QtAV::VideoOutput;
    // With no renderer widget, the warning is the only report. The player made above stays without
    // renderer, options or signal connections.
    if (!m_output->widget()) {
        QMessageBox::warning(nullptr, tr("QtAV error"), tr("Can not create video renderer"), QMessageBox::Ok);
        return;
    }
    m_player->setRenderer(m_output);
    m_player->setOptionsForFormat(QVariantHash());
    // Time-based buffering and keeping the last picture at the end are set only when keep-frame is
    // off, so setKeepFrame has to come before init.
    if (!m_keepFrame) {
        m_player->setBufferMode(QtAV::BufferTime);
        m_player->setBufferValue(kBufferTimeMs);
        m_player->setMediaEndAction(QtAV::MediaEndAction_KeepDisplay);
    }
    m_player->setNotifyInterval(kNotifyIntervalMs);

    connect(m_player, &QtAV::AVPlayer::positionChanged, this, &QtAvPlayer::positionChanged);
    connect(m_player, &QtAV::AVPlayer::stopped, this, [this] {
        if (m_player)
            emit stopped();
    });
    connect(m_player, &QtAV::AVPlayer::started, this, &QtAvPlayer::started);
    // This engine has no separate open event: the start of playback is reported as both started
    // and opened.
    connect(m_player, &QtAV::AVPlayer::started, this, &QtAvPlayer::opened);
    connect(m_player, &QtAV::AVPlayer::notifyIntervalChanged, this, &QtAvPlayer::notifyIntervalChanged);
    connect(m_player, &QtAV::AVPlayer::mediaStatusChanged, this, &QtAvPlayer::handlemediaStatusChanged);
    connect(m_player, &QtAV::AVPlayer::bufferProgressChanged, this, &QtAvPlayer::sigBufferProgressChanged);
}

int QtAvPlayer::play(const QString &url, qint64 &pos)
{
    // Starting at a position goes through setStartPosition with this engine.
    ZLOG << url << " -- " << pos;
    return 0;
}

int QtAvPlayer::play(QString &url)
{
    ZLOG << "play" << "  -----   " << url << " --- " << m_mediaStatus;
    if (m_player)
        m_player->play(url);
    return 0;
}

// The seek result is never written, and a seek is passed on only while the player is playing.
int QtAvPlayer::seek(qint64 &ms, int &)
{
    if (m_player && m_player->isPlaying())
        m_player->seek(ms);
    return 0;
}

int QtAvPlayer::setSpeed(double speed)
{
    if (m_player && m_player->isPlaying())
        m_player->setSpeed(speed);
    return 0;
}

int QtAvPlayer::pause()
{
    // Toggles: a paused player resumes and a running one pauses, unlike resume, which only
    // unpauses.
    if (m_player)
        m_player->pause(!m_player->isPaused());
    return 0;
}

int QtAvPlayer::resume()
{
    if (m_player)
        m_player->pause(false);
    return 0;
}

qint64 QtAvPlayer::duration() { return m_player ? m_player->duration() : 0; }
qint64 QtAvPlayer::position() { return m_player ? m_player->position() : 0; }

// Without a player even the stored volume stays as it is.
void QtAvPlayer::volume(int v)
{
    if (!m_player)
        return;
    m_volume = v;
    // The player takes a fraction, so 100 becomes 1.0 and 50 becomes 0.5.
    m_player->audio()->setVolume(v / 100.0);
}

void QtAvPlayer::mute() { volume(0); }

void QtAvPlayer::unmute()
{
    if (m_volume == 0)
        m_volume = kUnmuteVolume;
    volume(kUnmuteVolume);
}

bool QtAvPlayer::isPaused() { return m_player && m_player->isPaused(); }
bool QtAvPlayer::isStopped() { return m_player && !m_player->isPlaying(); }
bool QtAvPlayer::isPlaying() { return m_player && m_player->isPlaying(); }
QObject *QtAvPlayer::qobject() { return this; }
void QtAvPlayer::reserved() {}
int QtAvPlayer::getVolume() { return m_volume; }
bool QtAvPlayer::keepFrame() { return m_keepFrame; }
void QtAvPlayer::setKeepFrame(bool keep) { m_keepFrame = keep; }

void QtAvPlayer::setStartPosition(qint64 ms)
{
    if (m_player)
        m_player->setStartPosition(ms);
}

void QtAvPlayer::setPosition(qint64 ms)
{
    if (m_player)
        m_player->setPosition(ms);
}

QString QtAvPlayer::url() { return m_player ? m_player->file() : QString(); }
void QtAvPlayer::release() { stop(); }

QPixmap QtAvPlayer::snapshot()
{
    QWidget *view = widget();
    if (!view)
        return {};
    return view->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
}

void QtAvPlayer::updateView() {}

void QtAvPlayer::stop()
{
    ZLOG << "IN Stop player";
    if (m_player && m_player->isPlaying())
        m_player->stop();
    ZLOG << "OUT Stop player";
}

zorvPlayerStatus QtAvPlayer::mapMediaStatus(int mediaStatus)
{
    // Example: 3 becomes 13 (PS_LoadedMedia) and 8 becomes 18, while 0, 1 and 9 or more all become
    // PS_UnknownMedia.
    if (mediaStatus <= 1 || mediaStatus > 8)
        return PS_UnknownMedia;
    return static_cast<zorvPlayerStatus>(mediaStatus + 10);
}

void QtAvPlayer::handlemediaStatusChanged(QtAV::MediaStatus status)
{
    // The raw state is kept for the log line in play, then the mapped status is emitted.
    m_mediaStatus = status;
    emit playerstatuschange(mapMediaStatus(status));
}

} // namespace zorv
