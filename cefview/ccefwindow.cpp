#include "cefview/ccefwindow.h"

#include "cefview/ccefmanager.h"

CCefWindow::CCefWindow(QWindow *parent)
    : QWindow(parent)
{
    // The query signal may be queued to the view's thread.
    QCefQuery::registerMetaType();
}

CCefWindow::~CCefWindow()
{
    if (m_holdsRuntime)
        CCefManager::instance().stopCef();
}

void CCefWindow::holdRuntime()
{
    if (m_holdsRuntime)
        return;
    m_holdsRuntime = true;
    CCefManager::instance().startCef();
}

// The engine's widget sizes itself with the view: nothing to move here.
void CCefWindow::exposeEvent(QExposeEvent *event)
{
    QWindow::exposeEvent(event);
}

void CCefWindow::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
}
