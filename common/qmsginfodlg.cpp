/*
 * Builds the leave-page question from its form. Quit, cancel and the close button all accept, and
 * only quit then emits SigQuit, so callers learn the choice from that signal rather than from the
 * result.
 */
#include "common/qmsginfodlg.h"
#include "ui_qmsginfodlg.h"

namespace zorv {

QMsgInfoDlg::QMsgInfoDlg()
    : QDialog(nullptr)
    , ui(new Ui::QMsgInfoDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->BtnQuit, &QPushButton::clicked, this, &QMsgInfoDlg::handleQuit);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QMsgInfoDlg::handleCancel);
    connect(ui->Btnclose, &QPushButton::clicked, this, &QMsgInfoDlg::handleCancel);
}

QMsgInfoDlg::~QMsgInfoDlg()
{
    delete ui;
}

void QMsgInfoDlg::handleQuit()
{
    accept();
    emit SigQuit();
}

void QMsgInfoDlg::handleCancel()
{
    accept();
}

} // namespace zorv
