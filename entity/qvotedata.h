#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zorv {

// One option of a vote.
struct QVoteOption
{
    int option_id = 0;
    QString option_name;
};

// A vote: the event fields come from the room message, the answer fields are
// filled by the vote dialog and written as the answer body.
class QVoteData
{
public:
    int teacher_user_id = 0; // event
    int teacher_vote_id = 0; // answer: the event's vote_id
    int teacher_type = 0;    // event
    int vote_value = 0;      // answer: the chosen option_id
    int vote_id = 0;         // event
    int lesson_id = 0;       // answer
    QString student_lesson_token; // answer
    int student_course_id = 0;    // answer
    QList<QVoteOption> content;   // event, in the message's order

    // The vote message's data object.
    void AnalyzeJosnToEntity(const QJsonObject &data);
    // The answer body; only the answer fields are written.
    QJsonObject ToJson() const;
    QList<QVoteOption> getContent() const;
};

// The dialog keeps a second record of the same type for its answer.
using QVoteAnswer = QVoteData;

} // namespace zorv
