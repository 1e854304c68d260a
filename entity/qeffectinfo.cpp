/*
 * Reads one effect from a JSON object: text keys through a key table, and three numeric keys as
 * integers.
 */
#include "entity/qeffectinfo.h"

#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QEffectInfo> kEffectTextFields[] = {
    {"uuid", &QEffectInfo::uuid},
    {"gif_url", &QEffectInfo::gif_url},
    {"audio_url", &QEffectInfo::audio_url},
    {"name", &QEffectInfo::name},
    {"msg_current_timestamp", &QEffectInfo::msg_current_timestamp},
    {"student_name", &QEffectInfo::student_name},
    {"student_user_id", &QEffectInfo::student_user_id},
    {"svga_url", &QEffectInfo::svga_url},
    {"teacher_user_id", &QEffectInfo::teacher_user_id},
    {"description", &QEffectInfo::description},
    {"team_id", &QEffectInfo::team_id},
    {"team_name", &QEffectInfo::team_name},
    {"effect_id", &QEffectInfo::effect_id},
};

} // namespace

void QEffectInfo::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    // An empty object is stored as json, but every earlier field is kept.
    if (object.isEmpty())
        return;
    readTextFields(*this, object, kEffectTextFields);
    // Numbers and numeric text both count, e.g. 3 and "3" give 3; anything else gives 0.
    duration = jsonValueToInt(object.value(QStringLiteral("duration")));
    teacher_type = jsonValueToInt(object.value(QStringLiteral("teacher_type")));
    type = jsonValueToInt(object.value(QStringLiteral("type")));
}

} // namespace zorv
