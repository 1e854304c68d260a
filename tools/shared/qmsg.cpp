/*
 * Builds one designer form into two looks of a message dialog. The Copier look widens the frame
 * and text label and switches the close icon and window title. Either look has no system frame,
 * draws a soft shadow round its frame and blocks the application's other windows until closed.
 */
#include "tools/shared/qmsg.h"

#include "ui_qmsg.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>

namespace zorv {

namespace {

// Lifts the frame's size limits so the fixed geometry takes effect. The label width changes only
// if its stylesheet holds exactly the text width:350px;.
void applyCopierLook(Ui::QMsg *ui, QDialog *dialog)
{
    dialog->resize(496, 180);
    ui->frame->setMinimumSize(0, 0);
    ui->frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ui->frame->setGeometry(15, 15, 461, 151);
    QString labelStyle = ui->label_Txt->styleSheet();
    labelStyle.replace(QStringLiteral("width:350px;"), QStringLiteral("width:450px;"));
    ui->label_Txt->setStyleSheet(labelStyle);
    ui->Btnclose->move(426, 10);
}

} // namespace

QMsg::QMsg(QWidget *parent, Look look)
    : QDialog(parent)
    , m_ui(new Ui::QMsg)
{
    m_ui->setupUi(this);
    const bool copier = look == Look::Copier;
    if (copier)
        applyCopierLook(m_ui, this);
    QIcon closeIcon;
    closeIcon.addFile(copier ? QStringLiteral(":/Swaplet/Resources/close2.png")
                             : QStringLiteral(":/zorvInstall/Resources/close2.png"),
                      QSize(), QIcon::Normal, QIcon::Off);
    m_ui->Btnclose->setIcon(closeIcon);

    connect(m_ui->Btnclose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->BtnOk, &QPushButton::clicked, this, &QDialog::close);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);

    auto shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(15);
    m_ui->frame->setGraphicsEffect(shadow);

    setWindowTitle(copier ? QStringLiteral("Vantrel网校安装") : QStringLiteral("Vantrel在线安装"));
}

QMsg::~QMsg()
{
    delete m_ui;
}

void QMsg::setText(const QString &text)
{
    m_ui->label_Txt->setText(text);
}

void QMsg::centerOnParent()
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QRect g = geometry();
    const QRect p = parent->geometry();
    // Centres on the parent's geometry. For example, a parent at (100,100) sized 800×600 and a
    // 496×180 dialog give the position (252, 310).
    move(p.x() + (p.width() - g.width()) / 2, p.y() + (p.height() - g.height()) / 2);
}

} // namespace zorv
