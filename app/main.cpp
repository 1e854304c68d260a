#include "app/crashhandler.h"
#include "app/qtmessagehandler.h"
#include "app/singleapplication.h"
#include "cefview/ccefmanager.h"
#include "common/commonhelper.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "home/qtloginform.h"
#include "platform/av/backendwarmup.h"
#include "platform/shell/desktopshell.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace {

// The program's own path. Linux gives argv[0] as typed (relative, or a bare
// name found on PATH), so the kernel's link to the executable comes first.
QString programPath(int argc, char *argv[])
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!exe.isEmpty())
        return exe;
    QString path = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Tray icons an earlier run left behind. The desktop shell layer records the
// calls; Linux desktops drop dead icons themselves.
void cleanTrayLeftovers()
{
    namespace shell = zorv::platform::shell;
    zorv::ServerContext::removeDeadTrayIcons(shell::findTrayOverflowToolbar());
    if (const quintptr toolbar = zorv::ServerContext::findTrayToolbar())
        shell::sweepTrayToolbar(toolbar);
}

// The browser runtime's start in the program log, and whether its engine can
// come up at all. A failure is logged and shown, and the program ends.
bool checkBrowserRuntime()
{
    namespace cef = zorv::platform::cef;
    for (const QString &note : cef::startNotes())
        ZLOG_AS("main") << note;
    cef::setStartFailureReporter([](const QString &reason) {
        ZLOG_AS("main") << QStringLiteral("浏览器组件启动失败：") + reason;
        el::Loggers::flushAll();
    });
    const QString problem = cef::startProblem();
    if (problem.isEmpty())
        return true;
    ZLOG_AS("main") << QStringLiteral("浏览器组件启动失败：") + problem;
    el::Loggers::flushAll();
    QMessageBox::critical(nullptr, QStringLiteral("提示"), QStringLiteral("浏览器组件无法启动，请重新安装。"));
    return false;
}

// Runs `work` once from the event loop after `window` first paints: what
// the pupil needs no sooner than that waits until the window is on screen.
// A window hidden before it ever painted runs it then.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            // After the paint has reached the screen, not inside it.
            QTimer::singleShot(0, qApp, m_work);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
};

} // namespace

int main(int argc, char *argv[])
{
    const QString path = programPath(argc, argv);
    zorv::ServerContext::setProgramDir(path.left(path.lastIndexOf(QLatin1Char('/'))));

    // Before the application object: the runtime's switches and scheme must be
    // in place when WebEngine comes up, and its start makes the context.
    CCefManager::instance().startCef();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    zorv::initLogging();

    SingleApplication app(argc, argv);
    // Every way out of main, early ones included, tears down in this order
    // before the application object goes: the context first, as its hidden
    // page view holds a reference on the browser runtime, released after it.
    // A page view left to outlive the application object ends the process
    // with a crash on its way out. The windows live until the process ends.
    struct Teardown
    {
        ~Teardown()
        {
            zorv::ServerContext::destroyInstance();
            CCefManager::instance().stopCef();
        }
    } teardown;
    if (!checkBrowserRuntime())
        return -1;
    ZLOG_AS("main") << zorv::platform::cef::chooseViewRenderer();
    zorv::ServerContext *context = zorv::ServerContext::instance();
    zorv::ServerContext::showTaskBar();

    if (!context->initOnLineEnv()) {
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("配置文件异常，请重新安装。"));
        return -1;
    }

    cleanTrayLeftovers();
    zorv::installCrashHandler(QCoreApplication::applicationDirPath(), context->getFileVersion());

    if (app.m_isRunning)
        return 0;

    if (context->initSettings())
        zorv::installQtMessageHandler(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("log.txt")));
    QCoreApplication::setApplicationName(QStringLiteral("kavolo"));

    if (!context->m_loginWidget)
        context->m_loginWidget = new zorv::QtLoginForm;
    context->m_loginWidget->setWindowIcon(QIcon(QStringLiteral(":/icon/playres/zorv.ico")));
    context->m_app = &app;
    // The media back end loads while the pupil logs in, not when the first
    // lesson or sound makes a player on the GUI thread; its worker starts
    // once the login window is on screen, so that it does not take the
    // processor from the window's start.
    new AfterFirstPaint(context->m_loginWidget, [] { QtAV::warmUpMediaBackend(); });
    context->m_loginWidget->show();
    zorv::CommonHelper::moveToScreenCenter(context->m_loginWidget);

    return app.exec();
}
