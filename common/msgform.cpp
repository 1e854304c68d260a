/*
 * Builds the frameless, translucent notice from its form with a shadowed panel. Both the corner
 * close button and the acknowledge button just close it.
 */
#include "common/msgform.h"
#include "ui_msgform.h"

#include "common/dialoglook.h"

namespace zorv {

MsgForm::MsgForm()
    : FramelessWindow(nullptr)
    , ui(new Ui::MsgForm)
{
    ui->setupUi(this);
    connect(ui->Btnclose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BtnKonw, &QPushButton::clicked, this, &QWidget::close);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(ui->frame);
    setWindowTitle(kDialogTitle);
}

MsgForm::~MsgForm()
{
    delete ui;
}

} // namespace zorv
