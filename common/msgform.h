#pragma once

#include "common/framelesswindow.h"

namespace Ui {
class MsgForm;
}

namespace zorv {

// Notice that the installed client is the newest version.
class MsgForm : public FramelessWindow
{
    Q_OBJECT
public:
    MsgForm();
    ~MsgForm() override;

private:
    Ui::MsgForm *ui;
};

} // namespace zorv
