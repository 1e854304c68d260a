/*
 * Prepares the media files and JSON replies for a recorded lesson served from a static folder.
 * makeMedia and makeRoadClip create the clips, the HLS playlist and the effect files under
 * m_staticDir/recorded through the schoolmedia helpers, and skip files that are already there.
 * lessonData, effectsBody and their wrappers describe those files with URLs built from baseUrl and
 * the same relative paths, which keeps the JSON in step with the disk. lessonInfo, effects and
 * roadRoutes turn the bodies into routes at the paths of the conf's URLs. The files have to exist
 * before a client follows those URLs.
 */
#include "schoolserver/schoolrecordedlesson.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

namespace kavolo::test {

namespace {

// Every media path below starts with this folder, which is relative both to m_staticDir on disk
// and to baseUrl in URLs.
const QString kFolder = QStringLiteral("recorded");

// A small clip with a moving test picture of the given colour and a tone.
TestClip clip(const QString &colour, const QString &size)
{
    // Only duration, size and band are set; rate, tone and audio bitrate keep TestClip's defaults.
    TestClip clip;
    clip.seconds = SchoolRecordedLesson::kClipSeconds;
    clip.size = size;
    clip.band = colour;
    return clip;
}

QJsonObject stream(const QString &url, const QString &definition, const QString &format)
{
    // duration is sent as a string built from kClipSeconds, not as a number.
    return QJsonObject{{QStringLiteral("play_url"), url},
                       {QStringLiteral("definition"), definition},
                       {QStringLiteral("duration"), QString::number(SchoolRecordedLesson::kClipSeconds)},
                       {QStringLiteral("format"), format}};
}

} // namespace

SchoolRecordedLesson::SchoolRecordedLesson(const QString &staticDir)
    : m_staticDir(staticDir)
{
}

QString SchoolRecordedLesson::hdPath() { return kFolder + QStringLiteral("/hd.mp4"); }
QString SchoolRecordedLesson::sdPath() { return kFolder + QStringLiteral("/sd.mp4"); }
// The OD stream is an HLS playlist in its own folder, so its segments stay apart from the mp4
// files.
QString SchoolRecordedLesson::odPath() { return kFolder + QStringLiteral("/od/od.m3u8"); }

QStringList SchoolRecordedLesson::effectPaths()
{
    return {kFolder + QStringLiteral("/effects/praise.gif"), kFolder + QStringLiteral("/effects/praise.wav")};
}

QString SchoolRecordedLesson::url(const QString &baseUrl, const QString &path)
{
    return baseUrl + QLatin1Char('/') + path;
}

bool SchoolRecordedLesson::makeMedia(QString *error) const
{
    const QDir root(m_staticDir);
    // makeTestClip makes each clip's folder itself, but the effect files go straight to runFfmpeg,
    // so their folder is made here.
    root.mkpath(kFolder + QStringLiteral("/effects"));
    // A file counts as made when it exists with a non-empty size, so an empty leftover is rebuilt.
    auto made = [&root](const QString &path) { return QFileInfo(root.filePath(path)).size() > 0; };
    // The order matters: the playlist is remuxed from sd.mp4, so that clip must exist before
    // makeHlsPlaylist. The || chain stops at the first failure and leaves that failure's message
    // in error.
    if (!makeTestClip(root, hdPath(), clip(QStringLiteral("red"), QStringLiteral("640x360")), error)
        || !makeTestClip(root, sdPath(), clip(QStringLiteral("blue"), QStringLiteral("320x180")), error)
        || !makeHlsPlaylist(root, sdPath(), odPath(), error))
        return false;
    const QStringList effects = effectPaths();
    // The gif is one second of a 64x64 moving picture at 5 frames a second, and ffmpeg picks GIF
    // from the suffix. It goes straight to its final name, without makeTestClip's temporary name.
    if (!made(effects.at(0))
        && !runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc2=size=64x64:rate=5:duration=1"),
                                  root.filePath(effects.at(0))},
                      error))
        return false;
    // Half a second of an 880 Hz tone, written as WAV because of the suffix.
    if (!made(effects.at(1))
        && !runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=880:duration=0.5"), root.filePath(effects.at(1))},
                      error))
        return false;
    return true;
}

QJsonObject SchoolRecordedLesson::lessonData(const QString &baseUrl, const QString &lessonId,
                                             const QString &courseId, const QString &lastWatchSecond,
                                             bool withVideo)
{
    // The ids and lastWatchSecond are put in as the given strings; lesson id 9, for example, gives
    // student_lesson_token "lesson-token-9" and puts 9 into the custom lesson name.
    QJsonObject data{{QStringLiteral("lesson_id"), lessonId},
                     {QStringLiteral("course_id"), courseId},
                     {QStringLiteral("course_mode"), 2},
                     {QStringLiteral("teach_mode"), 2},
                     {QStringLiteral("lesson_name_custom_show"), QStringLiteral("第%1讲 分数的认识").arg(lessonId)},
                     {QStringLiteral("student_lesson_token"), QStringLiteral("lesson-token-%1").arg(lessonId)},
                     {QStringLiteral("lesson_video_status"), 4},
                     {QStringLiteral("last_watch_second"), lastWatchSecond}};
    if (withVideo) {
        // Two mp4 streams (HD from hd.mp4, sd from sd.mp4) and one m3u8 stream (OD) point at the
        // files that makeMedia creates.
        const QJsonObject playUrl{
            {QStringLiteral("mp4"), QJsonArray{stream(url(baseUrl, hdPath()), QStringLiteral("HD"), QStringLiteral("mp4")),
                                               stream(url(baseUrl, sdPath()), QStringLiteral("sd"), QStringLiteral("mp4"))}},
            {QStringLiteral("m3u8"),
             QJsonArray{stream(url(baseUrl, odPath()), QStringLiteral("OD"), QStringLiteral("m3u8"))}}};
        const QJsonObject info{{QStringLiteral("video_id"), QStringLiteral("v-%1").arg(lessonId)},
                               {QStringLiteral("teaching_stage"), QStringLiteral("major_first")},
                               {QStringLiteral("duration"), QString::number(kClipSeconds)},
                               {QStringLiteral("play_url"), playUrl}};
        // play_info is an array with one entry that describes the whole clip.
        data.insert(QStringLiteral("video_data"), QJsonObject{{QStringLiteral("play_info"), QJsonArray{info}}});
    } else {
        // Without video, video_data is an empty object, not a missing key.
        data.insert(QStringLiteral("video_data"), QJsonObject());
    }
    return data;
}

QJsonObject SchoolRecordedLesson::lessonInfoBody(const QJsonObject &data)
{
    return QJsonObject{{QStringLiteral("status_code"), 200}, {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

SchoolRoute SchoolRecordedLesson::lessonInfo(const QString &baseUrl, const QString &lessonId,
                                             const QString &courseId, const QString &lastWatchSecond,
                                             bool withVideo)
{
    const QString path = QUrl(SchoolConf::json(baseUrl).value(QStringLiteral("LessonInfo")).toString()).path();
    return SchoolRoute::json(path, lessonInfoBody(lessonData(baseUrl, lessonId, courseId, lastWatchSecond, withVideo)));
}

QJsonObject SchoolRecordedLesson::effectsBody(const QString &baseUrl, const QStringList &uuids)
{
    QJsonArray resources;
    const QStringList files = effectPaths();
    // There is one resource per uuid, in order, and all of them share the same two effect files;
    // an empty list gives an empty data array.
    for (const QString &uuid : uuids) {
        resources.append(QJsonObject{{QStringLiteral("uuid"), uuid},
                                     {QStringLiteral("description"), QStringLiteral("表扬")},
                                     {QStringLiteral("gif_url"), url(baseUrl, files.at(0))},
                                     {QStringLiteral("audio_url"), url(baseUrl, files.at(1))},
                                     {QStringLiteral("duration"), QStringLiteral("3")}});
    }
    return QJsonObject{{QStringLiteral("status_code"), 200}, {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), resources}};
}

QJsonObject SchoolRecordedLesson::nonWebEffectsBody(const QString &baseUrl, const QString &staticDir)
{
    QJsonObject body = effectsBody(baseUrl, {QStringLiteral("moon"), QStringLiteral("sun")});
    QJsonArray resources = body.value(QStringLiteral("data")).toArray();
    QJsonObject moon = resources.at(0).toObject();
    const QStringList files = effectPaths();
    moon.insert(QStringLiteral("gif_url"), QUrl::fromLocalFile(QDir(staticDir).filePath(files.at(0))).toString());
    moon.insert(QStringLiteral("audio_url"),
                QStringLiteral("ftp://127.0.0.1:%1/%2").arg(QUrl(baseUrl).port()).arg(files.at(1)));
    // QJsonArray and QJsonObject hold values, so the edited copy has to be written back into the
    // array, and the array back into the body.
    resources[0] = moon;
    body.insert(QStringLiteral("data"), resources);
    return body;
}

SchoolRoute SchoolRecordedLesson::effects(const QString &baseUrl, const QStringList &uuids)
{
    // The path is taken the same way as in lessonInfo, here from the Effects key.
    const QString path = QUrl(SchoolConf::json(baseUrl).value(QStringLiteral("Effects")).toString()).path();
    return SchoolRoute::json(path, effectsBody(baseUrl, uuids));
}

QString SchoolRecordedLesson::roadPath() { return kFolder + QStringLiteral("/road.mp4"); }

bool SchoolRecordedLesson::makeRoadClip(QString *error) const
{
    // testsrc2 moves every frame; a key frame every second keeps the start
    // and the jumps quick.
    TestClip road;
    // The clip is 1280x720 at 25 frames a second, and makeTestClip sets -g to the rate, so there
    // is a key frame every 25 frames; no band is drawn.
    road.seconds = kRoadClipSeconds;
    road.size = QStringLiteral("1280x720");
    road.rate = 25;
    road.audioBitrate = QStringLiteral("64k");
    // +faststart moves the mp4 index to the front of the file, so playback can start before the
    // whole file has arrived.
    road.output = QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    return makeTestClip(QDir(m_staticDir), roadPath(), road, error);
}

QVector<SchoolRoute> SchoolRecordedLesson::roadRoutes(const QString &baseUrl, const QString &lessonId,
                                                      const QString &courseId)
{
    const QJsonObject conf = SchoolConf::json(baseUrl);
    // Each route path is the path part of a conf URL.
    auto pathOf = [&conf](const char *key) { return QUrl(conf.value(QLatin1String(key)).toString()).path(); };

    // lessonData is called with its last two arguments left out, and its video_data is then
    // replaced below by the single road stream.
    QJsonObject data = lessonData(baseUrl, lessonId, courseId);
    const QString seconds = QString::number(kRoadClipSeconds);
    QJsonObject road = stream(url(baseUrl, roadPath()), QStringLiteral("HD"), QStringLiteral("mp4"));
    // stream() stamped kClipSeconds, so the road clip's own length overrides it.
    road.insert(QStringLiteral("duration"), seconds);
    const QJsonObject info{{QStringLiteral("video_id"), QStringLiteral("v-%1").arg(lessonId)},
                           {QStringLiteral("teaching_stage"), QStringLiteral("major_first")},
                           {QStringLiteral("duration"), seconds},
                           {QStringLiteral("play_url"), QJsonObject{{QStringLiteral("mp4"), QJsonArray{road}}}}};
    data.insert(QStringLiteral("video_data"), QJsonObject{{QStringLiteral("play_info"), QJsonArray{info}}});

    // The timeline holds one event: event_type 2 at video_millisecond "5000" with event_object_id
    // "77". Every value is a string except event_type.
    const QJsonObject timeLine{
        {QStringLiteral("status_code"), 200},
        {QStringLiteral("message"), QStringLiteral("ok")},
        {QStringLiteral("data"), QJsonArray{QJsonObject{{QStringLiteral("event_type"), 2},
                                                        {QStringLiteral("video_millisecond"), QStringLiteral("5000")},
                                                        {QStringLiteral("event_object_id"), QStringLiteral("77")}}}}};
    // The reply for RecEventData carries 404 in its body and is also given 404 as the route's
    // status argument.
    const QJsonObject noEvent{{QStringLiteral("status_code"), 404}, {QStringLiteral("message"), QStringLiteral("没有数据")}};
    const QJsonObject noReview{{QStringLiteral("status_code"), 200},
                               {QStringLiteral("message"), QStringLiteral("ok")},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}}};
    // The last route serves the lesson-list page at the LessonList path, alongside the four JSON
    // replies.
    return {SchoolRoute::json(pathOf("LessonInfo"), lessonInfoBody(data)),
            SchoolRoute::json(pathOf("TimeLineData"), timeLine),
            SchoolRoute::json(pathOf("RecEventData"), noEvent, 404),
            SchoolRoute::json(pathOf("checkIsShowComment"), noReview),
            lessonListPage()};
}

QString SchoolRecordedLesson::receivedPath()
{
    // This is the same path that SchoolPageBridge uses; the lesson-list page posts to it with
    // page=lesson-list.
    return QStringLiteral("/page-bridge/received");
}

SchoolRoute SchoolRecordedLesson::lessonListPage()
{
    // The page's recvLocalJson posts each text it gets, as one plain body with page=lesson-list
    // and never as a batch, so SchoolPageBridge::received(server, "lesson-list") can read them.
    static const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>lesson list</title>"
        "<style>body{margin:0;background:#0a0f2b;color:#fff;font:14px sans-serif}"
        "h3{margin:16px}li{list-style:none;margin:8px 16px;padding:10px;background:#1b2150;border-radius:6px}"
        "</style><script>"
        // Texts the client hands to the page are posted back, so tests can read them.
        "function recvLocalJson(text){var r=new XMLHttpRequest();"
        "r.open('POST','/page-bridge/received?page=lesson-list');"
        "r.setRequestHeader('Content-Type','text/plain; charset=utf-8');r.send(text);}"
        "</script></head><body><h3>课次列表</h3><ul><li>第8讲 小数的认识</li><li>第9讲 分数的认识</li>"
        "<li>第10讲 分数的加减</li></ul></body></html>";
    SchoolRoute route;
    route.method = "GET";
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("LessonList")).toString();
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

} // namespace kavolo::test
