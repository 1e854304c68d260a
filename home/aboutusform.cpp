/*
 * Sets up the designer-built about window as frameless and translucent and shows the client
 * version from ServerContext in label_3. Its close button is wired to close().
 */
#include "home/aboutusform.h"
#include "ui_aboutusform.h"

#include <QPainter>
#include <QStyleOption>

#include "common/dialoglook.h"
#include "context/servercontext.h"

namespace zorv {

AboutUsForm::AboutUsForm(QWidget *parent)
    : FramelessWindow(parent)
    , ui(new Ui::AboutUsForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->label_3->setAlignment(Qt::AlignCenter);
    ui->label_3->setText(QStringLiteral("(版本号V%1)").arg(ServerContext::instance()->getShowVersion()));
    connect(ui->BtnClose, &QPushButton::clicked, this, &AboutUsForm::close);
    addPanelShadow(ui->frame_Ef);
    setWindowTitle(kDialogTitle);
}

AboutUsForm::~AboutUsForm()
{
    // ui is owned by the window and created in the constructor.
    delete ui;
}

void AboutUsForm::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // The base paint runs after the style has drawn the background, so anything it draws lies on
    // top.
    FramelessWindow::paintEvent(event);
}

} // namespace zorv
