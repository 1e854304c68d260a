#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kavolo::test {

// A finished live lesson to replay (course_mode 3): its lesson record with one
// to three teacher videos over the clips of SchoolRecordedLesson (make those
// first), and the class forum page at Forum.
//
//   SchoolReplayLesson::Options options;
//   options.stages = {"major_first", "assistant_first", "assistant_second"};
//   lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
//       SchoolReplayLesson::lessonData(server.baseUrl(), "12", "7", options)));
//   server.setRoute(SchoolReplayLesson::forumPage());
class SchoolReplayLesson
{
public:
    struct Options
    {
        QString teachType = QStringLiteral("1");
        int teachMode = 2;
        // The teaching_stage of each video, in the order sent.
        QStringList stages = {QStringLiteral("major_first")};
        // Only an "SD" mp4 stream per video (no HD, no m3u8).
        bool sdOnly = false;
        // Only the 40 s road clip (SchoolRecordedLesson::makeRoadClip) as each
        // video's mp4 "HD" stream, 40 s long.
        bool roadClip = false;
    };

    // The address of a video's stream: the clip with the stage as a query,
    // so that every teacher video has an address of its own.
    static QString streamUrl(const QString &baseUrl, const QString &stage, const QString &definition);

    static QJsonObject lessonData(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                  const Options &options);
    // The lesson record at LessonInfo.
    static SchoolRoute lessonInfo(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                  const Options &options);

    // The forum page under Forum (any path below it). It loads the stand-in
    // pages' school.js, so what recvLocalJson gets is recorded under the page
    // name `pageName`, "default" when empty (SchoolPageBridge::received), and
    // messages queued for that name reach it.
    static SchoolRoute forumPage(const QString &pageName = QString());
};

} // namespace kavolo::test
