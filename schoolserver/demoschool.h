#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace kavolo::test {

class SchoolServer;
struct DemoLiveLesson;
struct DemoLiveClip;

// The demo school that `schoolserver --demo` serves: courses and lessons of
// every kind, described by the data files courses.json and lessons.json of a
// folder (schoolserver/demo/), their clips made once with ffmpeg into a cache
// folder, and the course page that lists them as lesson cards.
//
//   DemoSchool school;
//   if (!school.load(dataDir, &error)) ...           // "<file>: <field>: <what is wrong>"
//   school.makeMedia(cacheDir, print);               // failed clips mark their lessons unavailable
//   server.setStaticDir(cacheDir);
//   school.install(server);                          // after the live side's own routes
//
// Every card of the course page carries data-kind (kinds()) and data-lesson
// (the lesson id); its button holds the page messages it sends in
// data-messages (a JSON array of texts).
class DemoSchool
{
public:
    struct Sheet
    {
        QString id;
        bool multiple = false;
        QString question;
        QStringList options;
        QStringList right;
    };

    // A marker of a recorded lesson or an event of a replay, at `at` seconds.
    struct Event
    {
        int at = 0;
        QString type;      // "sheet", "redpacket", "praise"
        QString id;        // the event object's id
        int points = 0;    // a red packet's coins
        QString effect;    // a praise effect's uuid
        Sheet sheet;
    };

    struct Course
    {
        QString id;
        QString studentCourseId;
        QString name;
        QString subject;
        bool open = false; // on the "我的公开课" tab
    };

    struct Lesson
    {
        QString id;
        QString courseId;
        QString kind;
        QString title;
        QString teacher;
        QString time;
        QString state;
        QString coverColour;
        QString coverLabel;
        int seconds = 0;           // clip length; 0 for lessons without a clip
        QString next;              // the next recorded lesson
        QVector<Event> events;     // time-line markers / replayed events, by time
        QString materialId;
        QString materialName;
        QString materialType;
        QString materialText;
        QString clipPath;          // below the cache folder, once known
        QString unavailable;       // why the lesson cannot be opened; empty when it can
    };

    static const QStringList &kinds();
    static const QStringList &states();
    // The format of the clip of a kind's lessons ("mp4"); empty for kinds without one.
    static QString clipFormat(const QString &kind);

    // Reads courses.json and lessons.json of `dir`; false with
    // "<file>: <field>: <what is wrong>" in *error.
    bool load(const QString &dir, QString *error);

    // Makes every lesson's clip (and the effect pictures) below `cacheDir`
    // unless it is there already, telling `progress` what it makes and how
    // far it is. A clip that cannot be made marks its lesson unavailable, with
    // the failed command in the reason (also told to `progress`). Returns the
    // number of clips that failed.
    int makeMedia(const QString &cacheDir, const std::function<void(const QString &)> &progress,
                  const QString &ffmpeg = QStringLiteral("ffmpeg"));

    // The course page, the lessons' records, time lines, events, answers,
    // finish reports, covers, materials and open-course pages. Routes the
    // server has already on the same paths (the live side's) keep answering
    // every lesson that is not one of these.
    void install(SchoolServer &server) const;

    // The live lessons, for the live side.
    QVector<DemoLiveLesson> liveLessons() const;
    // The live lessons' clip lengths, which the class script must fit in.
    QVector<DemoLiveClip> liveClips() const;

    const QVector<Course> &courses() const { return m_courses; }
    const QVector<Lesson> &lessons() const { return m_lessons; }
    const Lesson *lesson(const QString &id) const;
    const Course *course(const QString &id) const;

    // The page messages the card of `lesson` sends when its button is pressed.
    QStringList pageMessages(const Lesson &lesson) const;
    // The button's text and the card's page.
    static QString buttonText(const QString &kind);
    QByteArray coursePage() const;
    QByteArray coverPicture(const Lesson &lesson) const;

    // The lesson whose request this is (query or JSON body "lesson_id"), or null.
    const Lesson *lessonOf(const SchoolRequest &request) const;

    static QString materialPath(const Lesson &lesson);

private:
    QJsonObject lessonData(const QString &baseUrl, const Lesson &lesson) const;
    QJsonObject eventReply(const QString &baseUrl, const Lesson &lesson, int eventType, const QString &objectId) const;
    QJsonObject answerReply(const SchoolRequest &request) const;
    QJsonArray timeLine(const Lesson &lesson) const;
    QByteArray openCoursePage(const Lesson &lesson) const;
    QByteArray lessonListPage(const Lesson &lesson) const;

    QVector<Course> m_courses;
    QVector<Lesson> m_lessons;
    QString m_effectPicture;
    QString m_effectSound;
};

} // namespace kavolo::test
