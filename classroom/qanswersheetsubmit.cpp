/*
 * Packs the five submission fields into a JSON object under their own names; every value, answer
 * included, is written as a JSON string.
 */
#include "classroom/qanswersheetsubmit.h"

namespace zorv {

QJsonObject QAnswerSheetSubmit::ToJson() const
{
    QJsonObject body;
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("answer_sheet_id"), answer_sheet_id);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    body.insert(QStringLiteral("answer"), answer);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    return body;
}

} // namespace zorv
