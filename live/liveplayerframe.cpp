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
    m_audioStreamWidget = new QWidget(this);
    m_audioStreamWidget->setObjectName(QStringLiteral("audioStreamWidget"));
    m_audioStreamWidget->hide();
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

void LivePlayerFrame::deleteMinTest()
{
    if (!m_pMinTestDlg)
        return;
    delete m_pMinTestDlg;
    m_pMinTestDlg = nullptr;
}

void LivePlayerFrame::SetLessonTestInfo(QLessonTest test)
{
    m_lessonTest = test;
}

} // namespace zorv
