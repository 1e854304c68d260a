#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

namespace zorv {

// One option of an answer sheet.
class QSheetOption : public QBaseEntity
{
public:
    QString name;
    QString value;
    QString is_answer; // "1" marks a right option
    QString id;
    QString _id;
    QString option_title;
    QString option_name;

    QJsonObject ToJson() const;

    // Empties the list, then appends one option per element of a JSON array
    // (an element that is not an object gives an option of empty texts).
    static void AnalyzeOptionList(QVector<QSheetOption> &list, const QJsonValue &value);
};

// The answer sheet of a live lesson or a replay. The server may carry the
// options under `options` or under `option_list`; users take `options` when it
// is not empty.
class QAnswerData : public QBaseEntity
{
public:
    QString analysis;
    QString answer_count;
    QString answer_right_count;
    QString answer_sheet_id;
    QString answer_time;
    QString course_id;
    QString course_live_id;
    QString created_at;
    QString deleted_at;
    QString id; // always a decimal integer after a reading
    QString lesson_id;
    QString question_body;
    QString question_title;
    QString question_type; // 1 single choice, 2 multiple choice, 3 true/false
    QString teacher_id;
    QString teacher_user_id;
    QString updated_at;
    QString video_live_time;
    QString video_millisecond;
    QString is_answered;
    QVector<QSheetOption> options;
    QVector<QSheetOption> option_list;
    QJsonObject json;
    bool has_data = false; // the last reading found the sheet's data

    // The whole reply or fetched event.
    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
    // The data object alone (a room message's data, or an object of ToJson).
    void AnalyzeData(const QJsonObject &data);
    void AnalyzeData(const QString &text);
    QJsonObject ToJson() const;
};

// The answer sheet of a recorded lesson: the same keys without is_answered.
class QRecordAnswerData : public QBaseEntity
{
public:
    QString id; // always a decimal integer after a reading
    QString teacher_user_id;
    QString teacher_id;
    QString course_id;
    QString lesson_id;
    QString course_live_id;
    QString video_live_time;
    QString video_millisecond;
    QString question_title;
    QString answer_time;
    QString question_type;
    QString analysis;
    QString answer_count;
    QString answer_right_count;
    QString created_at;
    QString updated_at;
    QString deleted_at;
    QString question_body;
    QString answer_sheet_id;
    QVector<QSheetOption> options;
    QVector<QSheetOption> option_list;
    QJsonObject json;
    bool has_data = false;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeData(const QJsonObject &data);
    QJsonObject ToJson() const;
};

} // namespace zorv
