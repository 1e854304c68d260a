#include "liveplayerframe.h"

#include "logging.h"
#include "player.h"

namespace zorv {

LivePlayerFrame::LivePlayerFrame(Player *player, QWidget *parent)
    : QFrame(parent)
    , m_pPlayer(player)
{
    setObjectName(QStringLiteral("LivePlayerFrame"));
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("background:transparent;"));
}

LivePlayerFrame::~LivePlayerFrame() = default;

void LivePlayerFrame::setFullScreen(bool full)
{
    m_fullScreen = full;
}

void LivePlayerFrame::handleGoBack()
{
    ZLOG << "LivePlayerFrame handleGoBack";
    if (m_pPlayer)
        m_pPlayer->stop();
    hide();
}

} // namespace zorv
