/*
 * Builds the forced-offline notice as a frameless, translucent, always-on-top window with a
 * shadowed panel; its one button closes it.
 */
#include "common/qofflineform.h"
#include "ui_qofflineform.h"

#include "common/dialoglook.h"

namespace zorv {

QOffLineForm::QOffLineForm()
    : FramelessWindow(nullptr)
    , ui(new Ui::QOffLineForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(ui->frame);
    connect(ui->BtnKnow, &QPushButton::clicked, this, &QWidget::close);
    setWindowTitle(kDialogTitle);
}

QOffLineForm::~QOffLineForm()
{
    delete ui;
}

} // namespace zorv
