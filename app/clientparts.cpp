// The client's parts of the process context (contextparts.h): installed while
// the program loads, so every program that links the start-up library has them.
#include "context/contextparts.h"

#include "app/singleapplication.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "services/qdownloadfile.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QString>

namespace zorv {
namespace {

// Client implementation of the ContextParts hooks; it has no fields of its own, and the hidden
// view and downloader it manages are kept in the ServerContext it is passed.
class ClientContextParts final : public ContextParts
{
public:
    void makeHiddenView(ServerContext &context) override
    {
        context.m_webView = new QCefWebView(QStringLiteral("about:blank_"));
        context.m_webView->hide();
        // The page dispatcher listens from the first view on.
        JsMessageListenerImpl::instance();
    }

    // The null check and the reset make a second call do nothing; the view is closed before it is
    // deleted.
    void deleteHiddenView(ServerContext &context) override
    {
        if (context.m_webView) {
            context.m_webView->close();
            delete context.m_webView;
            context.m_webView = nullptr;
        }
    }

    void queueDownload(ServerContext &context, const QString &url, const QString &name) override
    {
        // The downloader is made on the first queued download, with the context as its parent;
        // later calls reuse it.
        if (!context.m_downloadFile) {
            context.m_downloadFile = new QDownloadFile(&context);
            context.m_downloadFile->setSaveDir(QString());
        }
        context.m_downloadFile->addTask(url, name);
    }

    // Stops the downloader before deleting it; after the reset, a later queueDownload makes a
    // fresh one.
    void deleteDownloads(ServerContext &context) override
    {
        if (context.m_downloadFile) {
            context.m_downloadFile->stop();
            delete context.m_downloadFile;
            context.m_downloadFile = nullptr;
        }
    }

    HomeWidget *makeHomeWidget() override { return new HomeWidget; }

    void homeWidgetAsked(HomeWidget *home) override { home->m_lessonOpening = false; }

    void deleteLoginWidget(QtLoginForm *form) override { delete form; }

    // Null until the context has an application object; setMainWidget below is ignored in that
    // case too.
    QWidget *mainWidget(ServerContext &context) override
    {
        return context.m_app ? context.m_app->m_mainWidget : nullptr;
    }

    void setMainWidget(ServerContext &context, QWidget *window) override
    {
        if (context.m_app)
            context.m_app->m_mainWidget = window;
    }
};

ClientContextParts g_clientParts;
// The comma expression runs installParts during static initialization; the true only gives the
// call an initializer.
const bool g_installed = (ServerContext::installParts(&g_clientParts), true);

} // namespace
} // namespace zorv
