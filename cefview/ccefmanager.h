#pragma once

#include "platform/cef/cefruntime.h"

#include <QObject>
#include <memory>

class QCefViewBrowserApp;

// The process-wide browser runtime. The start-up takes one reference before the
// application object exists and gives it back after the event loop; every
// Chromium view holds one more while it lives. The runtime starts with the
// first reference and shuts down when the last one goes. GUI thread only.
class CCefManager : public QObject
{
    Q_OBJECT
public:
    static CCefManager &instance();

    void startCef();
    void stopCef();
    qint64 users() const { return m_count; }

    // A host-only cookie of the shared store on the URL, valid until
    // 2200-12-11 00:00 UTC; nothing for URLs that are not http or https.
    static bool setCookie(const QString &url, const QString &name, const QString &value);
    // Empty URL: every cookie; URL alone: that host's; both: that name there.
    static void deleteCookies(const QString &url, const QString &name);

protected slots:
    void releaseCef();

private:
    CCefManager();
    ~CCefManager() override;

    std::shared_ptr<QCefViewBrowserApp> m_app;
    zorv::platform::cef::RuntimeSettings m_settings;
    qint64 m_count = 0;
};
