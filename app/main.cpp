#include "ccefmanager.h"
#include "logging.h"
#include "qtloginform.h"
#include "servercontext.h"
#include "singleapplication.h"

#include <QIcon>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // The program folder, from the program's own path, before anything else.
    QString programPath = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    programPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    zorv::ServerContext::setProgramDir(programPath.left(programPath.lastIndexOf(QLatin1Char('/'))));

    CCefManager::instance().startCef();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    zorv::initLogging();

    auto app = new SingleApplication(argc, argv);
    zorv::ServerContext *context = zorv::ServerContext::instance();
    zorv::ServerContext::showTaskBar();

    if (!context->initOnLineEnv()) {
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("配置文件异常，请重新安装。"));
        delete app;
        return -1;
    }

    zorv::ServerContext::removeDeadTrayIcons(0);

    if (app->m_isRunning) {
        delete app;
        return 0;
    }

    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:9999");
    context->initSettings();
    QCoreApplication::setApplicationName(QStringLiteral("kavolo"));

    if (!context->m_loginWidget)
        context->m_loginWidget = new zorv::QtLoginForm;
    context->m_loginWidget->setWindowIcon(QIcon(QStringLiteral(":/icon/playres/zorv.ico")));
    context->m_app = app;
    context->m_loginWidget->show();

    const int result = app->exec();
    CCefManager::instance().stopCef();
    delete app;
    return result;
}
