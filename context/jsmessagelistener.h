#pragma once

#include <QString>

namespace zorv {

// Receives every message that a page sends to the client; the context keeps a
// list of these and hands each page message to all of them.
class JsMessageListener
{
public:
    virtual bool onMessage(const QString &message) = 0;
    virtual ~JsMessageListener() = default;
};

} // namespace zorv
