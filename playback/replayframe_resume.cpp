// The end of a replay.
#include "replayframebase.h"

#include "logging.h"
#include "player.h"
#include "qplayerbase.h"

#include <QWidget>

namespace zorv {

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
            // The review check is sent from here, on the GUI thread: the
            // reply comes back queued and may offer the review.
            m_bReviewRecordOnly = false;
            m_bReviewShown = false;
            CheckIsShowComment();
        }
    }
    m_bOverBusy = false;
}

} // namespace zorv
