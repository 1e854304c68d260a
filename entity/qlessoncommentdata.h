#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The pupil's evaluation of a lesson, posted by the lesson review. The
// request takes student_course_id from the head.
class QLessonCommentData : public QBaseEntity
{
public:
    // Shadow the head's fields: the request sends these.
    int lesson_id = 0;
    QString student_lesson_token;
    // 0 while unrated, else 1 to 5.
    int major_teacher_star = 0;
    QString major_teacher_content;
    int assistant_teacher_star = 0;
    QString assistant_teacher_content;
    QString is_anonymous;

    // The request body, every key once. `assistant_teacher_star` is present
    // only for a rating above 0.
    QJsonObject ToJson() const;
};

} // namespace zorv
