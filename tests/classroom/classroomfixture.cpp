/*
 * Prepares the files and process-wide state that the in-class dialog tests use. makeEffectFiles
 * calls the ffmpeg command-line tool through runFfmpeg to write GIF animations and WAV sounds into
 * the Effects folder beside the test program. setUpContext points the ServerContext singleton's
 * configuration, hosts, login and lesson fields at a given SchoolServer and sets its effects
 * folder to the same Effects folder. setPlayType changes only the course mode that setUpContext
 * filled. addPageStandIn registers an HTML page whose recvLocalJson posts its text back to the
 * same server, and sheetMessage builds answer-sheet JSON text.
 */
#include "classroomfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "schoolserver/schoolserver.h"

namespace kavolo::test::classroom {

QString effectsDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects"));
}

// ffmpeg runs with "-y -v error" so it overwrites existing files and prints only errors. A failed
// start, a run longer than 60 seconds, a crash or a nonzero exit code each give false.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    if (!ffmpeg.waitForFinished(60000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool makeEffectFiles(int frames)
{
    QDir().mkpath(effectsDir());
    const QDir dir(effectsDir());
    bool ok = true;
    // The GIFs are rewritten on every call so that `frames` always applies. With the defaults, 6
    // frames at 25 per second last 0.24 s, and "-loop -1" makes the GIF play once.
    for (const QString &name : {QStringLiteral("Congratulations.gif"), QStringLiteral("regret.gif")}) {
        // Because of `ok &&`, no further ffmpeg run starts after the first failure, and the result
        // stays false.
        ok = ok && runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=460x460:rate=25"), QStringLiteral("-frames:v"),
                              QString::number(frames), QStringLiteral("-loop"), QStringLiteral("-1"),
                              dir.filePath(name)});
    }
    for (const QString &name :
         {QStringLiteral("countdown.wav"), QStringLiteral("wrong_answer.wav"), QStringLiteral("get_award.wav")}) {
        // A sound that already exists is kept, so the 0.2 s 440 Hz tones are made only once;
        // removeEffectAnimations never deletes them.
        if (QFile::exists(dir.filePath(name)))
            continue;
        ok = ok && runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=f=440:d=0.2"), dir.filePath(name)});
    }
    return ok;
}

void removeEffectAnimations()
{
    const QDir dir(effectsDir());
    // The result of each removal is ignored, so a missing file is not an error.
    QFile::remove(dir.filePath(QStringLiteral("Congratulations.gif")));
    QFile::remove(dir.filePath(QStringLiteral("regret.gif")));
}

void setUpContext(const SchoolServer &server, int playType)
{
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // The configuration is stored first because setSchoolHostsFromConfig reads the hosts from that
    // same JSON.
    context->m_confJson = server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = QStringLiteral("tok");
    context->m_lessonInfo->lesson_id = QStringLiteral("123");
    context->m_lessonInfo->student_course_id = QStringLiteral("c");
    context->m_lessonInfo->student_lesson_token = QStringLiteral("t");
    context->m_lessonInfo->course_mode = playType;
    // This is the folder that makeEffectFiles writes into.
    context->m_effectsDir = effectsDir();
}

void setPlayType(int playType)
{
    zorv::ServerContext::instance()->m_lessonInfo->course_mode = playType;
}

QString pageStandInPath()
{
    return QStringLiteral("/page-bridge/stand-in");
}

void addPageStandIn(SchoolServer &server)
{
    // The relative URL makes recvLocalJson post to the server that served the page, as plain text,
    // so the text arrives unchanged.
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>stand-in</title></head><body>"
        "<p>stand-in school page</p><script>"
        "function recvLocalJson(text) {"
        "  var request = new XMLHttpRequest();"
        "  request.open('POST', '/page-bridge/received');"
        "  request.setRequestHeader('Content-Type', 'text/plain');"
        "  request.send(text);"
        "}"
        "</script></body></html>";
    // A GET route that serves the page as UTF-8 HTML.
    server.setRoute(SchoolRoute{QByteArrayLiteral("GET"), pageStandInPath(), false,
                                SchoolReply::text(page, QByteArrayLiteral("text/html; charset=utf-8")), {}});
    // The received route answers with an empty JSON object, so every post gets a reply.
    server.setRoute(SchoolRoute::json(QStringLiteral("/page-bridge/received"), QJsonObject{}));
}

QString sheetMessage(int questionType, int seconds, const QStringList &values, const QStringList &rightValues,
                     const QStringList &names, const QString &sheetId)
{
    QJsonArray options;
    // Each value becomes one option, and its name falls back to the value when `names` is shorter.
    // For example, values {"A","B"} with right {"B"} and no names give [{A, A, "0"}, {B, B, "1"}].
    for (int i = 0; i < values.size(); ++i) {
        options.append(QJsonObject{{QStringLiteral("value"), values.at(i)},
                                   {QStringLiteral("name"), i < names.size() ? names.at(i) : values.at(i)},
                                   {QStringLiteral("is_answer"),
                                    rightValues.contains(values.at(i)) ? QStringLiteral("1") : QStringLiteral("0")}});
    }
    // Every number is written as a string, including is_answer above.
    const QJsonObject message{{QStringLiteral("question_type"), QString::number(questionType)},
                              {QStringLiteral("answer_sheet_id"), sheetId},
                              {QStringLiteral("answer_time"), QString::number(seconds)},
                              {QStringLiteral("options"), options}};
    // The message is serialized as indented UTF-8 JSON and decoded into a QString.
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

} // namespace kavolo::test::classroom
