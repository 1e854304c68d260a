/*
 * Builds the frameless kick-out notice from its generated form and frees that form on destruction.
 */
#include "live/liveerrordialog.h"
#include "ui_liveerrordialog.h"

namespace zorv {

LiveErrorDialog::LiveErrorDialog()
    : FramelessWindow(nullptr)
    , ui(new Ui::LiveErrorDialog)
{
    ui->setupUi(this);
}

LiveErrorDialog::~LiveErrorDialog()
{
    delete ui;
}

} // namespace zorv
