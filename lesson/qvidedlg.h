#pragma once

#include "common/framelesswindowwidget.h"

#include <QRect>
#include <QString>

class QEvent;
class QTimer;

namespace Ui {
class QVideDlg;
}

namespace zorv {

class QWindowTitle;
class VideoForm;

// The frameless window of every lesson: the title bar over the lesson view.
// It keeps the lesson's window state in the context (0 normal, 1 full screen,
// 2 opened from the maximised home window, 3 minimised), floats the title bar
// across the top of the screen in full screen while the cursor is there, and
// hides the task bar while it covers the screen. GUI thread only.
class QVideDlg : public FramelessWindowWidget
{
    Q_OBJECT
public:
    explicit QVideDlg(QWidget *parent = nullptr);
    ~QVideDlg() override;

    VideoForm *videoForm() const { return m_videoForm; }
    QWindowTitle *titleBar() const { return m_title; }
    // The window at its base size, centred, and at full screen.
    QRect baseGeometry() const;
    QRect fullScreenGeometry() const;

public slots:
    void handleMinWnd();
    void handleMaxWnd();
    void handleMouseDoubleClick();
    void handleFullScreen();
    void FullScreen(bool bSur);
    void handleGoHome();
    void handleClose();
    void handleSetTitleText(QString szText);
    void DeletePlayer();
    void HideTitle();
    void handleCloseEff();
    void handleAllFullScreen();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool inQuiz() const;
    void dockTitle();
    void handleTitleTick();

    Ui::QVideDlg *ui = nullptr;
    VideoForm *m_videoForm = nullptr;
    QWindowTitle *m_title = nullptr;
    QRect m_wndRect;
    QRect m_screenRect;
    QTimer *m_timer = nullptr;
    bool m_titleDetached = false;
};

} // namespace zorv
