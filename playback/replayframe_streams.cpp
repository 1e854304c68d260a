// The replay frame's stream choice and playing a quality: filling the quality
// buttons from a video's streams, the quality slots, Play and the seek that
// continues at a position.
#include "playback/replayframebase.h"

#include "classroom/qratechangetip.h"
#include "common/inheritedslider.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "include/proinclude/player/qplayerbase.h"
#include "playback/creplaythread.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace zorv {

namespace {
// A quality switch continues this much before the current position.
constexpr qint64 kSwitchBackMs = 2000;
// The dynamic property under which each quality button keeps its stream URL; selectStream writes
// it and playQuality reads it back from the same button.
const char *const kPlayUrl = "play_url";
} // namespace

// Delegates the choice to ReplayLogic::selectStream and keeps the offered qualities in
// m_vecQuality. Each slot whose URL is non-empty is written onto its button: slot 0 goes to ldBtn,
// 1 to sdBtn, 2 to hdBtn and 3 to srcBtn. A slot with an empty URL leaves that button's earlier
// property untouched. Returns the choice's duration.
double ReplayFrameBase::selectStream(const int &key, const QPlayUrlMap *streams)
{
    ZLOG << " 进入  selectStream:" << key;
    const ReplayLogic::StreamChoice choice = ReplayLogic::selectStream(key, streams);
    m_vecQuality = choice.qualities;
    QPushButton *buttons[] = {m_w.ldBtn, m_w.sdBtn, m_w.hdBtn, m_w.srcBtn};
    // The index is both the slot in choice.urls and the position in buttons, so the array above
    // must keep the slot order.
    for (int quality = 0; quality < 4; ++quality) {
        if (!choice.urls[quality].isEmpty())
            buttons[quality]->setProperty(kPlayUrl, choice.urls[quality]);
    }
    ZLOG << "   selectStream 完成";
    return choice.duration;
}

// Tries the keys in map order and stops at the first whose choice offers any quality. The duration
// returned is that of the last key tried. If no key offers a quality, it is the final key's
// duration; for an empty map it is 0.
double ReplayFrameBase::selectPlayStreams(const QPlayUrlMap &streams)
{
    double duration = 0;
    for (auto it = streams.constBegin(); it != streams.constEnd(); ++it) {
        duration = selectStream(it.key(), &streams);
        if (!m_vecQuality.isEmpty())
            break;
    }
    return duration;
}

void ReplayFrameBase::handlePlayByRate()
{
    // Indexes 0 to 2 pick their own streams. Every other value, negative or larger, falls to the
    // source stream.
    switch (m_lastPlayInfo.rateIndex) {
    case 0:
        handleLDStream();
        break;
    case 1:
        handleSDStream();
        break;
    case 2:
        handleHDStream();
        break;
    default:
        handleSourceStream();
        break;
    }
}

void ReplayFrameBase::handleLDStream()
{
    playQuality(0, m_w.ldBtn);
}

void ReplayFrameBase::handleSDStream()
{
    playQuality(1, m_w.sdBtn);
}

void ReplayFrameBase::handleHDStream()
{
    playQuality(2, m_w.hdBtn);
}

void ReplayFrameBase::handleSourceStream()
{
    playQuality(3, m_w.srcBtn);
}

void ReplayFrameBase::playQuality(int quality, QPushButton *button)
{
    ZLOG << "进入 quality" << quality;
    // A button that never received a URL yields an empty string here, and Play then returns false
    // without touching the player.
    const QString url = button->property(kPlayUrl).toString();
    m_w.streamControlBtn->setText(videoRateName(quality));
    Play(quality, url);
    ZLOG << "quality 完成" << quality;
}

// Returns false only for an empty URL, before any state changes. The rate tip is shown only for
// teach_type "2" and only when a QPushButton's signal triggered the call.
bool ReplayFrameBase::Play(const int &quality, const QString &url)
{
    ZLOG << "****播放地址：" << url;
    if (url.isEmpty())
        return false;
    if (m_pContext->m_lessonInfo->teach_type == QLatin1String("2") && qobject_cast<QPushButton *>(sender())) {
        if (!m_pRateTip)
            m_pRateTip = new QRateChangeTip(this);
        m_pRateTip->showRateTip(videoRateName(quality), false);
        const int h = height();
        // The tip spans x 40 to 271 and sits 100 to 50 px above the frame's bottom; at height 700
        // it covers y 600 to 650.
        m_pRateTip->setGeometry(QRect(QPoint(40, h - 100), QPoint(271, h - 50)));
        m_pRateTip->show();
        m_pRateTip->raise();
    }
    // The position is read before the player is stopped, and the new stream continues from it.
    const qint64 position = m_iCurPos;
    if (m_pPlayer)
        m_pPlayer->stop();
    markQualityButton(quality);
    m_w.widRate->hide();
    m_w.widSpeed->hide();
    m_lastPlayInfo.rateIndex = quality;
    m_pContext->setRate(quality);
    // The new stream starts 2 s before the old position when that is still past the start. At
    // 65000 ms it seeks to 63000. At 2000 ms or less it plays from the beginning.
    if (position - kSwitchBackMs > 0) {
        SeekPosPlay(position - kSwitchBackMs, url);
    } else if (m_pPlayer) {
        QString target = url;
        m_pPlayer->play(target);
    }
    m_bOver = false;
    m_bRatePanelOpen = false;
    m_bCtrlShown = false;
    toggleControlBar();
    if (m_pPlayer) {
        QPlayerBase *engine = m_pPlayer->m_curPlayer;
        // The saved speed is applied to the engine now serving the stream; -1 records that there
        // was no engine.
        m_iSpeedResult = engine ? engine->setSpeed(m_lastPlayInfo.speed) : -1;
    }
    return true;
}

// There are three ways to reach the position. A pending restart position wins over everything
// else. A playing engine only seeks. Otherwise the stream is opened at the position, with the
// wanted position and an open not yet done recorded in the flags.
void ReplayFrameBase::SeekPosPlay(qint64 position, const QString &url)
{
    ZLOG << "---------------------SeekPosPlay---------------------------------" << position;
    m_w.widgetSkipP->hide();
    m_bTipShown = false;
    m_timeline.resetPlayBackFlags();
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    QString target = url;
    // An empty url means the engine reopens its current URL.
    if (target.isEmpty() && engine)
        target = engine->url();
    if (m_iRestartPos > 0) {
        // Recovery after a failure: the engine opens anew at that position.
        if (engine)
            engine->setStartPosition(m_iRestartPos);
        if (m_pPlayer)
            m_pPlayer->play(target);
        ZLOG << "START POS" << m_iRestartPos;
        // Used once: a later quality switch or "继续观看" goes to its own
        // position, not back to this early end.
        m_iRestartPos = 0;
    } else if (engine && engine->isPlaying()) {
        engine->setPosition(position);
    } else {
        m_bSeekPending = true;
        m_bSeekOpened = false;
        m_iLastPos = position;
        if (engine) {
            qint64 start = position;
            engine->play(target, start);
        }
        ZLOG << m_iLastPos << " ------------------------------------- " << target;
    }
    // The label and slider show the target at once, before the engine has reached it.
    m_w.timeLabel->setText(Player::formatTime(position, m_variant.primary));
    m_w.seekControl->setValue(static_cast<int>(position));
    if (m_pPlayer)
        m_pPlayer->m_ignorePosition = false;
    if (engine)
        engine->volume(m_lastPlayInfo.volume);
}

// Returns 0 for a null record. When the record has no saved position for this teacher video, the
// current position is returned unchanged. Otherwise the found position is stored in both
// m_lastPlayInfo and m_iCurPos and returned.
qlonglong ReplayFrameBase::getLastPost(TeacherReplay techReplay, const LastPlayInfoSt *lastPlayInfo)
{
    if (!lastPlayInfo)
        return 0;
    bool found = false;
    const qint64 position = ReplayLogic::savedPosition(*lastPlayInfo, techReplay, &found);
    if (!found)
        return m_iCurPos;
    m_lastPlayInfo.position = position;
    m_iCurPos = position;
    return position;
}

} // namespace zorv
