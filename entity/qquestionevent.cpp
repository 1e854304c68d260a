/*
 * Reads a question event and its exercise. kExerciseFields pairs each exercise key with its text
 * member, and readTextFields copies them in. QQuestionEvent keeps the whole event object and hands
 * only its `exercise` member down to QQuestionExercise, which keeps that object too.
 */
#include "entity/qquestionevent.h"

#include "entity/entityfields.h"

namespace zorv {

namespace {

// One entry per text member; a key the server adds is read only once it has both a member in
// QQuestionExercise and a pair here.
const TextField<QQuestionExercise> kExerciseFields[] = {
    {"course_id", &QQuestionExercise::course_id},
    {"created_at", &QQuestionExercise::created_at},
    {"deleted_at", &QQuestionExercise::deleted_at},
    {"desc", &QQuestionExercise::desc},
    {"exam_paper_id", &QQuestionExercise::exam_paper_id},
    {"exercise_id", &QQuestionExercise::exercise_id},
    {"exercise_release_id", &QQuestionExercise::exercise_release_id},
    {"id", &QQuestionExercise::id},
    {"lesson_id", &QQuestionExercise::lesson_id},
    {"name", &QQuestionExercise::name},
    {"publish_status", &QQuestionExercise::publish_status},
    {"publish_version", &QQuestionExercise::publish_version},
    {"release_number", &QQuestionExercise::release_number},
    {"sort", &QQuestionExercise::sort},
    {"task_id", &QQuestionExercise::task_id},
    {"time_limit", &QQuestionExercise::time_limit},
    {"total_question_num", &QQuestionExercise::total_question_num},
    {"total_score", &QQuestionExercise::total_score},
    {"type", &QQuestionExercise::type},
    {"updated_at", &QQuestionExercise::updated_at},
};

} // namespace

void QQuestionExercise::AnalyzeJosnToEntity(const QJsonObject &object)
{
    // Stored before the empty check, so an empty object clears the kept copy but leaves the parsed
    // fields unchanged.
    json = object;
    if (object.isEmpty())
        return;
    readTextFields(*this, object, kExerciseFields);
}

void QQuestionEvent::AnalyzeJosnToEntity(const QJsonObject &object)
{
    // Same order as the exercise: the event object is kept even when empty.
    json = object;
    if (object.isEmpty())
        return;
    // Only `exercise` is parsed; any other key of the event reaches callers through json alone.
    exercise.AnalyzeJosnToEntity(jsonValueToObject(object.value(QStringLiteral("exercise"))));
}

} // namespace zorv
