/*
 * Moves a vote between its room-message form and its answer body. AnalyzeJosnToEntity fills the
 * event fields and rebuilds the option list. ToJson writes only the answer fields, which the
 * dialog fills separately.
 */
#include "entity/qvotedata.h"

#include "core/logging.h"
#include "entity/qbaseentity.h"

#include <QJsonArray>

namespace zorv {

void QVoteData::AnalyzeJosnToEntity(const QJsonObject &data)
{
    // No empty-object check: every call overwrites the three event ids with whatever the object
    // yields.
    teacher_user_id = jsonValueToInt(data.value(QStringLiteral("teacher_user_id")));
    teacher_type = jsonValueToInt(data.value(QStringLiteral("teacher_type")));
    vote_id = jsonValueToInt(data.value(QStringLiteral("vote_id")));

    // A vote read again shows only the new message's options.
    content.clear();
    const QJsonArray options = jsonValueToArray(data.value(QStringLiteral("content")));
    for (const QJsonValue &element : options) {
        const QJsonObject object = jsonValueToObject(element);
        QVoteOption option;
        option.option_id = jsonValueToInt(object.value(QStringLiteral("option_id")));
        option.option_name = jsonValueToString(object.value(QStringLiteral("option_name")));
        content.append(option);
    }
}

QJsonObject QVoteData::ToJson() const
{
    QJsonObject body;
    // The key is teacher_vote_id and its value is teacher_vote_id, not vote_id; the two are only
    // equal if the dialog copies vote_id across.
    body.insert(QStringLiteral("teacher_vote_id"), teacher_vote_id);
    body.insert(QStringLiteral("vote_value"), vote_value);
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    ZLOG << body;
    return body;
}

QList<QVoteOption> QVoteData::getContent() const
{
    // Returns a copy of the options in message order.
    return content;
}

} // namespace zorv
