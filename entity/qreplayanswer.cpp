/*
 * Reads the answer result. The byte reader parses and hands off to the object reader, which
 * delegates to readAnswerSheetReply. AnalyzeData fills three text fields and three lists:
 * questions through AnalyzeQuestionList, and option shares and the top ten through readRecordList,
 * each record reading its own fields.
 */
#include "entity/qreplayanswer.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

const TextField<QAnswerOptionPercent> kPercentFields[] = {
    {"option_value", &QAnswerOptionPercent::option_value},
    {"is_answer", &QAnswerOptionPercent::is_answer},
    {"percent", &QAnswerOptionPercent::percent},
};

const TextField<QAnswerOptionTop10> kTop10Fields[] = {
    {"student_id", &QAnswerOptionTop10::student_id},
    {"student_name", &QAnswerOptionTop10::student_name},
    {"real_name", &QAnswerOptionTop10::real_name},
    {"student_avatar", &QAnswerOptionTop10::student_avatar},
};

// Works for any type with an AnalyzeJosnToEntity taking an object; it clears the list first and
// appends one record per array element, in order.
template <typename Record>
void readRecordList(QVector<Record> &list, const QJsonValue &value)
{
    list.clear();
    const QJsonArray elements = jsonValueToArray(value);
    list.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        Record record;
        record.AnalyzeJosnToEntity(jsonValueToObject(element));
        list.append(record);
    }
}

} // namespace

void QAnswerOptionPercent::AnalyzeJosnToEntity(const QJsonObject &object)
{
    ZLOG << object;
    json = object;
    // The object is kept even when empty; the text fields change only for a non-empty one.
    if (!object.isEmpty())
        readTextFields(*this, object, kPercentFields);
}

void QAnswerOptionTop10::AnalyzeJosnToEntity(const QJsonObject &object)
{
    ZLOG << object;
    // Same rule as the option share: kept always, read only when non-empty.
    json = object;
    if (!object.isEmpty())
        readTextFields(*this, object, kTop10Fields);
}

void QRePlayAnswer::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    readAnswerSheetReply(*this, reply, "zorv::QRePlayAnswer::AnalyzeJosnToEntity");
}

void QRePlayAnswer::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    // Reset first so that empty bytes leave has_data false.
    has_data = false;
    if (bytes.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

void QRePlayAnswer::AnalyzeData(const QJsonObject &data)
{
    // Set before reading, so any call here, even with an empty object, marks the result as
    // present.
    has_data = true;
    is_answered = jsonValueToString(data.value(QStringLiteral("is_answered")));
    integral_num = jsonValueToString(data.value(QStringLiteral("integral_num")));
    is_right = jsonValueToString(data.value(QStringLiteral("is_right")));
    // Each list is replaced, not extended, by its reader.
    AnalyzeQuestionList(question_list, data.value(QStringLiteral("question_list")));
    readRecordList(answer_option_percent, data.value(QStringLiteral("answer_option_percent")));
    readRecordList(top10, data.value(QStringLiteral("top10")));
}

} // namespace zorv
