/*
 * Builds request bodies and reads replies for four lesson calls: the viewing heartbeat, the finish
 * report, the evaluation check and the snapshot upload. Several records hide head fields behind
 * their own, so each ToJson picks its source explicitly. The finish report takes its lesson and
 * token from the head but its course from itself. The evaluation check does the reverse.
 */
#include "entity/qheartbeat.h"

#include "entity/qlessoninfoent.h"

#include "core/logging.h"

namespace zorv {

QJsonObject QHeartbeat::ToJson() const
{
    QJsonObject body;
    // These are the heartbeat's own text fields, which hide the head's, so lesson_id goes out as
    // text.
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    body.insert(QStringLiteral("batch_id"), batch_id);
    body.insert(QStringLiteral("video_second"), video_second);
    body.insert(QStringLiteral("teaching_stage_type"), teaching_stage_type);
    return body;
}

void QFinishWatch::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    ZLOG << reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    // A failed request has no `data` object; the next lesson stays as it was.
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject())
        next_lesson_id = jsonValueToString(data.toObject().value(QStringLiteral("next_lesson_id")));
}

void QFinishWatch::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    // The raw bytes are logged before any check, even when they are empty.
    ZLOG << " -- " << bytes;
    if (bytes.isEmpty())
        return;
    // Bytes that are not a JSON object read as empty, so they change nothing.
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

QJsonObject QFinishWatch::ToJson() const
{
    QJsonObject body;
    // The head's number is sent as decimal text, e.g. 57 gives "57".
    body.insert(QStringLiteral("lesson_id"), QString::number(QBaseEntity::lesson_id));
    body.insert(QStringLiteral("student_lesson_token"), QBaseEntity::student_lesson_token);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    return body;
}

void QCommentShow::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    // Any status other than 200 keeps is_show as it was.
    if (status_code != 200)
        return;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject())
        is_show = jsonValueToString(data.toObject().value(QStringLiteral("is_show")));
}

QJsonObject QCommentShow::ToJson() const
{
    QJsonObject body;
    // This is the class's own int, so lesson_id goes out as a JSON number.
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    body.insert(QStringLiteral("student_course_id"), QBaseEntity::student_course_id);
    return body;
}

QJsonObject QCommentShow::ForLesson(const QLessonInfoEnt &lesson)
{
    QCommentShow request;
    // A lesson id that is not decimal text becomes 0.
    request.lesson_id = lesson.lesson_id.toInt();
    request.student_lesson_token = lesson.student_lesson_token;
    // Written through the head, because ToJson reads it there.
    request.QBaseEntity::student_course_id = lesson.student_course_id;
    return request.ToJson();
}

void QScreenshotData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    // file_url keeps its earlier value when the reply has no `data` object.
    if (!data.isEmpty())
        file_url = jsonValueToString(data.value(QStringLiteral("file_url")));
}

QJsonObject QScreenshotData::ToResultJson() const
{
    // Reports only values set by the caller and by the last reading; nothing is computed here.
    QJsonObject result;
    result.insert(QStringLiteral("oper"), oper);
    result.insert(QStringLiteral("succeed"), succeed);
    result.insert(QStringLiteral("time"), time);
    result.insert(QStringLiteral("file_url"), file_url);
    return result;
}

QJsonObject QScreenshotData::ToJson() const
{
    QJsonObject params;
    // The upload parameters send lesson_id as text and the local file path under locPath.
    params.insert(QStringLiteral("lesson_id"), QString::number(lesson_id));
    params.insert(QStringLiteral("locPath"), locPath);
    params.insert(QStringLiteral("student_course_id"), student_course_id);
    params.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    return params;
}

} // namespace zorv
