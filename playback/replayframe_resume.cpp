// The resume tip with its countdown, the end of a replay with its review
// check, replaying from the start and the pause toggle of a short test.
#include "playback/replayframebase.h"

#include "core/logging.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace zorv {

namespace {
constexpr int kTipShownMs = 5000;
constexpr int kTickMs = 100;
} // namespace

void ReplayFrameBase::TipLastPlayRecord(qlonglong iPos)
{
    if (!m_pPlayer)
        return;
    m_w.label_lastTime->setText(QStringLiteral(" 上次播放至：") + Player::formatTime(iPos, m_variant.primary));
    m_w.label_lastTime->show();
    m_w.widgetSkipP->show();
    m_iTipRemainMs = kTipShownMs;
    m_bTipShown = true;
    ZLOG << "handleTimerEvent -------- " << QDateTime::currentMSecsSinceEpoch();
}

void ReplayFrameBase::handleTimerEvent()
{
    if (m_iTipRemainMs > 0) {
        m_iTipRemainMs -= kTickMs;
        if (m_iTipRemainMs > 0)
            return;
    }
    if (m_bTipShown) {
        m_bTipShown = false;
        emit sigDisplaySkip();
    }
}

void ReplayFrameBase::sltDisplaySkip()
{
    m_w.widgetSkipP->hide();
    m_bTipShown = false;
}

void ReplayFrameBase::handleHideSkip()
{
    m_w.widgetSkipP->hide();
}

void ReplayFrameBase::playerResume()
{
    if (m_pPlayer && m_pPlayer->m_curPlayer)
        m_pPlayer->m_curPlayer->resume();
}

void ReplayFrameBase::PlayOver()
{
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (engine)
        engine->updateView();
    // A second end notice raised while the first is handled (the stop below
    // may raise one) returns at once.
    if (m_bOverBusy)
        return;
    m_bOverBusy = true;
    if (!m_bOver && m_pPlayer) {
        ZLOG << "播放完成";
        m_bOver = true;
        m_pPlayer->stop();
        if (m_w.endPanel)
            m_w.endPanel->show();
        m_w.btnPlayAgain->show();
        if (m_w.btnOut)
            m_w.btnOut->show();
        if (m_iReplayType == 0) {
            // Sent from the GUI thread: the reply comes back queued, and no
            // other thread touches the frame, which may be gone by then.
            m_bReviewRecordOnly = false;
            m_bReviewShown = false;
            CheckIsShowComment();
        }
    }
    m_bOverBusy = false;
}

void ReplayFrameBase::handlePlayAgain()
{
    // Markers keep their fired flags: what was re-enacted stays silent.
    sendPlaySeek(0);
    m_iPlayerStatus = PS_None;
    m_w.btnPlayAgain->hide();
    if (m_w.btnOut)
        m_w.btnOut->hide();
    if (m_w.endPanel)
        m_w.endPanel->hide();
    m_w.widgetSkipP->hide();
    m_bTipShown = false;
    if (m_pPlayer)
        m_pPlayer->m_ignorePosition = false;
    m_iCurPos = 0;
    m_iRestartPos = 0;
    m_iLastPos = 0;
    m_bSeekPending = false;
    m_bSeekOpened = false;
    handlePlayByRate();
}

void ReplayFrameBase::hanldeMinTest(const QString &countDown, const QString &name)
{
    ZLOG << countDown + QStringLiteral(" -- ") + name;
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!engine)
        return;
    if (engine->isPaused())
        engine->resume();
    else
        engine->pause();
    updatePlayButton();
}

} // namespace zorv
