/*
 * Reads the probe host from a reply given either as an object or as raw bytes; the byte form
 * parses and hands off to the object form.
 */
#include "entity/qpingnetaddr.h"

#include "core/logging.h"

namespace zorv {

void QPingNetAddr::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    ZLOG << reply;
    // Stored before the empty check, so an empty object still replaces json while pull_domain
    // keeps its old value.
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    pull_domain = jsonValueToString(jsonValueToObject(reply.value(QStringLiteral("data"))).value(QStringLiteral("pull_domain")));
}

void QPingNetAddr::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    ZLOG << " -- " << bytes;
    if (bytes.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

} // namespace zorv
