/*
 * Maps lesson-test JSON to the exercise, paper, date and event entities and back. Plain text
 * fields are listed once per type in the tables below, and one table drives both reading and
 * writing for its type. Nested dates and question lists are handled by hand. QLessonTestEventData
 * is the entry point: its text and byte overloads parse JSON and fall through to the object
 * overload. That overload reads the response head and hands each part of `data` to the nested
 * entities.
 */
#include "entity/qlessontesteventdata.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

// Each entry pairs a JSON key with the QString member that is read from it and written back to it.
const TextField<QExercise> kExerciseFields[] = {
    {"id", &QExercise::id},
    {"task_id", &QExercise::task_id},
    {"course_id", &QExercise::course_id},
    {"lesson_id", &QExercise::lesson_id},
    {"name", &QExercise::name},
    {"desc", &QExercise::desc},
    {"type", &QExercise::type},
    {"exam_paper_id", &QExercise::exam_paper_id},
    {"time_limit", &QExercise::time_limit},
    {"total_question_num", &QExercise::total_question_num},
    {"total_score", &QExercise::total_score},
    {"publish_version", &QExercise::publish_version},
    {"release_number", &QExercise::release_number},
    {"sort", &QExercise::sort},
    {"publish_status", &QExercise::publish_status},
    {"created_at", &QExercise::created_at},
    {"updated_at", &QExercise::updated_at},
    {"deleted_at", &QExercise::deleted_at},
    {"exercise_release_id", &QExercise::exercise_release_id},
};

const TextField<QQuesstionTime> kTimeFields[] = {
    {"date", &QQuesstionTime::date},
    {"timezone_type", &QQuesstionTime::timezone_type},
    {"timezone", &QQuesstionTime::timezone},
};

// updated_at, created_at and question_list are missing here because they are objects or arrays,
// read separately in QPaperInfo::AnalyzeJosnToEntity.
const TextField<QPaperInfo> kPaperFields[] = {
    {"exam_paper_id", &QPaperInfo::exam_paper_id},
    {"paper_title", &QPaperInfo::paper_title},
    {"paper_total_score", &QPaperInfo::paper_total_score},
    {"admin_id", &QPaperInfo::admin_id},
};

// Serialises each question in list order; an empty vector gives an empty array, not null.
QJsonArray questionsToJson(const QVector<QQuestionList> &questions)
{
    QJsonArray array;
    for (const QQuestionList &question : questions)
        array.append(question.ToJson());
    return array;
}

} // namespace

// json is stored before the empty check. An empty object therefore clears the copy but keeps every
// text field from the last parse. The same holds for the two types below.
void QExercise::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kExerciseFields);
}

QJsonObject QExercise::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kExerciseFields);
    return object;
}

void QQuesstionTime::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kTimeFields);
}

QJsonObject QQuesstionTime::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kTimeFields);
    return object;
}

// The nested dates and questions are read only for a non-empty object. AnalyzeQuestionList gets
// the raw value rather than an array.
void QPaperInfo::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kPaperFields);
    updated_at.AnalyzeJosnToEntity(jsonValueToObject(object.value(QStringLiteral("updated_at"))));
    created_at.AnalyzeJosnToEntity(jsonValueToObject(object.value(QStringLiteral("created_at"))));
    AnalyzeQuestionList(question_list, object.value(QStringLiteral("question_list")));
}

QJsonObject QPaperInfo::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kPaperFields);
    object.insert(QStringLiteral("updated_at"), updated_at.ToJson());
    object.insert(QStringLiteral("created_at"), created_at.ToJson());
    object.insert(QStringLiteral("question_list"), questionsToJson(question_list));
    return object;
}

// An empty reply only clears json. Otherwise the head is read but its status is not checked: the
// parts of `data` are read whatever the status.
void QLessonTestEventData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    ZLOG << reply;
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    exercise.AnalyzeJosnToEntity(jsonValueToObject(data.value(QStringLiteral("exercise"))));
    paper_info.AnalyzeJosnToEntity(jsonValueToObject(data.value(QStringLiteral("paper_info"))));
    integral_num = jsonValueToString(data.value(QStringLiteral("integral_num")));
    is_right = jsonValueToString(data.value(QStringLiteral("is_right")));
    AnalyzeQuestionList(question_list, data.value(QStringLiteral("question_list")));
}

// An empty text returns before conversion and leaves the entity untouched. Otherwise the text
// becomes bytes as local 8-bit text before parsing.
void QLessonTestEventData::AnalyzeJosnToEntity(const QString &text)
{
    ZLOG << text;
    if (text.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Local8Bit)));
}

// Empty bytes return before parsing, so unlike an empty object they do not clear json.
void QLessonTestEventData::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    ZLOG << bytes;
    if (bytes.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

// No response head and no `data` wrapper: the event fields sit at the top level.
QJsonObject QLessonTestEventData::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("exercise"), exercise.ToJson());
    object.insert(QStringLiteral("paper_info"), paper_info.ToJson());
    object.insert(QStringLiteral("integral_num"), integral_num);
    object.insert(QStringLiteral("is_right"), is_right);
    object.insert(QStringLiteral("question_list"), questionsToJson(question_list));
    return object;
}

} // namespace zorv
