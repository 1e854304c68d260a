#include "ccefmanager.h"

#include "cefruntime.h"

#include <QCoreApplication>
#include <QDir>

CCefManager &CCefManager::instance()
{
    static CCefManager manager;
    return manager;
}

void CCefManager::startCef()
{
    if (m_users++ > 0)
        return;
    zorv::platform::cef::RuntimeSettings settings;
    settings.subprocessPath = QStringLiteral("QtWebEngineProcess");
    zorv::platform::cef::initialize(settings);
}

void CCefManager::stopCef()
{
    if (m_users <= 0)
        return;
    if (--m_users == 0)
        zorv::platform::cef::shutdown();
}
