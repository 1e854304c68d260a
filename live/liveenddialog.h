#pragma once

#include "common/framelesswindow.h"

class Ui_LiveEndDialog;

namespace zorv {

// The live-ended dialog with the learning-report button. The live frame owns
// one, keeps it hidden while the lesson runs and shows it at the lesson end
// and again whenever the report window closes; its m_bReportReady records
// that the learning report exists. GUI thread only.
class LiveEndDialog : public FramelessWindow
{
    Q_OBJECT
public:
    LiveEndDialog();
    ~LiveEndDialog() override;

    // The generated form; the live frame shows btnLookat and hides btnNoLook
    // once the report has arrived.
    Ui_LiveEndDialog *ui = nullptr;
    // The learning report exists (set by "立即查看" and by the report status).
    bool m_bReportReady = false;

signals:
    // "立即查看" was clicked.
    void SinLookReport();
};

} // namespace zorv
