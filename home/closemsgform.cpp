#include "home/closemsgform.h"
#include "ui_closemsgform.h"

#include <QCheckBox>

#include "common/dialoglook.h"
#include "core/xmloperation.h"

namespace zorv {

namespace {

const QString kAutoLiveKey = QStringLiteral("autoLive");
const QString kAutoUpdate = QStringLiteral("1");
const QString kNoAutoUpdate = QStringLiteral("0");

} // namespace

CloseMsgForm::CloseMsgForm(QWidget *parent)
    : FramelessWindow(parent)
    , ui(new Ui::CloseMsgForm)
    , m_xml(new XmlOperation)
{
    ui->setupUi(this);
    connect(ui->BtnClose, &QPushButton::clicked, this, &CloseMsgForm::handleClose);
    connect(ui->BtnOk, &QPushButton::clicked, this, &CloseMsgForm::handleOk);
    connect(ui->checkBox_Auto, &QCheckBox::stateChanged, this, &CloseMsgForm::handleAuto);
    ui->rdBtnMin->setChecked(true);
    handleAutoLive();

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(ui->frame);
    setWindowTitle(kDialogTitle);
}

CloseMsgForm::~CloseMsgForm()
{
    delete m_xml;
    delete ui;
}

void CloseMsgForm::handleClose()
{
    close();
}

void CloseMsgForm::handleOk()
{
    // The prompt stays open: for "minimise" the home window closes it, for
    // "quit" the exit takes it down.
    emit SigCloseRes(ui->rdBtnMin->isChecked() ? kResultMinimise : kResultQuit);
}

void CloseMsgForm::handleAuto(int iCheck)
{
    m_xml->setConfigValue(kAutoLiveKey, iCheck == Qt::Checked ? kAutoUpdate : kNoAutoUpdate);
}

void CloseMsgForm::handleAutoLive()
{
    QString value;
    m_xml->getConfigValue(kAutoLiveKey, value);
    // A box that changes state here stores the value again (handleAuto), so
    // "2" (remind me) becomes "0" once the box is shown unchecked after "1".
    ui->checkBox_Auto->setChecked(value == kAutoUpdate);
}

void CloseMsgForm::SetParent(QWidget *par)
{
    if (par)
        connect(this, SIGNAL(SigCloseRes(int)), par, SLOT(SltCloseRes(int)));
}

void CloseMsgForm::DisConnect(QWidget *par)
{
    if (par)
        disconnect(this, SIGNAL(SigCloseRes(int)), par, SLOT(SltCloseRes(int)));
}

} // namespace zorv
