/*
 * Supplies a live lesson to tests. makeMedia() writes two FLV clips of different sizes and an HLS
 * playlist into the static folder, and lessonData() builds the lesson record whose live_data
 * points at those files through the server's base URL. lessonInfo() wraps that record in the
 * recorded-lesson reply at the conf.json LessonInfo path, and the forum helpers hand off to the
 * replay lesson's page and the page bridge under the name "forum". hdPath(), sdPath() and
 * hlsPath() serve both for the files written and for the URLs sent, which keeps the two in step.
 */
#include "schoolserver/schoollivelesson.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolmedia.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace kavolo::test {

namespace {

// Folder under the static directory that holds all the live media.
const QString kFolder = QStringLiteral("live");

// A clip with a moving test picture, a coloured band and a tone, in FLV.
TestClip clip(const QString &colour, const QString &size)
{
    TestClip clip;
    // Every clip has the same length, 330 Hz tone and bottom band; only the colour and size given
    // by makeMedia() differ.
    clip.seconds = SchoolLiveLesson::kClipSeconds;
    clip.size = size;
    clip.band = colour;
    clip.bandAtBottom = true;
    clip.toneHz = 330;
    // Output options that select the FLV format.
    clip.output = QStringList{QStringLiteral("-f"), QStringLiteral("flv")};
    return clip;
}

QJsonObject stream(const QString &url, const QString &definition, const QString &format)
{
    return QJsonObject{{QStringLiteral("play_url"), url},
                       {QStringLiteral("definition"), definition},
                       {QStringLiteral("format"), format}};
}

QJsonObject teacher(const QString &id, const QString &name)
{
    // The avatar is always an empty string.
    return QJsonObject{{QStringLiteral("teacher_id"), id},
                       {QStringLiteral("teacher_name"), name},
                       {QStringLiteral("teacher_avatar"), QString()}};
}

} // namespace

SchoolLiveLesson::SchoolLiveLesson(const QString &staticDir)
    : m_staticDir(staticDir)
{
}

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
    // && stops at the first failing step, leaving error as that step set it. The playlist is made
    // from the SD clip, so that clip is written first.
    return makeTestClip(root, hdPath(), clip(QStringLiteral("green"), QStringLiteral("640x360")), error)
           && makeTestClip(root, sdPath(), clip(QStringLiteral("yellow"), QStringLiteral("320x180")), error)
           && makeHlsPlaylist(root, sdPath(), hlsPath(), error);
}

QJsonObject SchoolLiveLesson::lessonData(const QString &baseUrl, const Options &options)
{
    // Options fill the per-test fields and everything else is fixed sample data; is_hand_up and
    // has_speak are always "0".
    QJsonObject live{{QStringLiteral("teacher_type"), options.teacherType},
                     {QStringLiteral("flower_num"), options.flowers},
                     {QStringLiteral("hand_up_id"), options.handUpId},
                     {QStringLiteral("is_hand_up"), QStringLiteral("0")},
                     {QStringLiteral("has_speak"), QStringLiteral("0")},
                     {QStringLiteral("out_side"), options.outSide},
                     {QStringLiteral("out_side_reason"), options.outSideReason}};
    if (options.withStreams) {
        // play_info lists the HD and sd flv streams and one m3u8 stream, each with its absolute
        // URL.
        live.insert(QStringLiteral("play_info"),
                    QJsonObject{{QStringLiteral("flv"),
                                 QJsonArray{stream(url(baseUrl, hdPath()), QStringLiteral("HD"), QStringLiteral("flv")),
                                            stream(url(baseUrl, sdPath()), QStringLiteral("sd"), QStringLiteral("flv"))}},
                                {QStringLiteral("m3u8"),
                                 QJsonArray{stream(url(baseUrl, hlsPath()), QStringLiteral("SD"), QStringLiteral("m3u8"))}}});
    }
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

SchoolRoute SchoolLiveLesson::lessonInfo(const QString &baseUrl, const Options &options)
{
    // Only the path of the configured LessonInfo URL becomes the route path; the body is the
    // lesson record wrapped by SchoolRecordedLesson::lessonInfoBody.
    const QString path = QUrl(SchoolConf::json(baseUrl).value(QStringLiteral("LessonInfo")).toString()).path();
    return SchoolRoute::json(path, SchoolRecordedLesson::lessonInfoBody(lessonData(baseUrl, options)));
}

QString SchoolLiveLesson::forumName()
{
    return QStringLiteral("forum");
}

SchoolRoute SchoolLiveLesson::forumPage()
{
    return SchoolReplayLesson::forumPage(forumName());
}

QStringList SchoolLiveLesson::forumReceived(const SchoolServer &server)
{
    return SchoolPageBridge::received(server, forumName());
}

QString SchoolLiveLesson::roomMessage(const QString &action, const QJsonValue &data)
{
    return SchoolPageBridge::roomMessage(action, data);
}

} // namespace kavolo::test
