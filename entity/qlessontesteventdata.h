#pragma once

#include "entity/qbaseentity.h"
#include "entity/qquestionlist.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace zorv {

// The exercise of a lesson test.
class QExercise : public QBaseEntity
{
public:
    QString id;
    QString task_id;
    QString course_id;
    QString lesson_id;
    QString name;
    QString desc;
    QString type;
    QString exam_paper_id;
    QString time_limit;
    QString total_question_num;
    QString total_score;
    QString publish_version;
    QString release_number;
    QString sort;
    QString publish_status;
    QString created_at;
    QString updated_at;
    QString deleted_at;
    QString exercise_release_id;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// A date object as the server sends it.
class QQuesstionTime : public QBaseEntity
{
public:
    QString date;
    QString timezone_type;
    QString timezone;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// The exam paper of a lesson test.
class QPaperInfo : public QBaseEntity
{
public:
    QString exam_paper_id;
    QQuesstionTime updated_at;
    QQuesstionTime created_at;
    QString paper_title;
    QString paper_total_score;
    QString admin_id;
    QVector<QQuestionList> question_list;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// A lesson-test event, or the reply to an answer sheet of a live lesson.
class QLessonTestEventData : public QBaseEntity
{
public:
    QExercise exercise;
    QPaperInfo paper_info;
    QString integral_num; // points won
    QString is_right;
    QVector<QQuestionList> question_list;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    QJsonObject ToJson() const;
};

} // namespace zorv
