#include "liverecplayerframe.h"

#include "logging.h"
#include "player.h"
#include "qplayerbase.h"

namespace zorv {

LiveRecPlayerFrame::LiveRecPlayerFrame(Player *player, QWidget *parent)
    : QFrame(parent)
    , m_pPlayer(player)
{
    setObjectName(QStringLiteral("LiveRecPlayerFrame"));
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("background:transparent;"));
}

LiveRecPlayerFrame::~LiveRecPlayerFrame() = default;

void LiveRecPlayerFrame::setFullScreen(bool full)
{
    m_fullScreen = full;
}

void LiveRecPlayerFrame::hanldeMinTest(const QString &countDown, const QString &name)
{
    ZLOG << "hanldeMinTest" << countDown << name;
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!engine)
        return;
    if (engine->isPlaying())
        engine->pause();
    else if (engine->isPaused())
        engine->resume();
}

void LiveRecPlayerFrame::updatePlayButton() {}

void LiveRecPlayerFrame::handleGoBack()
{
    ZLOG << "LiveRecPlayerFrame handleGoBack";
    if (m_pPlayer)
        m_pPlayer->stop();
    hide();
}

} // namespace zorv
