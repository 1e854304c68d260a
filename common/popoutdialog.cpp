/*
 * Builds the leave-account question inside a child frame whose form decides the window's size. The
 * ok button accepts, the cancel button rejects and the close button closes the window.
 */
#include "common/popoutdialog.h"
#include "ui_popoutframe.h"

#include "common/dialoglook.h"

namespace zorv {

PopOutDialog::PopOutDialog()
    : FramelessWindow(nullptr)
    , ui(new Ui::PopOutFrame)
    , m_frame(new QFrame(this))
{
    ui->setupUi(m_frame);
    // Resized after setupUi, so the window takes the frame's designed size.
    resize(m_frame->size());
    ui->descLable->setAlignment(Qt::AlignCenter);
    // A dynamic property on the close button that style sheets or other code can match on.
    ui->closePushBtn->setProperty("_close", true);
    connect(ui->closePushBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->cancelPushBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->okPushBtn, &QPushButton::clicked, this, &QDialog::accept);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(ui->frame_Ef);
    setWindowTitle(kDialogTitle);
}

PopOutDialog::~PopOutDialog()
{
    delete ui;
}

} // namespace zorv
