#include "home/qconfirmpwddlg.h"
#include "ui_qconfirmpwddlg.h"

#include <QCloseEvent>
#include <QJsonObject>

#include "context/servercontext.h"
#include "core/logging.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv {

QConfirmPwdDlg::QConfirmPwdDlg(QWidget *)
    : QDialog(nullptr)
    , ui(new Ui::QConfirmPwdDlg)
    , m_context(ServerContext::instance())
{
    ui->setupUi(this);
    setFixedSize(444, 472);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Vantrel网校"));
    ui->labelMobile->setText(
        QStringLiteral("手机号： %1").arg(ServerContext::maskPhone(m_context->m_loginStorage.user.mobile)));

    m_httpClient = new QHttpClient(this);
    connect(ui->btnKnow, &QPushButton::clicked, this, &QConfirmPwdDlg::handleKnow);
    connect(m_httpClient, &QHttpClient::SigPostSetDefaultPwd, this, &QConfirmPwdDlg::handleSetDefaultPwd);
}

QConfirmPwdDlg::~QConfirmPwdDlg()
{
    delete ui;
}

void QConfirmPwdDlg::handleKnow()
{
    const QString url = m_context->confValue(QStringLiteral("setDefaultPwd"));
    ZLOG << "setDefaultPwd {" << url << "}";
    if (url.isEmpty()) {
        // Nothing to report to: the notice must not stay on top of the home
        // window for ever, so it goes without a request.
        accept();
        deleteLater();
        return;
    }
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigPost(m_context->token(), url, QJsonObject(), PostSetDefaultPwd);
    // Ends the home window's modal run at once; the notice is deleted when
    // the report is answered.
    hide();
}

void QConfirmPwdDlg::handleSetDefaultPwd(QByteArray byNetRes, int isErr, int index)
{
    ZLOG << "SetDefaultPwd -- {" << byNetRes << "} -- isErr {" << isErr << " -- index {" << index << "}";
    accept();
    deleteLater();
}

void QConfirmPwdDlg::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

} // namespace zorv
