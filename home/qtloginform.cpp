#include "qtloginform.h"

#include "homewidget.h"
#include "logging.h"
#include "qloginresult.h"
#include "servercontext.h"
#include "singleapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QNetworkReply>
#include <QSaveFile>
#include <QVBoxLayout>

namespace zorv {

bool writeTokenFile(const QString &token)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kvtoken.txt"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token.toUtf8());
    return file.commit();
}

QtLoginForm::QtLoginForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("登录"));
    auto layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("登录"), this));
    resize(460, 560);
}

QtLoginForm::~QtLoginForm() = default;

void QtLoginForm::loginFinished(QNetworkReply *reply)
{
    handleLoginReply(reply);
}

void QtLoginForm::loginSMFinished(QNetworkReply *reply)
{
    handleLoginReply(reply);
}

void QtLoginForm::handleLoginReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    QLoginResult result;
    result.FillFromReply(jsonObjectFromBytes(reply->readAll()));
    if (reply->error() != QNetworkReply::NoError || result.status_code != 200)
        return;
    completeLogin(result);
}

void QtLoginForm::completeLogin(const QLoginResult &result)
{
    ServerContext *context = ServerContext::instance();
    HomeWidget *home = context->getHomeWidget();
    if (context->m_app)
        context->m_app->m_mainWidget = home;
    context->m_loginStorage.AnalyzeJosnToEntity(result.ToLoginJson());
    writeTokenFile(context->token());
    emit loginSucceeded();
}

} // namespace zorv
