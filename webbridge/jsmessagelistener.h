#pragma once

#include <QString>

namespace zorv {

// Receives every message that a page sends to the client.
class JsMessageListener
{
public:
    virtual ~JsMessageListener() = default;
    virtual void onMessage(const QString &message) = 0;
};

} // namespace zorv
