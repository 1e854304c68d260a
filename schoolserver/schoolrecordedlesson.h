#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kavolo::test {

// A recorded lesson on the school server: its lesson-info reply with three
// clips (mp4 "HD" and "sd", m3u8 "OD"), made with ffmpeg at test time and
// served as static files, and an effect-resource reply with two resources.
//
//   SchoolRecordedLesson lesson(mediaDir);                 // files under mediaDir/recorded/
//   QVERIFY(lesson.makeMedia());
//   server.setStaticDir(mediaDir);
//   server.setRoute(lesson.lessonInfo(server.baseUrl(), "9", "7"));
//   server.setRoute(lesson.effects(server.baseUrl()));
//   server.setRoute(SchoolRecordedLesson::lessonListPage());
class SchoolRecordedLesson
{
public:
    // Length of every clip: long enough for a resume at 75 s that keeps clear
    // of the players' end margin.
    static constexpr int kClipSeconds = 120;

    explicit SchoolRecordedLesson(const QString &staticDir);

    // Makes the clips and the effect files once; false when ffmpeg failed.
    bool makeMedia(QString *error = nullptr) const;

    // Paths below the static folder, and their addresses on the server.
    static QString hdPath();
    static QString sdPath();
    static QString odPath();
    static QStringList effectPaths();
    static QString url(const QString &baseUrl, const QString &path);

    // The `data` object of the lesson info; withVideo false leaves the video
    // data empty. lastWatchSecond is sent as text, like the server does.
    static QJsonObject lessonData(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                  const QString &lastWatchSecond = QString(), bool withVideo = true);
    static QJsonObject lessonInfoBody(const QJsonObject &data);
    static SchoolRoute lessonInfo(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                  const QString &lastWatchSecond = QString(), bool withVideo = true);

    // The effect resources {uuid, gif_url, audio_url}: "star" and "flower"
    // by default; the URLs point at the two static effect files.
    static QJsonObject effectsBody(const QString &baseUrl, const QStringList &uuids = {"star", "flower"});
    static SchoolRoute effects(const QString &baseUrl, const QStringList &uuids = {"star", "flower"});
    // Resources whose addresses are not web addresses: "moon" names the static
    // effect files below staticDir with a file: and an ftp: address, beside
    // the ordinary "sun". Only sun.gif and sun.wav may ever be stored.
    static QJsonObject nonWebEffectsBody(const QString &baseUrl, const QString &staticDir);

    // A small lesson-list page under LessonList (any lesson id below it). Its
    // recvLocalJson posts each text to receivedPath() ("?page=lesson-list").
    static SchoolRoute lessonListPage();
    static QString receivedPath();

    // The recorded-lesson road, a lesson opened from the course page: a 40 s
    // 1280x720 clip (H.264 and AAC, a moving test picture) as the lesson's
    // only stream (mp4 "HD"), a time line with one answer card at 5 s
    // (object 77) whose event data the server does not have (404, so the
    // lesson plays on), and an evaluation that is not offered.
    static constexpr int kRoadClipSeconds = 40;
    static QString roadPath();
    bool makeRoadClip(QString *error = nullptr) const;
    // The lesson info, time line, event data, evaluation check and lesson-list
    // page routes of that lesson.
    static QVector<SchoolRoute> roadRoutes(const QString &baseUrl, const QString &lessonId, const QString &courseId);

private:
    QString m_staticDir;
};

} // namespace kavolo::test
