/*
 * Creates both playback engines and relays their signals through this one object. play,
 * pauseOrResume and stop go to whichever engine m_curPlayer points at, and do nothing while it is
 * null. Engine status changes are re-emitted and also mapped onto started, stopped and buffing.
 * Position reports pass through a seek filter driven by m_seekTarget and m_targetReached, which
 * InitPosAndRet resets. formatTime turns milliseconds into the clock text for the controls.
 */
#include "include/proinclude/player/player.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "include/proinclude/player/qmixplayer.h"
#include "include/proinclude/player/qtavplayer.h"

#include <QMetaType>
#include <cstdlib>

namespace zorv {

namespace {
// A report this close to the seek target belongs to the new position.
constexpr qint64 kSeekWindowMs = 20000;
} // namespace

Player::Player(QObject *parent)
    : QObject(parent)
    , m_context(ServerContext::instance())
{
    ZLOG << "播放器类型：" << m_context->getPlayer();
    // Registering the type by name lets zorvPlayerStatus travel over queued connections from
    // engine threads.
    qRegisterMetaType<zorvPlayerStatus>("zorvPlayerStatus");

    // This engine gets the Player's parent rather than the Player itself, which is why the
    // destructor deletes it explicitly.
    auto *qtav = new QtAvPlayer(parent);
    m_players.insert(0, qtav);
    connect(qtav, &QtAvPlayer::positionChanged, this, &Player::handlePositionChanged);
    connect(qtav, &QtAvPlayer::playerstatuschange, this, &Player::handlePlayerStatusChange);
    connect(qtav, &QtAvPlayer::sigBufferProgressChanged, this, &Player::buffing);
    connect(qtav, &QtAvPlayer::started, this, &Player::started);
    // The engine's started signal is connected twice, so each start emits both started and opened
    // from the Player.
    connect(qtav, &QtAvPlayer::started, this, &Player::opened);

    // Only position, status and opened are relayed for this engine; it has no buffer-progress
    // connection.
    auto *mix = new QMixPlayer;
    connect(mix, &QMixPlayer::positionChanged, this, &Player::handlePositionChanged);
    connect(mix, &QMixPlayer::playerstatuschange, this, &Player::handlePlayerStatusChange);
    connect(mix, &QMixPlayer::opened, this, &Player::opened);
    m_players.insert(1, mix);
}

Player::~Player()
{
    // Each engine is released first, then deleted as its concrete type chosen by key. An entry
    // under any other key would be released but not deleted.
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        it.value()->release();
        if (it.key() == 0)
            delete static_cast<QtAvPlayer *>(it.value());
        else if (it.key() == 1)
            delete static_cast<QMixPlayer *>(it.value());
    }
    m_players.clear();
    m_curPlayer = nullptr;
}

void Player::play(QString &url)
{
    ZLOG << "play" << "  -----   " << url;
    if (m_curPlayer)
        m_curPlayer->play(url);
}

void Player::pauseOrResume()
{
    if (!m_curPlayer)
        return;
    if (m_curPlayer->isPaused())
        m_curPlayer->resume();
    else
        m_curPlayer->pause();
}

void Player::stop()
{
    ZLOG << "IN Stop player";
    if (m_curPlayer)
        m_curPlayer->stop();
    ZLOG << "OUT Stop player";
}

void Player::handlePlayerStatusChange(zorvPlayerStatus status)
{
    emit playerstatuschange(status);
    // The raw status always goes out first. End then emits stopped, Opening emits started,
    // Buffering emits buffing(0.0) and Playing emits buffing(1.0).
    switch (status) {
    case PS_End:
        emit stopped();
        break;
    case PS_Opening:
        emit started();
        break;
    case PS_Buffering:
        emit buffing(0.0);
        break;
    case PS_Playing:
        emit buffing(1.0);
        break;
    default:
        break;
    }
}

void Player::handlemediaStatusChanged(QtAV::MediaStatus) {}

void Player::handleStatus(QtAV::AVPlayer::State) {}

void Player::handlePositionChanged(qlonglong position)
{
    if (m_ignorePosition)
        return;
    if (m_targetReached) {
        emit positionChanged(position);
        return;
    }
    // For example, with a target of 600000 ms, a report of 590000 is 10000 away: it passes and
    // opens the gate. A report of 500000 is dropped. After the gate opens, every report passes
    // until InitPosAndRet.
    if (std::llabs(position - m_seekTarget) < kSeekWindowMs) {
        emit positionChanged(position);
        m_targetReached = 1;
    }
}

void Player::InitPosAndRet()
{
    // After this reset, the target is 0, so reports are held until one lands within 20 s of the
    // start.
    m_targetReached = 0;
    m_seekTarget = 0;
}

// A negative input shows as zero. With hours, whole days are dropped: 90061000 ms is 1 day 1:01:01
// and shows as "01:01:01". Without hours, minutes are not capped: 3725000 ms shows as "62:05".
QString Player::formatTime(qint64 ms, bool withHours)
{
    if (ms < 0)
        ms = 0;
    // Values below 10 get a leading zero, so 5 minutes becomes "05:".
    const auto twoDigits = [](qint64 value, const char *below10, const char *other) {
        return QString::fromLatin1(value < 10 ? below10 : other).arg(value);
    };
    QString text;
    if (withHours) {
        ms -= (ms / 86400000) * 86400000;
        const qint64 hours = ms / 3600000;
        ms -= hours * 3600000;
        const qint64 minutes = ms / 60000;
        ms -= minutes * 60000;
        const qint64 seconds = ms / 1000;
        text += twoDigits(hours, "0%1:", "%1:");
        text += twoDigits(minutes, "0%1:", "%1:");
        text += twoDigits(seconds, "0%1", "%1");
    } else {
        qint64 seconds = ms / 1000;
        const qint64 minutes = seconds / 60;
        seconds -= minutes * 60;
        text += twoDigits(minutes, "0%1:", "%1:");
        text += twoDigits(seconds, "0%1", "%1");
    }
    return text;
}

} // namespace zorv
