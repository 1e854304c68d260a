/*
 * Shows a picture as a frameless, translucent top-level window sized to that picture, drawing it
 * at the origin on each paint event.
 */
#include "common/unregularwnd.h"

#include <QPainter>

UnRegularWnd::UnRegularWnd(const QString &picturePath)
    : zorv::FramelessWindow(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_loaded = m_picture.load(picturePath);
    setFixedSize(m_picture.size());
}

UnRegularWnd::~UnRegularWnd() = default;

void UnRegularWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
