#include "ccefwindow.h"

CCefWindow::CCefWindow(QWindow *parent)
    : QWindow(parent)
{
    // The query signal may be queued to the view's thread.
    QCefQuery::registerMetaType();
}

CCefWindow::~CCefWindow() = default;
