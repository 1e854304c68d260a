#pragma once

#include "common/framelesswindow.h"

class QFrame;

namespace Ui {
class PopOutFrame;
}

namespace zorv {

// Asks whether the pupil wants to leave the current account; only "是"
// accepts.
class PopOutDialog : public FramelessWindow
{
    Q_OBJECT
public:
    PopOutDialog();
    ~PopOutDialog() override;

private:
    Ui::PopOutFrame *ui;
    QFrame *m_frame;
};

} // namespace zorv
