#pragma once

#include "common/framelesswindow.h"

class XmlOperation;

namespace Ui {
class CloseMsgForm;
}

namespace zorv {

// The close prompt ("关闭提示") of the home window: minimise to the
// notification area (recommended) or quit, plus the box that switches
// automatic updates on or off for later logins (config/autoLive "1"/"0").
// Answers with SigCloseRes: 0 minimise, 1 quit. Closing it with its own
// button sends nothing. GUI thread only.
class CloseMsgForm : public FramelessWindow
{
    Q_OBJECT
public:
    explicit CloseMsgForm(QWidget *parent = nullptr);
    ~CloseMsgForm() override;

    static constexpr int kResultMinimise = 0;
    static constexpr int kResultQuit = 1;

signals:
    void SigCloseRes(int iRes);

public slots:
    void handleClose();
    void handleOk();
    void handleAuto(int iCheck);
    // Loads the box from config/autoLive; a change of the box stores it again.
    void handleAutoLive();
    // Connects / disconnects SigCloseRes to par's slot SltCloseRes(int).
    void SetParent(QWidget *par);
    void DisConnect(QWidget *par);

private:
    Ui::CloseMsgForm *ui = nullptr;
    // Lives as long as the prompt: every change of the box goes through it.
    XmlOperation *m_xml = nullptr;
};

} // namespace zorv
