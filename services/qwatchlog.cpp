/*
 * Turns a viewing-log record into a JSON object. The event type and play type are written as fixed
 * English names, while the ids and the description pass through unchanged.
 */
#include "services/qwatchlog.h"

namespace zorv {

QString QWatchLog::typeText(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("red_packet");
    case 1:
        return QStringLiteral("lesson_answer_sheet");
    case 2:
        return QStringLiteral("classroom_exercise");
    case 3:
        return QStringLiteral("video_10s_hold");
    case 4:
        return QStringLiteral("invite_student_speak");
    case 5:
        return QStringLiteral("live_start");
    case 6:
        return QStringLiteral("vote");
    // Any other number, such as 7 or -1, yields an empty string, so ToJson still writes the key
    // with "" as its value.
    default:
        return QString();
    }
}

QString QWatchLog::learnTypeText(int learnType)
{
    switch (learnType) {
    case 1:
        return QStringLiteral("live");
    case 2:
        return QStringLiteral("record");
    case 3:
        return QStringLiteral("replay");
    // 0 is not a play type either, so a lesson whose course_mode is 0 is logged with learn_type
    // "".
    default:
        return QString();
    }
}

QJsonObject QWatchLog::ToJson() const
{
    return QJsonObject{
        {QStringLiteral("type"), typeText(type)},
        {QStringLiteral("course_id"), course_id},
        {QStringLiteral("lesson_id"), lesson_id},
        {QStringLiteral("learn_type"), learnTypeText(learn_type)},
        {QStringLiteral("description"), description},
    };
}

} // namespace zorv
