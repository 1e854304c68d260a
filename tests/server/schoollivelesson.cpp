/*
 * Builds the test data for a live lesson. It makes FLV and HLS media with ffmpeg under a static
 * folder, builds the lesson-info JSON reply that points at that media, adds a forum page route and
 * produces the JSON text of room messages. makeMedia writes the media into m_staticDir and reuses
 * any non-empty file from an earlier run, so only missing files cost an ffmpeg run. The same
 * relative paths from hdPath, sdPath and hlsPath name each file on disk and, through url, its
 * address under a base URL. lessonData lists those addresses only when its options ask for
 * streams.
 */
#include "schoollivelesson.h"

#include "schoolconf.h"
#include "schoolpagebridge.h"
#include "schoolrecordedlesson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

namespace kavolo::test {

namespace {

// Every media path below starts with this folder.
const QString kFolder = QStringLiteral("live");

// Runs ffmpeg from the search path with no banner, error-only logging and -y, so existing outputs
// are overwritten. It reports failure if ffmpeg cannot start, takes over 180 seconds, crashes or
// exits non-zero, and then hands its stderr to error when one is given.
bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args);
    if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// A clip with a moving test picture, a coloured band and a tone, in FLV.
QStringList clipArgs(const QString &colour, const QString &size)
{
    // Video and audio last kClipSeconds each. At 10 frames per second, -g 10 puts a keyframe every
    // second. drawbox fills the bottom sixth of the frame, so at 640x360 the band is 60 pixels
    // high from y=300. The caller appends the output file.
    const QString seconds = QString::number(SchoolLiveLesson::kClipSeconds);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=10:duration=%2").arg(size, seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=330:sample_rate=44100:duration=%1").arg(seconds),
            QStringLiteral("-vf"), QStringLiteral("drawbox=x=0:y=ih*5/6:w=iw:h=ih/6:color=%1:t=fill").arg(colour),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("48k"),
            QStringLiteral("-f"), QStringLiteral("flv")};
}

// One entry of play_info: address, definition label and container name.
QJsonObject stream(const QString &url, const QString &definition, const QString &format)
{
    return QJsonObject{{QStringLiteral("play_url"), url},
                       {QStringLiteral("definition"), definition},
                       {QStringLiteral("format"), format}};
}

// Builds one teacher record whose avatar is always an empty string.
QJsonObject teacher(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("teacher_id"), id},
                       {QStringLiteral("teacher_name"), name},
                       {QStringLiteral("teacher_avatar"), QString()}};
}

} // namespace

SchoolLiveLesson::SchoolLiveLesson(const QString &staticDir)
    : m_staticDir(staticDir)
{
}

// All three paths are relative, for example live/hd.flv, so they fit both root.filePath and url.
QString SchoolLiveLesson::hdPath() { return kFolder + QStringLiteral("/hd.flv"); }
QString SchoolLiveLesson::sdPath() { return kFolder + QStringLiteral("/sd.flv"); }
QString SchoolLiveLesson::hlsPath() { return kFolder + QStringLiteral("/hls/live.m3u8"); }

QString SchoolLiveLesson::url(const QString &baseUrl, const QString &path)
{
    return baseUrl + QLatin1Char('/') + path;
}

bool SchoolLiveLesson::makeMedia(QString *error) const
{
    const QDir root(m_staticDir);
    // Creates live and live/hls before any ffmpeg output is written into them.
    root.mkpath(kFolder + QStringLiteral("/hls"));
    // A file counts as made only if it exists and is not empty; QFileInfo gives size 0 for a
    // missing file.
    auto made = [&root](const QString &path) { return QFileInfo(root.filePath(path)).size() > 0; };
    // Written under a temporary name first, so a run that broke off never
    // leaves a half clip behind for the next one.
    auto makeClip = [&](const QString &path, const QString &colour, const QString &size) {
        if (made(path))
            return true;
        const QString partial = root.filePath(path + QStringLiteral(".part"));
        // The rename runs only after ffmpeg succeeded. After a failure the .part file may stay,
        // and -y overwrites it on the next attempt.
        return runFfmpeg(clipArgs(colour, size) + QStringList{partial}, error)
               && QFile::rename(partial, root.filePath(path));
    };
    // The HD clip is green at 640x360 and the SD clip is yellow at 320x180. If HD fails, SD is not
    // tried, and error holds the HD message.
    if (!makeClip(hdPath(), QStringLiteral("green"), QStringLiteral("640x360"))
        || !makeClip(sdPath(), QStringLiteral("yellow"), QStringLiteral("320x180")))
        return false;
    // The playlist is cut from the SD clip by copying its streams without re-encoding.
    // -hls_list_size 0 keeps every segment listed, and -hls_time 10 asks for segments of about 10
    // seconds.
    if (!made(hlsPath())) {
        if (!runFfmpeg(QStringList{QStringLiteral("-i"), root.filePath(sdPath()), QStringLiteral("-c"),
                                   QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("hls"),
                                   QStringLiteral("-hls_time"), QStringLiteral("10"),
                                   QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                   root.filePath(hlsPath())},
                       error))
            return false;
    }
    return true;
}

// Fields that tests vary come from Options, and the rest are fixed. is_hand_up and has_speak are
// always "0".
QJsonObject SchoolLiveLesson::lessonData(const QString &baseUrl, const Options &options)
{
    QJsonObject live{{QStringLiteral("teacher_type"), options.teacherType},
                     {QStringLiteral("flower_num"), options.flowers},
                     {QStringLiteral("hand_up_id"), options.handUpId},
                     {QStringLiteral("is_hand_up"), QStringLiteral("0")},
                     {QStringLiteral("has_speak"), QStringLiteral("0")},
                     {QStringLiteral("out_side"), options.outSide},
                     {QStringLiteral("out_side_reason"), options.outSideReason}};
    // Without withStreams, live_data has no play_info key at all. With it, play_info lists FLV
    // streams labelled "HD" and "sd" and one m3u8 stream labelled "SD", all as absolute addresses
    // under baseUrl.
    if (options.withStreams) {
        live.insert(QStringLiteral("play_info"),
                    QJsonObject{{QStringLiteral("flv"),
                                 QJsonArray{stream(url(baseUrl, hdPath()), QStringLiteral("HD"), QStringLiteral("flv")),
                                            stream(url(baseUrl, sdPath()), QStringLiteral("sd"), QStringLiteral("flv"))}},
                                {QStringLiteral("m3u8"),
                                 QJsonArray{stream(url(baseUrl, hlsPath()), QStringLiteral("SD"), QStringLiteral("m3u8"))}}});
    }
    // course_type and course_mode are JSON numbers, while the other fixed values, lesson_num
    // included, are strings; total_lesson_num is an empty string.
    return QJsonObject{
        {QStringLiteral("lesson_id"), options.lessonId},
        {QStringLiteral("course_id"), QStringLiteral("77")},
        {QStringLiteral("course_name"), QStringLiteral("四年级数学提高班")},
        {QStringLiteral("course_type"), 2},
        {QStringLiteral("course_mode"), 1},
        {QStringLiteral("teach_mode"), options.teachMode},
        {QStringLiteral("teach_type"), QStringLiteral("1")},
        {QStringLiteral("lesson_name"), QStringLiteral("第3讲 分数的加减")},
        {QStringLiteral("lesson_num"), QStringLiteral("3")},
        {QStringLiteral("total_lesson_num"), QString()},
        {QStringLiteral("grade_names"), QStringLiteral("四年级")},
        {QStringLiteral("subject_name"), QStringLiteral("数学")},
        {QStringLiteral("category_name"), QStringLiteral("提高")},
        {QStringLiteral("course_form"), QStringLiteral("直播")},
        {QStringLiteral("class_date_range"), QStringLiteral("12.01-12.31")},
        {QStringLiteral("class_time_range"), QStringLiteral("19:00-20:30")},
        {QStringLiteral("class_rate"), QStringLiteral("每周一")},
        {QStringLiteral("has_assistant_teacher"), QStringLiteral("1")},
        {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")},
        {QStringLiteral("lesson_video_status"), options.videoStatus},
        {QStringLiteral("lesson_major_teacher_info"), teacher(QStringLiteral("t-1"), QStringLiteral("王老师"))},
        {QStringLiteral("lesson_assistant_teacher_info"), teacher(QStringLiteral("t-2"), QStringLiteral("李老师"))},
        {QStringLiteral("live_data"), live}};
}

// Keeps only the path part of the LessonInfo address that SchoolConf::json gives for baseUrl, so
// the route matches on path alone. The body wraps lessonData in the same envelope
// SchoolRecordedLesson uses.
SchoolRoute SchoolLiveLesson::lessonInfo(const QString &baseUrl, const Options &options)
{
    const QString path = QUrl(SchoolConf::json(baseUrl).value(QStringLiteral("LessonInfo")).toString()).path();
    return SchoolRoute::json(path, SchoolRecordedLesson::lessonInfoBody(lessonData(baseUrl, options)));
}

QString SchoolLiveLesson::forumName()
{
    return QStringLiteral("forum");
}

SchoolRoute SchoolLiveLesson::forumPage()
{
    // The page's only script is school.js with page=forum, the same name that forumName gives and
    // that forumReceived passes to SchoolPageBridge::received.
    static const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>forum</title>"
                                   "<style>body{margin:0;background:#12163a;color:#fff;font:14px sans-serif}"
                                   "h3{margin:12px}</style>"
                                   "<script src=\"/pages/school.js?page=forum\"></script>"
                                   "</head><body><h3>课堂讨论</h3></body></html>";
    SchoolRoute route;
    route.method = "GET";
    // The Forum value comes from a configuration built for a fixed local base URL and, unlike
    // LessonInfo above, is used whole rather than reduced to its URL path.
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("Forum")).toString();
    // With prefix set, request paths below the forum path are served this page too.
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

QStringList SchoolLiveLesson::forumReceived(const SchoolServer &server)
{
    return SchoolPageBridge::received(server, forumName());
}

// Wraps action and data in an envelope and returns compact JSON text. QJsonObject sorts its keys,
// so roomMessage("x", 1) gives {"message":{"action":"x","data":1},"oper":"websocket"}.
QString SchoolLiveLesson::roomMessage(const QString &action, const QJsonValue &data)
{
    const QJsonObject message{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("websocket")},
                                                       {QStringLiteral("message"), message}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace kavolo::test
