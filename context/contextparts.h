#pragma once

class QString;
class QWidget;

namespace zorv {

class HomeWidget;
class QtLoginForm;
class ServerContext;

// The parts of the process context that belong to the layers above it: the
// hidden page view, the download worker, the home and login windows and the
// application object. The context holds them by pointer and makes, asks and
// deletes them only through this interface; the client's start-up library
// installs its implementation (ServerContext::installParts). Without one the
// context has none of these parts. GUI thread only.
class ContextParts
{
public:
    virtual ~ContextParts() = default;

    // initOnLineEnv: the hidden Chromium view, into context.m_webView.
    virtual void makeHiddenView(ServerContext &context) = 0;
    // Closes and deletes context.m_webView.
    virtual void deleteHiddenView(ServerContext &context) = 0;
    // Queues one download on context.m_downloadFile, made on first use.
    virtual void queueDownload(ServerContext &context, const QString &url, const QString &name) = 0;
    // Stops and deletes context.m_downloadFile.
    virtual void deleteDownloads(ServerContext &context) = 0;
    // A new home window.
    virtual HomeWidget *makeHomeWidget() = 0;
    // The existing home window was asked for: no lesson is being opened any more.
    virtual void homeWidgetAsked(HomeWidget *home) = 0;
    // Deletes the login window (null: nothing).
    virtual void deleteLoginWidget(QtLoginForm *form) = 0;
    // The window a second start raises, when the context has the application
    // object; and setting it.
    virtual QWidget *mainWidget(ServerContext &context) = 0;
    virtual void setMainWidget(ServerContext &context, QWidget *window) = 0;
};

} // namespace zorv
