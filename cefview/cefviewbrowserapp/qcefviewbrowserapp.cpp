/*
 * Sets up the browser process. It adds fixed switches to the command line, registers the qcef
 * scheme, and at context start-up installs the default browser delegate and the default scheme
 * handler factory. Delegates are added only in OnContextInitialized, so the child-process and
 * render-thread hooks reach delegates only after that. The lower-case App overrides forward to the
 * capitalised methods, and pageScript gives the runtime the script read from the Qt resource.
 */
#include "cefview/cefviewbrowserapp/qcefviewbrowserapp.h"

#include "cefview/cefviewbrowserapp/cefcheck.h"
#include "cefview/cefviewbrowserapp/qcefviewdefaultbrowserdelegate.h"
#include "cefview/cefviewbrowserapp/schemehandlers/qcefviewdefaultschemehandler.h"
#include "context/servercontext.h"

#include <QFile>

namespace cef = zorv::platform::cef;

// The default hooks do nothing, so a delegate overrides only those it needs.
void QCefViewBrowserApp::BrowserDelegate::OnContextInitialized(QCefViewBrowserApp *) {}
void QCefViewBrowserApp::BrowserDelegate::OnBeforeChildProcessLaunch(QCefViewBrowserApp *, cef::CommandLine &) {}
void QCefViewBrowserApp::BrowserDelegate::OnRenderProcessThreadCreated(QCefViewBrowserApp *, QStringList &) {}

QCefViewBrowserApp::QCefViewBrowserApp() = default;
QCefViewBrowserApp::~QCefViewBrowserApp() = default;

void QCefViewBrowserApp::OnBeforeCommandLineProcessing(const QString &, cef::CommandLine &commandLine)
{
    commandLine.appendSwitch(QStringLiteral("disable-spell-checking"));
    commandLine.appendSwitch(QStringLiteral("disable-extensions"));
    commandLine.appendSwitch(QStringLiteral("disable-pdf-extension"));
    commandLine.appendSwitch(QStringLiteral("enable-direct-write"));
    commandLine.appendSwitch(QStringLiteral("allow-file-access-from-files"));
    // At most one renderer process, shared by every browser.
    commandLine.appendSwitchWithValue(QStringLiteral("renderer-process-limit"), QStringLiteral("1"));
    commandLine.appendSwitchWithValue(QStringLiteral("--force-device-scale-factor"), QStringLiteral("1"));
    commandLine.appendSwitch(QStringLiteral("no-proxy-server"));
    // This is where the context is first made: before the application object.
    if (zorv::ServerContext::instance()->isDevMode()) {
        commandLine.appendSwitch(QStringLiteral("enable-low-end-device-mode"));
        commandLine.appendSwitch(QStringLiteral("enable-low-res-tiling"));
    }
}

void QCefViewBrowserApp::OnRegisterCustomSchemes(cef::SchemeRegistrar &registrar)
{
    registrar.addCustomScheme(QStringLiteral("qcef"), cef::SchemeOptions());
}

void QCefViewBrowserApp::OnContextInitialized()
{
    // m_delegates is written here without a lock, so this runs on the runtime UI thread.
    zorv::cefCheckThread(cef::ThreadId::UI);
    // The default delegate is appended before the loop below, so it receives this same
    // OnContextInitialized call.
    m_delegates.append(std::make_shared<QCefViewDefaultBrowserDelegate>());
    // The shared cookie store exists with the profile; cookies stay with http
    // and https (the runtime refuses the others).
    zorv::cefCheck(cef::hasSharedProfile(), "manager.get()");
    // The factory is registered only after the shared profile has been checked.
    QCefViewDefaultSchemeHandler::RegisterFactory();
    for (const auto &delegate : qAsConst(m_delegates))
        delegate->OnContextInitialized(this);
}

void QCefViewBrowserApp::OnBeforeChildProcessLaunch(cef::CommandLine &commandLine)
{
    for (const auto &delegate : qAsConst(m_delegates))
        delegate->OnBeforeChildProcessLaunch(this, commandLine);
}

void QCefViewBrowserApp::OnRenderProcessThreadCreated(QStringList &extraInfo)
{
    // Runs on the IO thread and only reads m_delegates, which the UI thread filled in
    // OnContextInitialized.
    zorv::cefCheckThread(cef::ThreadId::IO);
    for (const auto &delegate : qAsConst(m_delegates))
        delegate->OnRenderProcessThreadCreated(this, extraInfo);
}

QString QCefViewBrowserApp::clientScript()
{
    // The resource is initialised on every call. If the file cannot be opened, the script is an
    // empty string rather than an error.
    Q_INIT_RESOURCE(cefview);
    QFile file(QStringLiteral(":/cefview/qcefclient.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void QCefViewBrowserApp::onBeforeCommandLineProcessing(const QString &processType, cef::CommandLine &commandLine)
{
    OnBeforeCommandLineProcessing(processType, commandLine);
}

void QCefViewBrowserApp::onRegisterCustomSchemes(cef::SchemeRegistrar &registrar)
{
    OnRegisterCustomSchemes(registrar);
}

void QCefViewBrowserApp::onContextInitialized()
{
    OnContextInitialized();
}

QString QCefViewBrowserApp::pageScript() const
{
    return clientScript();
}
