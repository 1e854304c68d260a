/*
 * Reads a fetched effect event: first the reply's head, then its `data` object, which is handed to
 * the effect record. has_data tells whether that object was there. ToJson flattens the effect back
 * into the object the effect handlers take.
 */
#include "entity/qeffecteventdata.h"

#include "core/logging.h"

namespace zorv {

void QEffectEventData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    // Cleared first, so an empty or failed reading never leaves an earlier true behind.
    has_data = false;
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    ZLOG << reply;

    const QJsonObject effect = jsonValueToObject(reply.value(QStringLiteral("data")));
    // An absent or non-object `data` leaves the effect record as it was.
    if (effect.isEmpty())
        return;
    has_data = true;
    data.AnalyzeJosnToEntity(effect);
}

void QEffectEventData::AnalyzeJosnToEntity(const QString &text)
{
    has_data = false;
    if (text.isEmpty())
        return;
    // Text that is not a JSON object reads as an empty object, so it only resets json.
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Local8Bit)));
}

QJsonObject QEffectEventData::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("uuid"), data.uuid);
    object.insert(QStringLiteral("description"), data.description);
    object.insert(QStringLiteral("name"), data.name);
    object.insert(QStringLiteral("gif_url"), data.gif_url);
    object.insert(QStringLiteral("audio_url"), data.audio_url);
    object.insert(QStringLiteral("svga_url"), data.svga_url);
    object.insert(QStringLiteral("student_name"), data.student_name);
    object.insert(QStringLiteral("student_user_id"), data.student_user_id);
    object.insert(QStringLiteral("team_id"), data.team_id);
    object.insert(QStringLiteral("team_name"), data.team_name);
    // duration and type go out as numbers; the other keys go out as text.
    object.insert(QStringLiteral("duration"), data.duration);
    object.insert(QStringLiteral("type"), data.type);
    ZLOG << object;
    return object;
}

} // namespace zorv
