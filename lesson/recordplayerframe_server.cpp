// The recorded-lesson frame's heartbeat, end of play, snapshots and answer
// sheets.
#include "lesson/recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "cefview/qcefwebview.h"
#include "classroom/questionframe.h"
#include "core/logging.h"
#include "entity/qanswerdata.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QPixmap>

namespace zorv {

namespace {

const QString kMajorFirst = QStringLiteral("major_first");
constexpr int kUnauthorized = 401;

} // namespace

void RecordPlayerFrame::handleHeartbeat()
{
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    if (!heartbeatDue(m_playerStatus, engine && engine->isPaused())) {
        ZLOG << "do not send heart beat;";
        return;
    }
    ZLOG << " 进入 handleHeartbeat。";
    const QString url = m_context->confValue(QStringLiteral("Heartbeat"));

    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    QHeartbeat heartbeat;
    heartbeat.lesson_id = lesson->lesson_id;
    heartbeat.student_lesson_token = lesson->student_lesson_token;
    heartbeat.student_course_id = lesson->student_course_id;
    // The batch id is the current time in whole seconds since the epoch, cut to an int.
    heartbeat.batch_id = static_cast<int>(QDateTime::currentSecsSinceEpoch());
    // The engine reports milliseconds and the heartbeat carries whole seconds, so 65432 ms is sent
    // as 65; with no engine it is 0.
    heartbeat.video_second = engine ? static_cast<int>(engine->position() / 1000) : 0;
    heartbeat.teaching_stage_type = kMajorFirst;

    const QJsonObject body = heartbeat.ToJson();
    startRequestWorker();
    // The Heartbeat tag labels this post; the request carries the context token and the body
    // logged below.
    emit m_requestClient->http()->SigPost(m_context->token(), url, body, Heartbeat);
    ZLOG << " url:" << url << " -- object:" << body;
    ZLOG << " handleHeartbeat 完成";
}

void RecordPlayerFrame::handlePostHeartbeat(QByteArray byNetRes, int isErr, int index)
{
    ZLOG << "进入心跳槽：" << QDateTime::currentDateTime() << isErr << index;
    QBaseEntity head;
    head.AnalyzeResponseHead(jsonObjectFromBytes(byNetRes));
    // Every code other than 401 is ignored, and so is a 401 after the first, because m_kickedOut
    // is set before the player stops and the frame goes back.
    if (head.status_code != kUnauthorized || m_kickedOut)
        return;
    // The login is no longer valid: the lesson is left once, whatever else
    // arrives afterwards.
    m_kickedOut = true;
    if (m_player)
        m_player->stop();
    handleGoBack();
}

void RecordPlayerFrame::PlayOver()
{
    // The view is refreshed before the guard, so even a repeated or rejected end report redraws
    // the engine's picture.
    if (m_player && m_player->m_curPlayer)
        m_player->m_curPlayer->updateView();

    // The evaluation dialog below runs a nested event loop; an end reported
    // meanwhile must not show the panel a second time.
    if (!m_playOverMutex.tryLock())
        return;
    // Once the end has been handled, later reports only release the lock; every return path must
    // unlock, or the next tryLock fails for good.
    if (m_bOver) {
        m_playOverMutex.unlock();
        return;
    }
    ZLOG << "---要结束了---" << m_hasNextLesson << "  --- 课程标题：" << m_context->m_lessonInfo->lesson_name_custom_show;
    ui->videoContrl->hide();
    // The flag is set before the review dialog opens, so a report that arrives after the dialog
    // closes also stops here.
    m_bOver = true;

    // m_showReview comes from the review check's reply; when it is false the end panel appears at
    // once.
    if (m_showReview) {
        m_review.resetInput();
        m_review.exec();
    }

    ui->replayWidget->show();
    // Play next is offered only when another lesson follows; replay is always offered.
    ui->btnPlayNext->setVisible(m_hasNextLesson);
    ui->btnPlayAgain->show();
    m_playOverMutex.unlock();
}

bool RecordPlayerFrame::handleSnapshot()
{
    ZLOG << "进入 handleSnapshot";
    // Without a player nothing is saved or uploaded and the call reports failure.
    if (!m_player)
        return false;
    QPlayerBase *engine = m_player->m_curPlayer;
    const QPixmap picture = engine ? engine->snapshot() : QPixmap();

    const QString folder = QDir(ServerContext::programDir()).filePath(QStringLiteral("Snapshot"));
    // mkpath creates any missing parent folders; every snapshot goes to the same file name, so
    // each one replaces the last.
    QDir().mkpath(folder);
    const QString filePath = QDir(folder).filePath(QStringLiteral("snapshot.png"));
    ZLOG << filePath;
    const bool saved = picture.save(filePath, "PNG");

    m_screenshot.oper = QStringLiteral("screenshot");
    m_screenshot.succeed = saved;
    // The screenshot time is in whole seconds, like the heartbeat's video_second.
    m_screenshot.time = engine ? engine->position() / 1000 : 0;

    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    QScreenshotData upload;
    // lesson_id is held as a string here; toInt yields 0 when it is not a number.
    upload.lesson_id = lesson->lesson_id.toInt();
    upload.locPath = filePath;
    upload.student_course_id = lesson->student_course_id;
    upload.student_lesson_token = lesson->student_lesson_token;
    // The request client uploads the file named here once the storage
    // credentials come back.
    m_requestClient->m_jsonParam = upload.ToJson();

    const QString url = m_context->confValue(QStringLiteral("OssSecret"));
    ZLOG << "上传图片URL：" << url;
    startRequestWorker();
    // The upload is requested whatever the save returned.
    emit m_requestClient->http()->SigGet(m_context->token(), url, QUrlQuery(), OssSecret);
    ZLOG << "handleSnapshot完成 --- result:" << saved;
    return saved;
}

void RecordPlayerFrame::handleScreenshot(QByteArray byNetRes, int, int)
{
    // The note button is enabled again whether or not the upload worked.
    ui->NoteBtn->setEnabled(true);
    QScreenshotData reply;
    reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    ZLOG << "截图上传结果：" << byNetRes;

    QJsonObject message;
    // Only status 200 counts as uploaded. On failure a fresh entity carrying only oper is sent, so
    // no file url from an earlier upload reaches the page.
    const bool uploaded = reply.status_code == 200;
    if (uploaded) {
        m_screenshot.file_url = reply.file_url;
        message = m_screenshot.ToResultJson();
    } else {
        QScreenshotData failed;
        failed.oper = QStringLiteral("screenshot");
        message = failed.ToResultJson();
    }

    // With no web view the result is dropped, but the note button is already enabled again.
    if (!m_lessonView) {
        ZLOG << "lessonView is nullptr.";
        return;
    }
    if (uploaded)
        ZLOG << "截图上传完成，通知Web.";
    m_lessonView->sendJsonToWeb(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RecordPlayerFrame::handleRecEventData(QByteArray byNetRes, int, int)
{
    QRecordAnswerData answer;
    if (!byNetRes.isEmpty())
        answer.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    ZLOG << "checkQuestionEvent :" << byNetRes;
    if (answer.status_code != 200)
        return;
    // The lesson stops while the pupil answers.
    emit ui->playAndPauseBtn->clicked(false);
    ui->playAndPauseBtn->setChecked(true);
    emit signalShowQuestion(QJsonValue(answer.ToJson()));
}

bool RecordPlayerFrame::handleAnswerSheet(QJsonValue value)
{
    // An array is kept as an array; any other value goes through toObject, so a non-object becomes
    // an empty object.
    const QJsonDocument sheet =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    ZLOG << ":" << sheet.toJson(QJsonDocument::Compact);
    // The question dialog is modal; it is deleted as soon as exec returns, and the call always
    // reports true.
    auto *question = new QuestionFrame;
    question->sendQuestionMsg(QString::fromUtf8(sheet.toJson(QJsonDocument::Indented)));
    question->exec();
    delete question;
    return true;
}

} // namespace zorv
