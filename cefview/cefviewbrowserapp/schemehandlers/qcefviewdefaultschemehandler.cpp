/*
 * Registers the "qcef" scheme with the browser runtime and answers each of its requests by
 * refusing it. A handler with a host window first passes the URL to that window's
 * processUrlRequest signal; the handlers that the factory makes have no window, so they only
 * refuse.
 */
#include "cefview/cefviewbrowserapp/schemehandlers/qcefviewdefaultschemehandler.h"

#include "cefview/ccefwindow.h"
#include "cefview/cefviewbrowserapp/cefcheck.h"

namespace QCefViewDefaultSchemeHandler {

bool RegisterFactory()
{
    return zorv::platform::cef::registerSchemeHandlerFactory(QStringLiteral("qcef"),
                                                             std::make_shared<SchemeHandlerFactory>());
}

SchemeHandler::SchemeHandler(CCefWindow *hostWindow)
    : m_hostWindow(hostWindow)
{
}

bool SchemeHandler::ProcessRequest(const QUrl &url)
{
    // Checks that requests are handled on the runtime's IO thread.
    zorv::cefCheckThread(zorv::platform::cef::ThreadId::IO);
    if (m_hostWindow)
        emit m_hostWindow->processUrlRequest(url.toString());
    return false;
}

std::shared_ptr<zorv::platform::cef::ResourceHandler> SchemeHandlerFactory::Create(const QString &, const QUrl &)
{
    // No host window: the request is simply refused.
    return std::make_shared<SchemeHandler>();
}

} // namespace QCefViewDefaultSchemeHandler
