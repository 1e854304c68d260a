#pragma once

#include <QDialog>

namespace Ui {
class OutSideDialog;
}

// Tells the pupil that the teacher removed them from the class, and why.
class OutSideDialog : public QDialog
{
    Q_OBJECT
public:
    OutSideDialog();
    ~OutSideDialog() override;

    // Shows "踢出原因：" followed by the reason.
    void setReason(const QString &reason);

    // The modal notice the home window and the live lesson show: titled
    // "Vantrel", with the reason; returns once the pupil closed it.
    static void showModal(const QString &reason);

private:
    Ui::OutSideDialog *ui;
};
