#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

namespace kavolo::test {

class SchoolServer;

// The live lessons of the demo school.
struct DemoLiveLesson
{
    QString lessonId;          // distinct per lesson, as the course card's message carries it
    QString title;             // the card's title
    QString teacher;           // the card's teacher
    bool primaryClass = false; // a primary class's live lesson (else an ordinary class)
    QString clipPath;          // made clip below the static folder (the teacher's picture and sound)
};

class DemoLive
{
public:
    // Reads the class script file; false with "<file>: <field>: <what is wrong>" in *error.
    bool loadScript(const QString &path, QString *error);
    // Serves the lessons' live side on `server` (lesson records, room channel playing the class
    // script once the pupil enters, the answers' replies, the learning report).
    void install(SchoolServer &server, const QVector<DemoLiveLesson> &lessons);
    // The page message ("tolive" with the fields the client needs) that a course card of `lesson` sends.
    static QJsonObject pageMessage(const DemoLiveLesson &lesson);
};

} // namespace kavolo::test
