#pragma once

#include <QRandomGenerator>
#include <QTimer>

#include "common/framelesswindow.h"
#include "core/duetimer.h"

namespace Ui {
class QMsgDlg;
}

namespace zorv {

// The common message dialog: a text, a close and a "确定" button, and an
// optional progress bar that creeps forward until the caller finishes it.
class QMsgDlg : public FramelessWindow
{
    Q_OBJECT
public:
    QMsgDlg();
    ~QMsgDlg() override;

    void setMsgText(const QString &text);
    // Leaves SigCloseDlg (and finishProgress) as the only way to close it.
    void hideButtons();
    void startProgress();
    // Fills the bar and closes the dialog shortly after, so the pupil sees it full.
    void finishProgress();

    // The bar value after one tick of `step` from `value`: it never reaches
    // the end on its own, only finishProgress fills it.
    static int nextProgressValue(int value, int step);

    static constexpr int kProgressTickMs = 300;
    static constexpr int kCloseDelayMs = 300;
    // The wait from finishProgress() to SigCloseDlg; tests set its clock.
    DueTimer m_closeDelay;

signals:
    void SigCloseDlg();

private:
    void handleProgressTick();

    Ui::QMsgDlg *ui;
    QTimer m_progressTimer;
    QRandomGenerator m_random;
};

} // namespace zorv
