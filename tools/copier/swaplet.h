#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>

class CCopyFIleThread;

namespace Ui {
class SwapletClass;
}

namespace zorv {
class QMsg;
}

// The update copier's window: logo, progress bar and file count while the copy
// thread puts the staged update in place, then the closing message.
class Swaplet : public QMainWindow
{
    Q_OBJECT
public:
    // programDir: the folder to update; empty means the folder of this program.
    explicit Swaplet(const QString &programDir = QString(), QWidget *parent = nullptr);
    ~Swaplet() override;

    CCopyFIleThread *copyThread() const { return m_copyThread; }

public slots:
    void CopyProgressSlt(int iCur, int iAll);
    void CopyFailedSlt();
    void SltBtnClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showClosingMessage(const QString &text, int exitCode);

    Ui::SwapletClass *m_ui = nullptr;
    CCopyFIleThread *m_copyThread = nullptr;
    bool m_pressed = false;
    QPoint m_lastGlobalPos;
    QRect m_progressGeometry;
    zorv::QMsg *m_msg = nullptr;
};
