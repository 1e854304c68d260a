/*
 * Reads and writes answer-sheet records through tables of text keys. Each table pairs a JSON key
 * with a QString member: readTextFields fills every listed member and writeTextFields writes each
 * one back as a string. A key added to a table is therefore both read and written. Replies go
 * through readAnswerSheetReply, which hands the non-empty data object to AnalyzeData. AnalyzeData
 * sets has_data and reads the table, the id by the numeric rule, and both option lists. ToJson
 * writes the same parts and logs the result.
 */
#include "entity/qanswerdata.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

// The option keys serve both reading a list and writing each option. "id" and "_id" are both kept
// as text.
const TextField<QSheetOption> kOptionFields[] = {
    {"name", &QSheetOption::name},
    {"value", &QSheetOption::value},
    {"is_answer", &QSheetOption::is_answer},
    {"id", &QSheetOption::id},
    {"_id", &QSheetOption::_id},
    {"option_title", &QSheetOption::option_title},
    {"option_name", &QSheetOption::option_name},
};

// `id` is not listed: it is read by the numeric rule.
const TextField<QAnswerData> kAnswerFields[] = {
    {"analysis", &QAnswerData::analysis},
    {"answer_count", &QAnswerData::answer_count},
    {"answer_right_count", &QAnswerData::answer_right_count},
    {"answer_sheet_id", &QAnswerData::answer_sheet_id},
    {"answer_time", &QAnswerData::answer_time},
    {"course_id", &QAnswerData::course_id},
    {"course_live_id", &QAnswerData::course_live_id},
    {"created_at", &QAnswerData::created_at},
    {"deleted_at", &QAnswerData::deleted_at},
    {"lesson_id", &QAnswerData::lesson_id},
    {"question_body", &QAnswerData::question_body},
    {"question_title", &QAnswerData::question_title},
    {"question_type", &QAnswerData::question_type},
    {"teacher_id", &QAnswerData::teacher_id},
    {"teacher_user_id", &QAnswerData::teacher_user_id},
    {"updated_at", &QAnswerData::updated_at},
    {"video_live_time", &QAnswerData::video_live_time},
    {"video_millisecond", &QAnswerData::video_millisecond},
};

const TextField<QRecordAnswerData> kRecordAnswerFields[] = {
    {"teacher_user_id", &QRecordAnswerData::teacher_user_id},
    {"teacher_id", &QRecordAnswerData::teacher_id},
    {"course_id", &QRecordAnswerData::course_id},
    {"lesson_id", &QRecordAnswerData::lesson_id},
    {"course_live_id", &QRecordAnswerData::course_live_id},
    {"video_live_time", &QRecordAnswerData::video_live_time},
    {"video_millisecond", &QRecordAnswerData::video_millisecond},
    {"question_title", &QRecordAnswerData::question_title},
    {"answer_time", &QRecordAnswerData::answer_time},
    {"question_type", &QRecordAnswerData::question_type},
    {"analysis", &QRecordAnswerData::analysis},
    {"answer_count", &QRecordAnswerData::answer_count},
    {"answer_right_count", &QRecordAnswerData::answer_right_count},
    {"created_at", &QRecordAnswerData::created_at},
    {"updated_at", &QRecordAnswerData::updated_at},
    {"deleted_at", &QRecordAnswerData::deleted_at},
    {"question_body", &QRecordAnswerData::question_body},
    {"answer_sheet_id", &QRecordAnswerData::answer_sheet_id},
};

// The sheet's id arrives as a number or as numeric text; it is kept as decimal text.
QString sheetIdText(const QJsonObject &data)
{
    // Going through an integer normalises the text, so the stored id is decimal digits, with a
    // minus sign only for a negative number.
    return QString::number(jsonValueToInt(data.value(QStringLiteral("id"))));
}

QJsonArray optionsToJson(const QVector<QSheetOption> &options)
{
    QJsonArray array;
    for (const QSheetOption &option : options)
        array.append(option.ToJson());
    return array;
}

} // namespace

QJsonObject QSheetOption::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kOptionFields);
    // Each option logs itself, so writing a record logs every option before the record itself.
    ZLOG << object;
    return object;
}

void QSheetOption::AnalyzeOptionList(QVector<QSheetOption> &list, const QJsonValue &value)
{
    // The list is cleared first, so it holds only options from this value. Every element appends
    // exactly one option, and keys outside the table are dropped.
    list.clear();
    const QJsonArray elements = jsonValueToArray(value);
    list.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        QSheetOption option;
        readTextFields(option, jsonValueToObject(element), kOptionFields);
        list.append(option);
    }
}

void QAnswerData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    // The method name is passed by hand because the log lines are written inside the shared
    // template, where the function signature would name the template instead.
    readAnswerSheetReply(*this, reply, "zorv::QAnswerData::AnalyzeJosnToEntity");
}

void QAnswerData::AnalyzeJosnToEntity(const QString &text)
{
    // has_data is reset before the empty check, so an empty text leaves the record marked as
    // having no data. This overload turns text into bytes with the local 8-bit encoding, while
    // AnalyzeData(QString) uses UTF-8.
    has_data = false;
    if (text.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Local8Bit)));
}

void QAnswerData::AnalyzeData(const QJsonObject &data)
{
    has_data = true;
    // is_answered is read by the text rule but is not in the table, so ToJson never writes it
    // back.
    is_answered = jsonValueToString(data.value(QStringLiteral("is_answered")));
    readTextFields(*this, data, kAnswerFields);
    // The id is read after the table, which leaves it out on purpose.
    id = sheetIdText(data);
    QSheetOption::AnalyzeOptionList(options, data.value(QStringLiteral("options")));
    QSheetOption::AnalyzeOptionList(option_list, data.value(QStringLiteral("option_list")));
}

void QAnswerData::AnalyzeData(const QString &text)
{
    has_data = false;
    if (text.isEmpty())
        return;
    // The text is taken as the data object itself: there is no head to check and no "data" member
    // to unwrap.
    AnalyzeData(jsonObjectFromBytes(textToBytes(text, TextEncoding::Utf8)));
}

QJsonObject QAnswerData::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kAnswerFields);
    // The id goes out as text, just as it was stored, not as a JSON number.
    object.insert(QStringLiteral("id"), id);
    // Both option lists are written even when they are empty, as empty arrays.
    object.insert(QStringLiteral("option_list"), optionsToJson(option_list));
    object.insert(QStringLiteral("options"), optionsToJson(options));
    ZLOG << object;
    return object;
}

void QRecordAnswerData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    readAnswerSheetReply(*this, reply, "zorv::QRecordAnswerData::AnalyzeJosnToEntity");
}

void QRecordAnswerData::AnalyzeData(const QJsonObject &data)
{
    has_data = true;
    // Unlike QAnswerData, no is_answered value is read here.
    id = sheetIdText(data);
    readTextFields(*this, data, kRecordAnswerFields);
    QSheetOption::AnalyzeOptionList(options, data.value(QStringLiteral("options")));
    QSheetOption::AnalyzeOptionList(option_list, data.value(QStringLiteral("option_list")));
}

QJsonObject QRecordAnswerData::ToJson() const
{
    QJsonObject object;
    // QJsonObject keeps its keys sorted, so writing id before the table gives the same JSON as
    // QAnswerData's order.
    object.insert(QStringLiteral("id"), id);
    writeTextFields(*this, object, kRecordAnswerFields);
    object.insert(QStringLiteral("option_list"), optionsToJson(option_list));
    object.insert(QStringLiteral("options"), optionsToJson(options));
    ZLOG << object;
    return object;
}

} // namespace zorv
