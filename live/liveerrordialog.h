#pragma once

#include "common/framelesswindow.h"

namespace Ui {
class LiveErrorDialog;
}

namespace zorv {

// The full-window notice that the teacher removed the pupil from the class,
// with the reason on `orderLabel` and one "确定" button (`btnOk`). Its creator
// wires the button and fills the reason; it runs modally, without parent.
class LiveErrorDialog : public FramelessWindow
{
    Q_OBJECT
public:
    LiveErrorDialog();
    ~LiveErrorDialog() override;

    Ui::LiveErrorDialog *ui;
};

} // namespace zorv
