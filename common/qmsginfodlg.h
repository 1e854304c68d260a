#pragma once

#include <QDialog>

namespace Ui {
class QMsgInfoDlg;
}

namespace zorv {

// Asks before a courseware page is left. Every button accepts; only "退出"
// also emits SigQuit.
class QMsgInfoDlg : public QDialog
{
    Q_OBJECT
public:
    QMsgInfoDlg();
    ~QMsgInfoDlg() override;

signals:
    void SigQuit();

public slots:
    void handleQuit();
    void handleCancel();

private:
    Ui::QMsgInfoDlg *ui;
};

} // namespace zorv
