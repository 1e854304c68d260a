#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kavolo::test {

class SchoolServer;

// A live lesson (course_mode 1) on the school server: its lesson record with
// the pull addresses of the live data (flv "HD" and "sd", one m3u8 stream)
// over clips made with ffmpeg at test time and served as static files. The
// forum page and the effect resources come from SchoolReplayLesson::forumPage
// and SchoolRecordedLesson::effects.
//
//   SchoolLiveLesson media(staticDir);
//   QVERIFY(media.makeMedia());
//   server.setStaticDir(staticDir);
//   lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
//       SchoolLiveLesson::lessonData(server.baseUrl(), SchoolLiveLesson::Options())));
class SchoolLiveLesson
{
public:
    static constexpr int kClipSeconds = 120;

    struct Options
    {
        QString lessonId = QStringLiteral("123");
        // Sent as text, like the server does.
        QString videoStatus = QStringLiteral("6");
        int teachMode = 2;
        int teacherType = 1;
        QString handUpId;
        QString flowers = QStringLiteral("12");
        // Removed from the class, with the teacher's reason.
        QString outSide;
        QString outSideReason;
        // The pull addresses; false leaves play_info out.
        bool withStreams = true;
    };

    explicit SchoolLiveLesson(const QString &staticDir);

    // Makes the clips once; false when ffmpeg failed.
    bool makeMedia(QString *error = nullptr) const;

    // Paths below the static folder.
    static QString hdPath();
    static QString sdPath();
    static QString hlsPath();
    static QString url(const QString &baseUrl, const QString &path);

    // The `data` object of the lesson info.
    static QJsonObject lessonData(const QString &baseUrl, const Options &options);
    // The lesson record at LessonInfo.
    static SchoolRoute lessonInfo(const QString &baseUrl, const Options &options);

    // The lesson's chat page (conf.json Forum): SchoolReplayLesson::forumPage
    // named forumName(), so texts queued for that name are sent through the
    // bridge and what the client sends the page can be read back.
    static QString forumName();
    static SchoolRoute forumPage();
    // The texts the chat page received (recvLocalJson), in arrival order.
    static QStringList forumReceived(const SchoolServer &server);
    // A room message as the chat page relays it (SchoolPageBridge::roomMessage).
    static QString roomMessage(const QString &action, const QJsonValue &data);

private:
    QString m_staticDir;
};

} // namespace kavolo::test
