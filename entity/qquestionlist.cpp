/*
 * Reads and writes exam questions and their options. Two field tables pair JSON keys with text
 * members, and each table serves both reading and writing, so a key added there is read and
 * written alike. A question reads its text fields, then its options and two answer-name lists
 * through the free list readers; AnalyzeQuestionList reads a whole array of questions. ToJson
 * writes the fields and the three lists back.
 */
#include "entity/qquestionlist.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

// Each pair is a JSON key and the member it fills; readTextFields and writeTextFields both walk
// this table.
const TextField<QQuestionOptions> kOptionFields[] = {
    {"id", &QQuestionOptions::id},
    {"paper_question_id", &QQuestionOptions::paper_question_id},
    {"option_title", &QQuestionOptions::option_title},
    {"is_answer", &QQuestionOptions::is_answer},
    {"option_name", &QQuestionOptions::option_name},
    {"created_at", &QQuestionOptions::created_at},
    {"updated_at", &QQuestionOptions::updated_at},
    {"deleted_at", &QQuestionOptions::deleted_at},
    {"name", &QQuestionOptions::name},
    {"value", &QQuestionOptions::value},
};

const TextField<QQuestionList> kQuestionFields[] = {
    {"id", &QQuestionList::id},
    {"question_title", &QQuestionList::question_title},
    {"question_type", &QQuestionList::question_type},
    {"analysis", &QQuestionList::analysis},
    {"parent_id", &QQuestionList::parent_id},
    {"created_at", &QQuestionList::created_at},
    {"updated_at", &QQuestionList::updated_at},
    {"deleted_at", &QQuestionList::deleted_at},
    {"hard_rank", &QQuestionList::hard_rank},
    {"exam_paper_id", &QQuestionList::exam_paper_id},
    {"question_score", &QQuestionList::question_score},
    {"question_body", &QQuestionList::question_body},
    {"warehouse_question_id", &QQuestionList::warehouse_question_id},
    {"question_integral", &QQuestionList::question_integral},
    {"is_right", &QQuestionList::is_right},
    {"get_score", &QQuestionList::get_score},
};

} // namespace

void QQuestionOptions::AnalyzeJosnToEntity(const QJsonObject &object)
{
    // An empty object returns before logging or reading, leaving the option's fields unchanged.
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kOptionFields);
}

QJsonObject QQuestionOptions::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kOptionFields);
    return object;
}

void QQuestionList::AnalyzeJosnToEntity(const QJsonObject &object)
{
    // Unlike an option, a question keeps a copy of the object it read, set even when empty.
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kQuestionFields);
    // The lists are read only for a non-empty object; each reader clears its list first, so a
    // missing key empties a list left by an earlier read.
    AnalyzeQuestionOptions(options, object.value(QStringLiteral("options")));
    AnalyzeAnswerNames(student_answer_name, object.value(QStringLiteral("student_answer_name")));
    AnalyzeAnswerNames(right_answer_name, object.value(QStringLiteral("right_answer_name")));
}

QJsonObject QQuestionList::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kQuestionFields);
    QJsonArray optionArray;
    for (const QQuestionOptions &option : options)
        optionArray.append(option.ToJson());
    object.insert(QStringLiteral("options"), optionArray);
    // fromStringList writes the names as a JSON string array, the form AnalyzeAnswerNames reads
    // back.
    object.insert(QStringLiteral("student_answer_name"), QJsonArray::fromStringList(student_answer_name));
    object.insert(QStringLiteral("right_answer_name"), QJsonArray::fromStringList(right_answer_name));
    return object;
}

void AnalyzeQuestionList(QVector<QQuestionList> &list, const QJsonValue &value)
{
    // Clearing first makes each call replace the list rather than extend it.
    list.clear();
    const QJsonArray elements = jsonValueToArray(value);
    // Reserving the array's size avoids reallocation while the questions are appended.
    list.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        QQuestionList question;
        question.AnalyzeJosnToEntity(jsonValueToObject(element));
        // Every element adds one entry, so list positions match array positions.
        list.append(question);
    }
}

void AnalyzeQuestionOptions(QVector<QQuestionOptions> &list, const QJsonValue &value)
{
    // Same pattern as the question reader: clear, reserve, then one option per element.
    list.clear();
    const QJsonArray elements = jsonValueToArray(value);
    list.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        QQuestionOptions option;
        option.AnalyzeJosnToEntity(jsonValueToObject(element));
        list.append(option);
    }
}

void AnalyzeAnswerNames(QStringList &list, const QJsonValue &value)
{
    list.clear();
    const QJsonArray elements = jsonValueToArray(value);
    list.reserve(elements.size());
    // Each element gives one name in order; e.g. ["A", "C"] gives the list A, C.
    for (const QJsonValue &element : elements)
        list.append(jsonValueToString(element));
}

} // namespace zorv
