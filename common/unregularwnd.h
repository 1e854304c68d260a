#pragma once

#include <QPixmap>

#include "common/framelesswindow.h"

class QPaintEvent;

// A frameless top-level window shaped by a picture: the window has the
// picture's size and stays transparent where the picture is.
class UnRegularWnd : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    explicit UnRegularWnd(const QString &picturePath);
    ~UnRegularWnd() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    bool m_loaded = false;
};
