// The live-lesson frame's snapshots and notes, the chat-picture list, the
// review check's reply and the latest-question fetch.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "cefview/qcefwebview.h"
#include "classroom/review.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qchatimglist.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "entity/qplaylivegeteventdata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace zorv {

namespace {

constexpr int kSucceeded = 200;
// The part of the picture that is video in the layouts with the teacher's
// picture on the right: the snapshot leaves the rest out.
constexpr double kVideoShareOfSnapshot = 0.81;
constexpr int kToastTickMs = 1000;
constexpr int kToastPaddingPx = 104;
constexpr int kToastFontPt = 18;

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

bool LivePlayerFrame::handleSnapshot()
{
    ZLOG << "进入 handleSnapshot";
    if (!m_pPlayer) {
        ZLOG << "handleSnapshot  完成 --- result:" << false;
        return false;
    }
    QPlayerBase *engine = m_pPlayer->m_curPlayer;
    QPixmap picture = engine ? engine->snapshot() : QPixmap();

    const QDir folder(QDir(ServerContext::programDir()).filePath(QStringLiteral("Snapshot")));
    QDir().mkpath(folder.path());
    const QString path = folder.filePath(QStringLiteral("snapshot.png"));
    QFile::remove(path);
    qDebug() << path;

    // Only the standing-teacher layout shows the video across the whole
    // picture.
    if (!(m_iTeachMode == 1 && m_iTeacherType == 1))
        picture = picture.copy(0, 0, static_cast<int>(picture.width() * kVideoShareOfSnapshot), picture.height());
    const bool result = picture.save(path);

    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    m_screenshot.oper = QStringLiteral("screenshot");
    m_screenshot.succeed = result;
    m_screenshot.time = 0;
    m_screenshot.locPath = path;
    m_screenshot.lesson_id = lesson->lesson_id.toInt();
    m_screenshot.QBaseEntity::student_course_id = lesson->student_course_id;
    m_screenshot.student_lesson_token = lesson->student_lesson_token;
    const QJsonObject upload = m_screenshot.ToJson();

    // The upload is asked for also when saving failed: the uploader then
    // reports the failure, which the page gets like any other.
    const QString url = m_pContext->confValue(QStringLiteral("OssSecret"));
    ZLOG << "上传图片URL：" << url;
    startRequestWorker();
    emit m_pClient->http()->SigGet(m_pContext->token(), url, QUrlQuery(), OssSecret);
    // The credentials come back queued on this thread: the client finds the
    // file to upload here by then.
    m_pClient->m_jsonParam = upload;
    ZLOG << "handleSnapshot  完成 --- result:" << result;
    return result;
}

void LivePlayerFrame::handleScreenshot(QByteArray byNetRes, int, int)
{
    QPublicPlayer::setThemeButtonIcon(ui->notesBtn, QStringLiteral("note"));
    QScreenshotData reply;
    reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));

    QJsonObject message;
    if (reply.status_code == kSucceeded) {
        m_screenshot.file_url = reply.file_url;
        ZLOG << "截图成功，通知Web：" << reply.file_url;
        message = m_screenshot.ToResultJson();
    } else {
        ZLOG << "截图上传失败：" << byNetRes;
        QScreenshotData failed;
        failed.oper = QStringLiteral("screenshot");
        failed.succeed = false;
        failed.time = 0;
        message = failed.ToResultJson();
    }
    if (m_pForumView)
        m_pForumView->sendJsonToWeb(compactJson(message));
}

void LivePlayerFrame::handleNotes()
{
    // One note at a time: the page's "NoteOver" opens the button again.
    if (!m_bNotesEnabled)
        return;
    m_bNotesEnabled = false;
    QPublicPlayer::setThemeButtonIcon(ui->notesBtn, QStringLiteral("note-disable"));
    if (m_pForumView)
        m_pForumView->sendJsonToWeb(compactJson(QJsonObject{{QStringLiteral("oper"), QStringLiteral("to-notes")}}));
    handleSnapshot();
}

void LivePlayerFrame::SltChatImg(QByteArray byNetRes, int isErr, int)
{
    if (isErr != 0)
        return;
    ZLOG << byNetRes;
    QChatImgList list;
    list.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));

    QVector<PictureItem *> pictures;
    if (list.status_code == kSucceeded) {
        for (const QChatImgRes &record : list.getImgList()) {
            if (record.message_type != QLatin1String("2"))
                continue;
            auto *item = new PictureItem;
            item->url = record.message;
            pictures.prepend(item);
        }
    } else {
        ZLOG << "聊天图片列表获取失败：" << list.message;
    }

    // The viewer shares the records: it lets go of the old ones before they
    // are freed. Downloads still under way find another address at their
    // position, or none, and are dropped.
    const QVector<PictureItem *> old = m_vecChatImgs;
    m_vecChatImgs = pictures;
    m_picViewer.setPixmapList(m_vecChatImgs);
    for (PictureItem *item : old) {
        delete item->picture;
        delete item;
    }
}

void LivePlayerFrame::handleCheckReview(QByteArray byNetRes, int, int)
{
    QCommentShow reply;
    reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    ZLOG << "检查是否需要显示课程评价 -- 请求结果:" << byNetRes;
    if (reply.status_code != kSucceeded) {
        // The lesson end waits for a good answer: no end dialog, no report
        // polling.
        ZLOG << "检查是否需要显示课程评价 -- 错误信息:" << reply.message;
        return;
    }
    m_bCommentOffered = reply.is_show == QLatin1String("1");
    // The check at start only records the offer.
    if (m_bLiveOngoing)
        return;

    if (m_bCommentOffered) {
        m_bCommentShown = true;
        QPointer<LivePlayerFrame> self(this);
        {
            Review review;
            m_pReview = &review;
            review.exec();
        }
        // The review ran its own event loop: the lesson may have been left
        // and this frame deleted meanwhile.
        if (!self) {
            ZLOG << "课程评价期间直播页面已删除";
            return;
        }
        m_pReview = nullptr;
    }
    showEndDialog();
    m_pReportTimer->start();
}

bool LivePlayerFrame::IsCommentCheck()
{
    if (!m_bCommentOffered || m_bCommentShown)
        return false;
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    if (lesson->has_assistant_teacher == QLatin1String("2"))
        return true;
    if (lesson->has_assistant_teacher != QLatin1String("1"))
        return false;
    // With a tutor, the review waits for the tutor's part of the lesson.
    const QLiveData *live = lesson->live_data;
    if (!live)
        return false;
    const bool tutorStage = live->teaching_stage == QLatin1String("2") || m_bNoticeReceived;
    return tutorStage && live->teacher_type == 2;
}

void LivePlayerFrame::handleLivePlayGetEvent()
{
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const QUrlQuery query = lesson->ToLessonQuery();
    const QString url = m_pContext->confValue(QStringLiteral("getQuestionData"));
    ZLOG << "获取最近一次题目：" << lesson->lesson_id << " -- " << lesson->student_course_id << " -- " << url;
    startRequestWorker();
    emit m_pClient->http()->SigGet(m_pContext->token(), url, query, GetLivePlayQuestionData);
}

void LivePlayerFrame::handleGetLivePlayQuestionData(QByteArray byNetRes, int isErr, int iIdx)
{
    ZLOG << "获取观看直播新增获取题目功能:" << byNetRes << " -- " << isErr << " -- " << iIdx;
    ZLOG << QString::fromUtf8(byNetRes);
    QPlayLiveGetEventData reply;
    if (!byNetRes.isEmpty())
        reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    if (!m_pToast)
        m_pToast = new NoteDialog;

    if (reply.status_code != kSucceeded) {
        showFrameToast(reply.message);
        return;
    }
    if (reply.type == QLatin1String("classroom_exercise")) {
        emit SigGetquestionEvent(reply.content, reply.is_answered);
    } else if (reply.type == QLatin1String("h5")) {
        if (reply.is_answered)
            showFrameToast(QStringLiteral("最近一次已作答"));
        else
            emit SigGetH5Event(reply.content);
    }
}

void LivePlayerFrame::showFrameToast(const QString &text)
{
    if (!m_pToast)
        m_pToast = new NoteDialog;
    NoteDialog *toast = m_pToast;
    toast->setText(text);
    const QFontMetrics metrics(QFont(QStringLiteral("微软雅黑"), kToastFontPt));
    toast->resize(metrics.boundingRect(text).width() + kToastPaddingPx, toast->height());
    toast->moveToParentCenter(this);
    toast->show();
    toast->restartCountdown(kToastTickMs);
}

} // namespace zorv
