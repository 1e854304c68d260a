/*
 * Builds the live status report body and reads its reply. Both readers clear has_data first, and
 * only a non-empty reply object sets it, after the head and `data.status` are read.
 */
#include "entity/qreportstatus.h"

#include "core/logging.h"

namespace zorv {

void QReportStatus::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    ZLOG << reply;
    has_data = false;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    status = jsonValueToString(data.value(QStringLiteral("status")));
    // Set last, only after the head and status were read.
    has_data = true;
}

void QReportStatus::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    ZLOG << bytes;
    has_data = false;
    if (bytes.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

QJsonObject QReportStatus::ToJson() const
{
    QJsonObject body;
    // lesson_id is the head's, sent as decimal text.
    body.insert(QStringLiteral("lesson_id"), QString::number(QBaseEntity::lesson_id));
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    ZLOG << body;
    return body;
}

} // namespace zorv
