/*
 * Reads and writes one teacher's three fields under the same keys in both directions; reading
 * ignores an empty object.
 */
#include "entity/qteacherinfo.h"

#include "entity/qbaseentity.h"

#include "core/logging.h"

namespace zorv {

void QTeacherInfo::AnalyzeJosnToEntity(const QJsonObject &object)
{
    if (object.isEmpty())
        return;
    teacher_id = jsonValueToString(object.value(QStringLiteral("teacher_id")));
    teacher_name = jsonValueToString(object.value(QStringLiteral("teacher_name")));
    teacher_avatar = jsonValueToString(object.value(QStringLiteral("teacher_avatar")));
}

QJsonObject QTeacherInfo::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("teacher_id"), teacher_id);
    object.insert(QStringLiteral("teacher_name"), teacher_name);
    object.insert(QStringLiteral("teacher_avatar"), teacher_avatar);
    // Every object built here is also logged.
    ZLOG << object;
    return object;
}

} // namespace zorv
