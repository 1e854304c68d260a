#pragma once

#include "common/framelesswindow.h"

namespace Ui {
class QOffLineForm;
}

namespace zorv {

// Notice that the pupil was forced off line; stays above the other windows.
class QOffLineForm : public FramelessWindow
{
    Q_OBJECT
public:
    QOffLineForm();
    ~QOffLineForm() override;

private:
    Ui::QOffLineForm *ui;
};

} // namespace zorv
