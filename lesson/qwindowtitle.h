#pragma once

#include <QWidget>

#include "lesson/frame/qpublicplayer.h"

namespace Ui {
class QWindowTitle;
}

namespace zorv {

// The lesson window's 40-pixel title bar: the lesson title, going back,
// minimise, full screen, close and the eye-care screen gamma. A primary class
// gets the small buttons at the left, every other class the buttons at the
// right. GUI thread only.
class QWindowTitle : public QWidget
{
    Q_OBJECT
public:
    explicit QWindowTitle(QWidget *parent = nullptr);
    ~QWindowTitle() override;

    Ui::QWindowTitle *ui = nullptr;

signals:
    void SigMinPlayWnd();
    void SigMaxPlayWnd();
    void SigClosePlayWnd();
    void SigGoBackMain();

public slots:
    // Flips the eye care: the warm screen and config/gamma 1, or the normal
    // screen and config/gamma 0.
    void handleGamma();
    // Both restore the normal screen (keeping config/gamma) and then ask the
    // lesson window to close or to go back.
    void handleClosePlayWnd();
    void handleGoBackMain();

private:
    QPublicPlayer m_publicPlayer;
    bool m_gammaOn = false;
};

} // namespace zorv
