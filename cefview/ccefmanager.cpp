#include "cefview/ccefmanager.h"

#include "cefview/cefviewbrowserapp/qcefviewbrowserapp.h"
#include "cefview/qcefviewsettings.h"
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>

namespace cef = zorv::platform::cef;

namespace {

// Where the developer inspector listens when the developer switch is on.
const char kRemoteDebuggingAddress[] = "127.0.0.1:9999";

} // namespace

CCefManager &CCefManager::instance()
{
    static CCefManager manager;
    return manager;
}

CCefManager::CCefManager() = default;
CCefManager::~CCefManager() = default;

void CCefManager::startCef()
{
    if (m_count++ >= 1)
        return;

    const QCefViewSettings &fixed = QCefViewSettings::instance();
    m_settings = cef::RuntimeSettings();
    m_settings.noSandbox = true;
    m_settings.browserSubprocessPath = QDir::toNativeSeparators(fixed.subprocessPath());
    m_settings.multiThreadedMessageLoop = true;
    m_settings.userAgent = fixed.userAgent();
    m_settings.logSeverity = 4;

    m_app = std::make_shared<QCefViewBrowserApp>();
    // The version is read at every request: a changed setting is used next.
    cef::setRequestHeader(QByteArrayLiteral("APP-VERSION"), [] { return zorv::readApiVersion().toUtf8(); });
    cef::initialize(m_settings, m_app);

    // The command-line hook has made the context by now. The inspector is for
    // developers only (the switch exactly "1") and never reachable from
    // another machine; a value inherited from the environment is dropped too.
    zorv::ServerContext *context = zorv::ServerContext::instance();
    const bool inspector = context->isDevMode()
                           && context->m_settings->value(zorv::SettingsKey::kDevMode).toString() == QLatin1String("1");
    cef::setRemoteDebugging(inspector ? QString::fromLatin1(kRemoteDebuggingAddress) : QString());
}

void CCefManager::stopCef()
{
    if (--m_count > 0)
        return;
    // A stop without a matching start must not drive the count below zero:
    // the next start would then be taken for a nested one.
    m_count = 0;
    releaseCef();
    m_app.reset();
}

void CCefManager::releaseCef()
{
    cef::shutdown();
}

bool CCefManager::setCookie(const QString &url, const QString &name, const QString &value)
{
    cef::Cookie cookie;
    cookie.name = name;
    cookie.value = value;
    cookie.expires = QDateTime(QDate(2200, 12, 11), QTime(0, 0), Qt::UTC);
    return cef::setCookie(QUrl(url), cookie);
}

void CCefManager::deleteCookies(const QString &url, const QString &name)
{
    cef::deleteCookies(url.isEmpty() ? QUrl() : QUrl(url), name);
}
