#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>
#include <memory>

namespace kavolo::test {

class SchoolServer;
struct DemoLiveScript;

// One live lesson of the demo school.
struct DemoLiveLesson {
    QString lessonId;          // distinct per lesson, as the course card's message carries it
    QString title;             // the card's title
    QString teacher;           // the card's teacher
    bool primaryClass = false; // a primary class's live lesson (else an ordinary class)
    QString clipPath;          // made clip below the static folder (the teacher's picture and sound)
};

// The length of a live lesson's clip, which the class script must not outlast.
struct DemoLiveClip {
    QString lessonId;
    int seconds = 0;
};

// The live side of the demo school: the lesson records of its live lessons,
// the lesson's chat page that holds the class's room channel (a websocket on
// the server that plays the class script from the moment the pupil enters),
// the school's answers to everything the pupil sends back, the quiz,
// courseware and learning-report pages.
//
//   DemoLive live;
//   if (!live.loadScript("schoolserver/demo/class-script.json", &error)) ...
//   live.install(server, {{"2001", "第5讲 分数的比较", "王老师", false, "demo/live-2001.mp4"}});
//   page.send(DemoLive::pageMessage(lesson));     // what the course card sends
//
// The chat page asks the client for the lesson ("getlessoninfo") and, for a
// live lesson, opens ws://<server>/ws/room?lesson_id=<id>; every opening
// starts the script anew for that connection, and closing it stops it. The
// class script's format is described at the top of demolive.cpp.
//
// install() sets the server's websocket handler and routes at the client's
// addresses for lesson records, answers (a class test counts once), raised
// hands, contest, effects, review check, report status, report, chat, quiz,
// courseware and report pages, the latest question (the class test once per
// entry, then "暂无题目"), the snapshot storage of the notes button
// (credentials, upload, the stored picture), and the lessons' live clips, which
// are gone (404) from the lesson's live_end until it is entered again (its
// record asked for or its room opened). Where a
// route of the same method and path was there before, requests that are not
// about one of these lessons still get its answer, so other lessons of the
// demo can be served before install() is called. The server must outlive
// this object's use by the server (keep both for the program's life).
class DemoLive {
public:
    DemoLive();
    ~DemoLive();
    DemoLive(const DemoLive &) = delete;
    DemoLive &operator=(const DemoLive &) = delete;

    // Reads the class script file; false with "<file>: <field>: <what is wrong>" in *error,
    // also for an event after the end of one of `clips`.
    bool loadScript(const QString &path, QString *error, const QVector<DemoLiveClip> &clips = {});
    // Serves the lessons' live side on `server` (lesson records, room channel playing the class
    // script once the pupil enters, the answers' replies, the learning report).
    void install(SchoolServer &server, const QVector<DemoLiveLesson> &lessons);
    // The page message ("tolive" with the fields the client needs) that a course card of `lesson` sends.
    static QJsonObject pageMessage(const DemoLiveLesson &lesson);

    // The same reader on text already read; `fileName` names it in errors.
    bool parseScript(const QByteArray &text, const QString &fileName, QString *error,
                     const QVector<DemoLiveClip> &clips = {});
    // The room actions the loaded script sends, in the order it sends them,
    // with their times from the pupil's entry in milliseconds.
    QVector<QPair<int, QString>> timeline() const;

private:
    std::shared_ptr<DemoLiveScript> m_script;
};

} // namespace kavolo::test
