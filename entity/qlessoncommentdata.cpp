#include "entity/qlessoncommentdata.h"

namespace zorv {

QJsonObject QLessonCommentData::ToJson() const
{
    // The head's lesson number and token stay unset; the record's own values
    // are the ones the server reads.
    QJsonObject body;
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    body.insert(QStringLiteral("major_teacher_star"), major_teacher_star);
    body.insert(QStringLiteral("major_teacher_content"), major_teacher_content);
    if (assistant_teacher_star > 0)
        body.insert(QStringLiteral("assistant_teacher_star"), assistant_teacher_star);
    body.insert(QStringLiteral("assistant_teacher_content"), assistant_teacher_content);
    body.insert(QStringLiteral("is_anonymous"), is_anonymous);
    body.insert(QStringLiteral("student_course_id"), QBaseEntity::student_course_id);
    return body;
}

} // namespace zorv
