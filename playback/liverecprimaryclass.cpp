#include "liverecprimaryclass.h"

#include "logging.h"
#include "player.h"
#include "qplayerbase.h"

namespace zorv {

LiveRecPrimaryClass::LiveRecPrimaryClass(Player *player, QWidget *parent)
    : QFrame(parent)
    , m_pPlayer(player)
{
    setObjectName(QStringLiteral("LiveRecPrimaryClass"));
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("background:transparent;"));
}

LiveRecPrimaryClass::~LiveRecPrimaryClass() = default;

void LiveRecPrimaryClass::setFullScreen(bool full)
{
    m_fullScreen = full;
}

void LiveRecPrimaryClass::hanldeMinTest(const QString &countDown, const QString &name)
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

void LiveRecPrimaryClass::updatePlayButton() {}

void LiveRecPrimaryClass::handleGoBack()
{
    ZLOG << "LiveRecPrimaryClass handleGoBack";
    if (m_pPlayer)
        m_pPlayer->stop();
    hide();
}

} // namespace zorv
