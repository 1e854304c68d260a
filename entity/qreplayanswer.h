#pragma once

#include "entity/qbaseentity.h"
#include "entity/qquestionlist.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace zorv {

// The share of answers given for one option.
class QAnswerOptionPercent : public QBaseEntity
{
public:
    QString option_value;
    QString is_answer; // "1" marks a right option
    QString percent;   // integer percentage as text
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// One of the ten best answering pupils.
class QAnswerOptionTop10 : public QBaseEntity
{
public:
    QString student_id;
    QString student_name;
    QString real_name;
    QString student_avatar;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// The result of an answer: points, right or wrong, the questions, the share
// of answers per option and the ten best pupils.
class QRePlayAnswer : public QBaseEntity
{
public:
    QString is_answered;
    QString integral_num; // points won
    QString is_right;
    QVector<QQuestionList> question_list;
    QVector<QAnswerOptionPercent> answer_option_percent;
    QVector<QAnswerOptionTop10> top10;
    QJsonObject json;
    bool has_data = false;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    void AnalyzeData(const QJsonObject &data);
};

} // namespace zorv
