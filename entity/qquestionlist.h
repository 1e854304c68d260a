#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zorv {

// One option of an exam question.
class QQuestionOptions : public QBaseEntity
{
public:
    QString id;
    QString paper_question_id;
    QString option_title;
    QString is_answer;
    QString option_name;
    QString created_at;
    QString updated_at;
    QString deleted_at;
    QString name;
    QString value;
    QJsonObject json; // never filled: the reader keeps no copy

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// One question of an exam paper with the pupil's and the right answers.
class QQuestionList : public QBaseEntity
{
public:
    QString id;
    QString question_title;
    QString question_type;
    QString analysis;
    QString parent_id;
    QString created_at;
    QString updated_at;
    QString deleted_at;
    QString hard_rank;
    QString exam_paper_id;
    QString question_score;
    QString question_body;
    QString warehouse_question_id;
    QString question_integral;
    QString is_right;
    QString get_score;
    QVector<QQuestionOptions> options;
    QStringList student_answer_name;
    QStringList right_answer_name;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// List readers: each empties the list, then appends one entry per element of
// a JSON array (any other value leaves the list empty).
void AnalyzeQuestionList(QVector<QQuestionList> &list, const QJsonValue &value);
void AnalyzeQuestionOptions(QVector<QQuestionOptions> &list, const QJsonValue &value);
// An element that is not a string gives an empty text.
void AnalyzeAnswerNames(QStringList &list, const QJsonValue &value);

} // namespace zorv
