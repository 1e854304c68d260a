#pragma once

#include <QString>

// Fixed values of the browser runtime, filled once on first use.
class QCefViewSettings
{
public:
    static const QCefViewSettings &instance();

    // The helper program beside the working directory (recorded only: WebEngine
    // starts its own helper).
    QString subprocessPath() const { return m_subprocessPath; }
    QString userAgent() const { return m_userAgent; }
    QString userDataPath() const { return {}; }
    QString locale() const { return {}; }
    QString acceptLanguageList() const { return {}; }
    int persistSessionCookies() const { return 0; }
    int persistUserPreferences() const { return 0; }
    int remoteDebuggingPort() const { return 0; }
    int backgroundColor() const { return 0; }

private:
    QCefViewSettings();
    QString m_subprocessPath;
    QString m_userAgent;
};
