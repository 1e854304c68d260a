#pragma once

#include "platform/cef/cefruntime.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// The browser-process application: the command-line switches, the custom
// scheme, the start-up of the shared context, and the page side of the bridge
// (qcefclient.js). Handed to the runtime by CCefManager.
class QCefViewBrowserApp : public zorv::platform::cef::App
{
public:
    class BrowserDelegate
    {
    public:
        virtual ~BrowserDelegate() = default;
        virtual void OnContextInitialized(QCefViewBrowserApp *app);
        virtual void OnBeforeChildProcessLaunch(QCefViewBrowserApp *app, zorv::platform::cef::CommandLine &commandLine);
        virtual void OnRenderProcessThreadCreated(QCefViewBrowserApp *app, QStringList &extraInfo);
    };

    QCefViewBrowserApp();
    ~QCefViewBrowserApp() override;

    void OnBeforeCommandLineProcessing(const QString &processType, zorv::platform::cef::CommandLine &commandLine);
    void OnRegisterCustomSchemes(zorv::platform::cef::SchemeRegistrar &registrar);
    void OnContextInitialized();
    void OnBeforeChildProcessLaunch(zorv::platform::cef::CommandLine &commandLine);
    void OnRenderProcessThreadCreated(QStringList &extraInfo);

    // The compiled-in page script.
    static QString clientScript();

    int delegateCount() const { return m_delegates.size(); }

    // zorv::platform::cef::App
    void onBeforeCommandLineProcessing(const QString &processType,
                                       zorv::platform::cef::CommandLine &commandLine) override;
    void onRegisterCustomSchemes(zorv::platform::cef::SchemeRegistrar &registrar) override;
    void onContextInitialized() override;
    QString pageScript() const override;

private:
    QVector<std::shared_ptr<BrowserDelegate>> m_delegates;
};
