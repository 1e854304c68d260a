/*
 * Reads the question state fetched on entering a live lesson: after the head, type, object_id and
 * is_answered come from `data`, and content is kept as a raw value for the caller to interpret.
 */
#include "entity/qplaylivegeteventdata.h"

#include "core/logging.h"

namespace zorv {

void QPlayLiveGetEventData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    ZLOG << reply;
    // An empty reply skips the head and leaves every field as it was.
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    type = jsonValueToString(data.value(QStringLiteral("type")));
    object_id = jsonValueToString(data.value(QStringLiteral("object_id")));
    const QJsonValue answered = data.value(QStringLiteral("is_answered"));
    is_answered = answered.isBool() && answered.toBool();
    content = data.value(QStringLiteral("content"));
    ZLOG << jsonValueToObject(content) << " -- " << reply;
}

} // namespace zorv
