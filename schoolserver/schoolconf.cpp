/*
 * Builds the client's conf.json from one static key table. Each key's kind decides how json()
 * turns its stored value into an entry: the base URL itself, a bare path, the base URL plus a
 * path, a literal string, an integer, or the download folder. Overrides are applied afterwards and
 * can replace, add or remove entries. write() stores the result as indented JSON through
 * QSaveFile. path() and defaultRoutes() read the same table, so the REST paths the server answers
 * are the ones the written conf points the client at.
 */
#include "schoolserver/schoolconf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace kavolo::test {

// The table is a function-local static, built once on the first call and returned by reference.
// Callers share one copy and must not rely on it changing. Names are looked up by a linear scan,
// so a duplicated name would only ever yield its first entry.
const QVector<SchoolConf::Key> &SchoolConf::keys()
{
    using K = Kind;
    // Each entry is {name, kind, value}. BaseUrl and Folder keys carry an empty value because
    // json() fills them from its arguments. Several entries share a path, for example OpenCourse
    // and PublicCourse.
    static const QVector<Key> table{
        // Base and page addresses.
        {QStringLiteral("RemoteHost"), K::BaseUrl, {}},
        {QStringLiteral("WebHost"), K::BaseUrl, {}},
        {QStringLiteral("UpdateLive"), K::PageUrl, QStringLiteral("/kavolo/")},
        // Appended to RemoteHost by the live quiz, so it is a path like the other page keys.
        {QStringLiteral("h5course"), K::PagePath, QStringLiteral("/h5course/")},
        {QStringLiteral("Forum"), K::PagePath, QStringLiteral("/watch-video/dt/")},
        {QStringLiteral("Quiz"), K::PagePath, QStringLiteral("/watch-video/question")},
        {QStringLiteral("lessonReport"), K::PagePath, QStringLiteral("/study-center/lesson-report/")},
        {QStringLiteral("LessonList"), K::PagePath, QStringLiteral("/watch-video/lesson-list/")},
        {QStringLiteral("CourseList"), K::PagePath, QStringLiteral("/study-center/courses")},
        {QStringLiteral("PubLive"), K::PagePath, QStringLiteral("/watch-video/pub/live/")},
        {QStringLiteral("PubReplay"), K::PagePath, QStringLiteral("/watch-video/pub/live-playback/")},
        {QStringLiteral("PubRecord"), K::PagePath, QStringLiteral("/watch-video/pub/video/")},
        {QStringLiteral("Register"), K::PageUrl, QStringLiteral("/login/?action=registerAction")},
        {QStringLiteral("FindPwd"), K::PageUrl, QStringLiteral("/login?action=loginAction&redirectURL=%2F")},
        {QStringLiteral("Helpcenter"), K::PageUrl, QStringLiteral("/help")},
        {QStringLiteral("Feedback"), K::PageUrl, QStringLiteral("/opinions")},
        {QStringLiteral("ClientDown"), K::PageUrl, QStringLiteral("/client-download")},
        {QStringLiteral("DownloadDir"), K::Folder, {}},
        // Present in the shipped copy though the client does not read them.
        {QStringLiteral("Answer-Sheet"), K::PagePath, QStringLiteral("/watch-video/answer-sheet")},
        {QStringLiteral("OpenCourse"), K::PagePath, QStringLiteral("/study-center/my-open")},
        {QStringLiteral("PublicCourse"), K::PagePath, QStringLiteral("/study-center/my-open")},
        {QStringLiteral("Login"), K::PagePath, QStringLiteral("/login/?action=loginAction&redirectURL=%2F")},
        {QStringLiteral("ALiveCourse"), K::PageUrl, QStringLiteral("/alive-course")},
        {QStringLiteral("zorvProtocol"), K::PageUrl, QStringLiteral("/article/termService")},
        {QStringLiteral("zorvPrivacy"), K::PageUrl, QStringLiteral("/article/privacyRights")},
        {QStringLiteral("LogUpload"), K::ApiUrl, QStringLiteral("/api/common/uploadClientLog")},
        {QStringLiteral("UploadImg"), K::ApiUrl, QStringLiteral("/api/video/uploadBase64Image")},
        {QStringLiteral("PlayerWidth"), K::Text, QStringLiteral("1920")},
        {QStringLiteral("PlayerHeight"), K::Text, QStringLiteral("1080")},
        {QStringLiteral("TargetPlayerWidth"), K::Text, QStringLiteral("1920")},
        {QStringLiteral("TargetPlayerHeight"), K::Text, QStringLiteral("1080")},
        {QStringLiteral("TargetPlayerRTWidth"), K::Text, QStringLiteral("348")},
        {QStringLiteral("TargetPlayerRTHeight"), K::Text, QStringLiteral("226")},
        {QStringLiteral("TargetPlayerRTMargin"), K::Text, QStringLiteral("14")},
        {QStringLiteral("TargetPlayerLBMargin"), K::Text, QStringLiteral("17")},
        {QStringLiteral("RecPlayChatTime"), K::Number, QStringLiteral("500")},
        // REST endpoints.
        {QStringLiteral("LessonInfo"), K::ApiUrl, QStringLiteral("/api/video/lessonInfo")},
        {QStringLiteral("Heartbeat"), K::ApiUrl, QStringLiteral("/api/video/heartbeat")},
        {QStringLiteral("Effects"), K::ApiUrl, QStringLiteral("/api/video/specialEffects")},
        {QStringLiteral("FinishWatch"), K::ApiUrl, QStringLiteral("/api/video/finishWatch")},
        {QStringLiteral("checkIsShowComment"), K::ApiUrl, QStringLiteral("/api/video/checkIsShowComment")},
        {QStringLiteral("AddLessonComment"), K::ApiUrl, QStringLiteral("/api/video/addLessonComment")},
        {QStringLiteral("HandUp"), K::ApiUrl, QStringLiteral("/api/live/handUp")},
        {QStringLiteral("Sign"), K::ApiUrl, QStringLiteral("/api/live/sign")},
        {QStringLiteral("RedPacket"), K::ApiUrl, QStringLiteral("/api/live/openRedPacket")},
        {QStringLiteral("AnswerSheet"), K::ApiUrl, QStringLiteral("/api/live/answerSheet")},
        {QStringLiteral("InvSpeak"), K::ApiUrl, QStringLiteral("/api/live/responseInvite")},
        {QStringLiteral("ReportStatus"), K::ApiUrl, QStringLiteral("/api/live/lessonReportStatus")},
        {QStringLiteral("AddVote"), K::ApiUrl, QStringLiteral("/api/live/addVote")},
        {QStringLiteral("Report"), K::ApiUrl, QStringLiteral("/api/student/learn/course/lesson/report")},
        {QStringLiteral("TimeLineData"), K::ApiUrl, QStringLiteral("/api/record/timeLineData")},
        {QStringLiteral("RecEventData"), K::ApiUrl, QStringLiteral("/api/record/eventData")},
        {QStringLiteral("RecOpenRedPacket"), K::ApiUrl, QStringLiteral("/api/record/openRedPacket")},
        {QStringLiteral("ImportantTags"), K::ApiUrl, QStringLiteral("/api/record/importantTags")},
        {QStringLiteral("PingNetAddr"), K::ApiUrl, QStringLiteral("/api/teacher/config")},
        {QStringLiteral("OssSecret"), K::ApiUrl, QStringLiteral("/api/student/learn/course/task/getOssSecret")},
        {QStringLiteral("PostLogin"), K::ApiUrl, QStringLiteral("/api/student/login")},
        {QStringLiteral("PostLoginSM"), K::ApiUrl, QStringLiteral("/api/student/loginBySmsCode")},
        {QStringLiteral("getImgCode"), K::ApiUrl, QStringLiteral("/api/student/imgCode")},
        {QStringLiteral("getShortMessage"), K::ApiUrl, QStringLiteral("/api/student/sendSmsCode")},
        {QStringLiteral("getAppImg"), K::ApiUrl, QStringLiteral("/api/home/sidebar/appDownLoad")},
        // Endpoints the shipped copy lacks; their paths are this server's own choice.
        {QStringLiteral("sensorsSerevrUrl"), K::ApiUrl, QStringLiteral("/sa")},
        {QStringLiteral("getPKresult"), K::ApiUrl, QStringLiteral("/api/live/pkResult")},
        {QStringLiteral("getPKendresult"), K::ApiUrl, QStringLiteral("/api/live/pkEndResult")},
        {QStringLiteral("getPKMyTeamID"), K::ApiUrl, QStringLiteral("/api/live/pkMyTeamId")},
        {QStringLiteral("getChatImg"), K::ApiUrl, QStringLiteral("/api/live/chatImages")},
        {QStringLiteral("ReplayAnswerSheet"), K::ApiUrl, QStringLiteral("/api/record/answerSheet")},
        {QStringLiteral("getQuestionData"), K::ApiUrl, QStringLiteral("/api/live/questionData")},
        {QStringLiteral("getpubliccoursesite"), K::ApiUrl, QStringLiteral("/api/home/publicCourseSite")},
        {QStringLiteral("confirmPwd"), K::ApiUrl, QStringLiteral("/api/student/confirmPwd")},
        {QStringLiteral("setDefaultPwd"), K::ApiUrl, QStringLiteral("/api/student/setDefaultPwd")},
        {QStringLiteral("sensorsStudentVideo"), K::ApiUrl, QStringLiteral("/api/student/videoReport")},
    };
    return table;
}

QJsonObject SchoolConf::json(const QString &baseUrl, const QJsonObject &overrides, const QString &downloadDir)
{
    QJsonObject conf;
    for (const Key &key : keys()) {
        switch (key.kind) {
        case Kind::BaseUrl:
            // baseUrl is concatenated as given, so a trailing slash would double the slash in
            // every PageUrl and ApiUrl entry.
            conf.insert(key.name, baseUrl);
            break;
        case Kind::PagePath:
            conf.insert(key.name, key.value);
            break;
        case Kind::PageUrl:
        case Kind::ApiUrl:
            conf.insert(key.name, baseUrl + key.value);
            break;
        case Kind::Text:
            conf.insert(key.name, key.value);
            break;
        case Kind::Number:
            // QString::toInt yields 0 for text that does not parse, so a non-numeric Number value
            // is written as 0.
            conf.insert(key.name, key.value.toInt());
            break;
        case Kind::Folder:
            // An empty downloadDir falls back to "<program folder>/download/" via downloadDirIn.
            conf.insert(key.name, downloadDir.isEmpty() ? downloadDirIn(QCoreApplication::applicationDirPath())
                                                        : downloadDir);
            break;
        // None adds no entry at all, so a key of this kind is absent from the output.
        case Kind::None:
            break;
        }
    }
    // Overrides run after the table, so they always win. {"Heartbeat": null} removes that entry,
    // {"Extra": "x"} adds a new one, and a null for a name that is not present changes nothing.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isNull())
            conf.remove(it.key());
        else
            conf.insert(it.key(), it.value());
    }
    return conf;
}

// The mkpath result is ignored. If the folder cannot be made, open() fails and that error is
// reported instead. QSaveFile writes to a temporary file and renames it only on commit(). A failed
// write makes commit() return false, so the target is either replaced whole or left untouched.
bool SchoolConf::write(const QString &path, const QJsonObject &conf, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(conf).toJson(QJsonDocument::Indented));
        if (file.commit())
            return true;
    }
    // error may be null when the caller only needs the boolean.
    if (error)
        *error = file.errorString();
    return false;
}

// Example: "C:/app" gives "C:/app/download/". The trailing slash is always appended.
QString SchoolConf::downloadDirIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("download")) + QLatin1Char('/');
}

// Returns the stored value, not a full URL. BaseUrl and Folder keys therefore give an empty
// string, just like an unknown name, and Text or Number keys give their literal, such as "500".
QString SchoolConf::path(const QString &name)
{
    for (const Key &key : keys()) {
        if (key.name == name)
            return key.value;
    }
    return {};
}

// One route is made for each ApiUrl key's path, all sharing the same 200 body. PageUrl and
// PagePath keys get no route here.
QVector<SchoolRoute> SchoolConf::defaultRoutes()
{
    const QJsonObject ok{{QStringLiteral("status_code"), 200},
                         {QStringLiteral("message"), QStringLiteral("ok")},
                         {QStringLiteral("data"), QJsonObject()}};
    QVector<SchoolRoute> routes;
    for (const Key &key : keys()) {
        if (key.kind == Kind::ApiUrl)
            routes.append(SchoolRoute::json(key.value, ok));
    }
    return routes;
}

} // namespace kavolo::test
