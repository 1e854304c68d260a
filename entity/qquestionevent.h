#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The exercise of a question event: the lesson-test exercise's keys plus exercise_id.
class QQuestionExercise : public QBaseEntity
{
public:
    QString course_id;
    QString created_at;
    QString deleted_at;
    QString desc;
    QString exam_paper_id;
    QString exercise_id;
    QString exercise_release_id;
    QString id;
    QString lesson_id;
    QString name;
    QString publish_status;
    QString publish_version;
    QString release_number;
    QString sort;
    QString task_id;
    QString time_limit;
    QString total_question_num;
    QString total_score;
    QString type;
    QString updated_at;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// A question event published in a lesson (one exercise). The player frames
// hold one by value.
class QQuestionEvent : public QBaseEntity
{
public:
    QQuestionExercise exercise;
    QJsonObject json; // the whole event, keys beside `exercise` included

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// The name under which the live frame takes the in-lesson test.
using QLessonTest = QQuestionEvent;

} // namespace zorv
