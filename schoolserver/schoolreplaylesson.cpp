/*
 * Builds the lesson record of a replayed live lesson and the forum page route for the test school
 * server. lessonData fills fixed lesson and teacher fields, then adds one video entry per stage in
 * Options. Each entry's streams point, through streamUrl, at the static clips of
 * SchoolRecordedLesson, so those clips must be made under the static folder before a player
 * fetches them. lessonInfo wraps that data with SchoolRecordedLesson::lessonInfoBody and mounts it
 * at the path of conf.json's LessonInfo address. forumPage serves a fixed HTML page that loads
 * school.js, with the page name in its query.
 */
#include "schoolserver/schoolreplaylesson.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"

#include <QJsonArray>
#include <QUrl>

namespace kavolo::test {

namespace {

// One entry of a play_url list. Its duration is always the 120 s clip length as text, so a caller
// serving the 40 s road clip must overwrite it afterwards.
QJsonObject stream(const QString &url, const QString &definition, const QString &format)
{
    return QJsonObject{{QStringLiteral("play_url"), url},
                       {QStringLiteral("definition"), definition},
                       {QStringLiteral("duration"), QString::number(SchoolRecordedLesson::kClipSeconds)},
                       {QStringLiteral("format"), format}};
}

} // namespace

// For example, streamUrl(base, "major_first", "HD") gives url(base, hdPath()) followed by
// "?stage=major_first".
QString SchoolReplayLesson::streamUrl(const QString &baseUrl, const QString &stage, const QString &definition)
{
    // Any definition other than "OD" or "HD" falls through to the sd clip, so both "SD" and "sd"
    // map to sdPath().
    const QString path = definition == QLatin1String("OD")   ? SchoolRecordedLesson::odPath()
                         : definition == QLatin1String("HD") ? SchoolRecordedLesson::hdPath()
                                                             : SchoolRecordedLesson::sdPath();
    // Only the query differs between stages, and the path part is the same for every stage.
    return SchoolRecordedLesson::url(baseUrl, path) + QStringLiteral("?stage=") + stage;
}

QJsonObject SchoolReplayLesson::lessonData(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                           const Options &options)
{
    // The lesson name and token embed lessonId; for example, lessonId "12" gives the token
    // "lesson-token-12".
    QJsonObject data{{QStringLiteral("lesson_id"), lessonId},
                     {QStringLiteral("course_id"), courseId},
                     {QStringLiteral("course_mode"), 3},
                     {QStringLiteral("teach_mode"), options.teachMode},
                     {QStringLiteral("teach_type"), options.teachType},
                     {QStringLiteral("lesson_name_custom_show"), QStringLiteral("第%1讲 分数的认识").arg(lessonId)},
                     {QStringLiteral("student_lesson_token"), QStringLiteral("lesson-token-%1").arg(lessonId)},
                     {QStringLiteral("lesson_video_status"), 4},
                     {QStringLiteral("lesson_major_teacher_info"),
                      QJsonObject{{QStringLiteral("teacher_id"), QStringLiteral("301")},
                                  {QStringLiteral("teacher_name"), QStringLiteral("王老师主讲数学课程")}}},
                     {QStringLiteral("lesson_assistant_teacher_info"),
                      QJsonObject{{QStringLiteral("teacher_id"), QStringLiteral("302")},
                                  {QStringLiteral("teacher_name"), QStringLiteral("李辅导")}}}};
    // Stages become videos in the order listed. An empty stages list still sends video_data, with
    // an empty play_info array.
    QJsonArray videos;
    for (const QString &stage : options.stages) {
        QJsonObject playUrl;
        QString seconds = QString::number(SchoolRecordedLesson::kClipSeconds);
        // roadClip is checked first, so it wins over sdOnly when both are set.
        if (options.roadClip) {
            seconds = QString::number(SchoolRecordedLesson::kRoadClipSeconds);
            QJsonObject road = stream(SchoolRecordedLesson::url(baseUrl, SchoolRecordedLesson::roadPath())
                                          + QStringLiteral("?stage=") + stage,
                                      QStringLiteral("HD"), QStringLiteral("mp4"));
            // This replaces the 120 s that stream() put in, so the stream and its video entry both
            // report 40.
            road.insert(QStringLiteral("duration"), seconds);
            playUrl.insert(QStringLiteral("mp4"), QJsonArray{road});
        } else if (options.sdOnly) {
            playUrl.insert(QStringLiteral("mp4"),
                           QJsonArray{stream(streamUrl(baseUrl, stage, QStringLiteral("SD")), QStringLiteral("SD"),
                                             QStringLiteral("mp4"))});
        } else {
            // In the default case each video gets three streams over three clips: HD and sd as
            // mp4, and OD as m3u8.
            playUrl.insert(QStringLiteral("mp4"),
                           QJsonArray{stream(streamUrl(baseUrl, stage, QStringLiteral("HD")), QStringLiteral("HD"),
                                             QStringLiteral("mp4")),
                                      stream(streamUrl(baseUrl, stage, QStringLiteral("sd")), QStringLiteral("sd"),
                                             QStringLiteral("mp4"))});
            playUrl.insert(QStringLiteral("m3u8"),
                           QJsonArray{stream(streamUrl(baseUrl, stage, QStringLiteral("OD")), QStringLiteral("OD"),
                                             QStringLiteral("m3u8"))});
        }
        // The id joins lesson and stage; for example, lessonId "12" and stage "major_first" give
        // "v-12-major_first". Repeated stages give repeated ids.
        videos.append(QJsonObject{{QStringLiteral("video_id"), QStringLiteral("v-%1-%2").arg(lessonId, stage)},
                                  {QStringLiteral("teaching_stage"), stage},
                                  {QStringLiteral("duration"), seconds},
                                  {QStringLiteral("play_url"), playUrl}});
    }
    data.insert(QStringLiteral("video_data"),
                QJsonObject{{QStringLiteral("play_info"), videos},
                            {QStringLiteral("flower_num"),
                             QJsonObject{{QStringLiteral("major_teacher"), QStringLiteral("88")},
                                         {QStringLiteral("assistant_teacher"), QStringLiteral("12")}}}});
    return data;
}

SchoolRoute SchoolReplayLesson::lessonInfo(const QString &baseUrl, const QString &lessonId, const QString &courseId,
                                           const Options &options)
{
    // Only the path of the configured address is kept, because routes are matched on the request
    // path alone.
    const QString path = QUrl(SchoolConf::json(baseUrl).value(QStringLiteral("LessonInfo")).toString()).path();
    return SchoolRoute::json(path, SchoolRecordedLesson::lessonInfoBody(lessonData(baseUrl, lessonId, courseId, options)));
}

SchoolRoute SchoolReplayLesson::forumPage(const QString &pageName)
{
    // An empty name loads school.js without a query. Otherwise the name is percent-encoded into
    // page=, so "lesson list" becomes page=lesson%20list.
    const QByteArray script = pageName.isEmpty() ? QByteArray("/pages/school.js")
                                                 : "/pages/school.js?page=" + QUrl::toPercentEncoding(pageName);
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>forum</title>"
        "<style>body{margin:0;background:#12163a;color:#fff;font:14px sans-serif}"
        "h3{margin:12px}p{margin:8px 12px;padding:8px;background:#232a66;border-radius:6px}</style>"
        "<script src=\"" + script + "\"></script>"
        "</head><body><h3>课堂讨论</h3><p>王老师：今天复习分数的认识。</p><p>小明：老师好！</p></body></html>";
    SchoolRoute route;
    route.method = "GET";
    // The Forum value is used as the route path just as conf.json gives it; prefix then hands this
    // page to every request path below it.
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("Forum")).toString();
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

} // namespace kavolo::test
