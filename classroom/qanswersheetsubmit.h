#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// The body of an answer-sheet submission. Every member is text; `answer` is the
// JSON array of the chosen values written as text, not as an array.
class QAnswerSheetSubmit
{
public:
    QString lesson_id;
    QString answer_sheet_id;
    QString student_course_id;
    QString answer;
    QString student_lesson_token;

    QJsonObject ToJson() const;
};

} // namespace zorv
