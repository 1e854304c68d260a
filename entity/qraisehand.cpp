/*
 * Builds the raise-hand request body from the head's lesson fields and the hand-up id.
 */
#include "entity/qraisehand.h"

namespace zorv {

QJsonObject QRaiseHand::ToJson() const
{
    bool ok = false;
    const int handUpId = hand_up_id.toInt(&ok, 10);
    QJsonObject body;
    // lesson_id goes out as decimal text, e.g. 42 becomes "42".
    body.insert(QStringLiteral("lesson_id"), QString::number(lesson_id));
    // hand_up_id goes out as a number; text that is not a decimal integer, such as "" or "12a",
    // sends 0.
    body.insert(QStringLiteral("hand_up_id"), ok ? handUpId : 0);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    return body;
}

} // namespace zorv
