/*
 * Reads the live-start room message into its fields and keeps the whole message as json.
 */
#include "entity/qlivestartdata.h"

namespace zorv {

void QLiveStartData::AnalyzeJosnToEntity(const QJsonObject &message)
{
    // json is replaced even for an empty message, which leaves every other field as it was.
    json = message;
    if (message.isEmpty())
        return;
    teacher_type = jsonValueToInt(message.value(QStringLiteral("teacher_type")));
    pull_info = jsonValueToObject(message.value(QStringLiteral("pull_info")));
    flower_num = jsonValueToString(message.value(QStringLiteral("flower_num")));
    const QJsonValue idValue = message.value(QStringLiteral("id"));
    // A numeric id such as 42 is kept; a string "42" or a missing id gives 0.
    id = idValue.isDouble() ? idValue.toInt(0) : 0;
    live_start_time = jsonValueToString(message.value(QStringLiteral("live_start_time")));
    msg_current_timestamp = jsonValueToString(message.value(QStringLiteral("msg_current_timestamp")));
    teacher_user_id = jsonValueToString(message.value(QStringLiteral("teacher_user_id")));
}

} // namespace zorv
