/*
 * Turns an effect-resource reply into the list of QEffectResource records. The text overload
 * decodes the reply as UTF-8, logs it and passes the object to the object overload. The object
 * overload keeps the raw reply, reads the head, then rebuilds the list from the `data` array
 * through the shared key-to-field table.
 */
#include "entity/qspecialeffects.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

// Each entry pairs a reply key with the QEffectResource member that readTextFields fills from it,
// so adding a key takes one line here.
const TextField<QEffectResource> kResourceFields[] = {
    {"uuid", &QEffectResource::uuid},
    {"gif_url", &QEffectResource::gif_url},
    {"audio_url", &QEffectResource::audio_url},
    {"duration", &QEffectResource::duration},
    {"description", &QEffectResource::description},
};

} // namespace

void QSpecialEffects::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    // The reply is kept before the empty check, so even an empty reply replaces the stored json.
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);

    // The flag is raised before the array check, so a missing or non-array `data` leaves it true
    // and data untouched.
    parse_failed = true;
    const QJsonValue list = reply.value(QStringLiteral("data"));
    if (!list.isArray())
        return;
    parse_failed = false;
    data.clear();
    const QJsonArray elements = list.toArray();
    data.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        QEffectResource resource;
        readTextFields(resource, jsonValueToObject(element), kResourceFields);
        data.append(resource);
    }
}

void QSpecialEffects::AnalyzeJosnToEntity(const QString &text)
{
    ZLOG << text;
    if (text.isEmpty())
        return;
    const QJsonObject reply = jsonObjectFromBytes(textToBytes(text, TextEncoding::Utf8));
    ZLOG << " OBJECTVALUE: " << reply;
    AnalyzeJosnToEntity(reply);
}

} // namespace zorv
