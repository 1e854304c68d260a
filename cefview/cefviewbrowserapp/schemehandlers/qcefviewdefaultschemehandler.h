#pragma once

#include "platform/cef/cefruntime.h"

#include <QPointer>
#include <QUrl>
#include <memory>

class CCefWindow;

// The custom scheme "qcef": every request on it is refused.
namespace QCefViewDefaultSchemeHandler {

// Registers the factory for "qcef" on every domain.
bool RegisterFactory();

class SchemeHandler : public zorv::platform::cef::ResourceHandler
{
public:
    explicit SchemeHandler(CCefWindow *hostWindow = nullptr);
    // Tells the host window, when there is one, and refuses the request.
    bool ProcessRequest(const QUrl &url);
    bool processRequest(const QUrl &url) override { return ProcessRequest(url); }

private:
    QPointer<CCefWindow> m_hostWindow;
};

class SchemeHandlerFactory : public zorv::platform::cef::SchemeHandlerFactory
{
public:
    std::shared_ptr<zorv::platform::cef::ResourceHandler> Create(const QString &scheme, const QUrl &url);
    std::shared_ptr<zorv::platform::cef::ResourceHandler> create(const QString &scheme, const QUrl &url) override
    {
        return Create(scheme, url);
    }
};

} // namespace QCefViewDefaultSchemeHandler
