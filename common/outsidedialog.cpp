/*
 * Builds the removal notice from its form, with its only button accepting. showModal runs a
 * stack-owned instance through exec(), so nothing outlives the call.
 */
#include "common/outsidedialog.h"
#include "ui_outsidedialog.h"

#include "common/dialoglook.h"

OutSideDialog::OutSideDialog()
    : QDialog(nullptr)
    , ui(new Ui::OutSideDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->ok, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(zorv::kDialogTitle);
}

OutSideDialog::~OutSideDialog()
{
    delete ui;
}

void OutSideDialog::setReason(const QString &reason)
{
    ui->order->setText(QStringLiteral("踢出原因：") + reason);
}

void OutSideDialog::showModal(const QString &reason)
{
    OutSideDialog dialog;
    dialog.setWindowTitle(zorv::kDialogTitle);
    dialog.setReason(reason);
    dialog.exec();
}
