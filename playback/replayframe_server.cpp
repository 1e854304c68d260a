// The replay frame and the school server while the pupil watches: the viewing
// heartbeat with its 401, the note snapshot and its upload, closing the forum
// view and leaving the replay.
#include "playback/replayframebase.h"

#include "cefview/qcefwebview.h"
#include "context/qthemepath.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "playback/tagloader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPixmap>

namespace zorv {

// Copies the timings. The interval reaches the heartbeat timer here only if initView has already
// created it; otherwise initViewData applies it when it connects the timer.
void ReplayFrameBase::setTimings(const Timings &timings)
{
    m_timings = timings;
    if (m_pHeartbeatTimer)
        m_pHeartbeatTimer->setInterval(m_timings.heartbeatMs);
}

// Starts the periodic timer and then beats once at once, so the first heartbeat does not wait a
// whole interval. This needs the timer that initView creates, because the pointer is used
// unchecked.
void ReplayFrameBase::startHeartbeat()
{
    m_pHeartbeatTimer->start();
    handleHeartbeat();
}

// Sends one viewing heartbeat, unless ReplayLogic::heartbeatDue refuses it for the last status and
// the pause state; with no engine the video counts as not paused and the position is sent as 0.
// The body carries the lesson, the position, the replay type and the current epoch seconds. It
// goes out through the client's request worker, and the reply comes back as SigHeartbeat to
// handlePostHeartbeat.
void ReplayFrameBase::handleHeartbeat()
{
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!ReplayLogic::heartbeatDue(m_iLastStatus, engine && engine->isPaused())) {
        ZLOG << "do not send heart beat;";
        return;
    }
    const QJsonObject body = ReplayLogic::heartbeatBody(*m_pContext->m_lessonInfo, engine ? engine->position() : 0,
                                                        m_iReplayType, QDateTime::currentSecsSinceEpoch());
    const QString url = m_pContext->confValue(QStringLiteral("Heartbeat"));
    m_pNetClient->http()->startThread();
    emit m_pNetClient->http()->SigPost(m_pContext->token(), url, body, NetType::Heartbeat);
    ZLOG << " url:" << url << " -- object:" << body;
}

// Only a 401 status acts, and only the first one, because m_bHeartbeatStop latches. Any other
// status, and the network error code, are only logged.
void ReplayFrameBase::handlePostHeartbeat(QByteArray byNetRes, int iErr, int iIdx)
{
    const QJsonObject reply = QJsonDocument::fromJson(byNetRes).object();
    QBaseEntity head;
    head.AnalyzeResponseHead(reply);
    ZLOG << "进入心跳槽：" << reply << iErr << iIdx;
    if (head.status_code != 401 || m_bHeartbeatStop)
        return;
    // The player is stopped only while m_iAlive still holds kAliveMark, which construct sets and
    // the destructor clears. handleGoBack then leaves the replay.
    m_bHeartbeatStop = true;
    if (m_iAlive == kAliveMark && m_pPlayer)
        m_pPlayer->stop();
    handleGoBack();
}

// Saves the current picture as Snapshot/snapshot.png under the program folder, fills the note
// record and asks the server for the upload secret. It returns whether the file was saved,
// whatever becomes of the request. Without a player it returns false and does nothing; without an
// engine an empty pixmap is saved.
bool ReplayFrameBase::handleSnapshot()
{
    ZLOG << "进入 handleSnapshot!";
    if (!m_pPlayer) {
        ZLOG << "handleSnapshot 完成!";
        return false;
    }
    QPlayerBase *engine = m_pPlayer->m_curPlayer;
    QPixmap picture = engine ? engine->snapshot() : QPixmap();
    const QDir folder(QDir(ServerContext::programDir()).filePath(QStringLiteral("Snapshot")));
    QDir().mkpath(folder.path());
    const QString file = folder.filePath(QStringLiteral("snapshot.png"));
    // Removing the old file first means that a failed save leaves no earlier picture at this path.
    QFile::remove(file);
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const int width = ReplayLogic::snapshotWidth(picture.width(), lesson->teach_mode, m_iReplayType);
    // snapshotWidth may narrow the picture for the teach mode and replay type; the copy keeps the
    // left columns at full height.
    if (width != picture.width())
        picture = picture.copy(0, 0, width, picture.height());
    const bool saved = picture.save(file);

    m_screenshot.oper = QStringLiteral("screenshot");
    m_screenshot.succeed = saved;
    m_screenshot.time = ReplayLogic::snapshotTime(m_timeline.lastPlayTimeSent());
    m_screenshot.lesson_id = lesson->lesson_id.toInt();
    m_screenshot.locPath = file;
    m_screenshot.QBaseEntity::student_course_id = lesson->student_course_id;
    m_screenshot.student_lesson_token = lesson->student_lesson_token;
    const QJsonObject upload = m_screenshot.ToJson();

    const QString url = m_pContext->confValue(QStringLiteral("OssSecret"));
    m_pNetClient->http()->startThread();
    emit m_pNetClient->http()->SigGet(m_pContext->token(), url, QUrlQuery(), NetType::OssSecret);
    // The reply comes back queued on this thread: the client finds the file
    // to upload here by then.
    m_pNetClient->m_jsonParam = upload;
    ZLOG << "handleSnapshot 完成!";
    return saved;
}

// Chooses among four icons: the primary form uses the "Pri" pair, and the enabled flag picks the
// note or note-disable image. The icon is drawn square at the variant's side-button size.
void ReplayFrameBase::setNoteIcon(bool enabled)
{
    QString name;
    if (m_variant.primary)
        name = enabled ? QStringLiteral("NotePri") : QStringLiteral("note-disablePri");
    else
        name = enabled ? QStringLiteral("note") : QStringLiteral("note-disable");
    m_btnNote.setIcon(QIcon(QThemePath::instance()->resourcePath(name, QStringLiteral("png"))));
    m_btnNote.setIconSize(QSize(m_variant.sideButton, m_variant.sideButton));
}

// Receives the upload result, which the OSS uploader's SigPutFileOver forwards as SigScreenshot.
// The note icon is enabled again whatever the outcome. On status 200 the file address is kept and
// the full result goes to the web page; on any other status the page gets a result with succeed
// false and time 0. Without a forum view nothing is sent.
void ReplayFrameBase::handleScreenshot(QByteArray byNetRes, int iErr, int iIdex)
{
    ZLOG << "截图上传结果：" << byNetRes << iErr << iIdex;
    setNoteIcon(true);
    QScreenshotData reply;
    reply.AnalyzeJosnToEntity(QJsonDocument::fromJson(byNetRes).object());
    if (reply.status_code == 200) {
        m_screenshot.file_url = reply.file_url;
        ZLOG << "截图上传完成，通知Web.";
        if (m_pForumView)
            m_pForumView->sendJsonToWeb(
                QString::fromUtf8(QJsonDocument(m_screenshot.ToResultJson()).toJson(QJsonDocument::Compact)));
        return;
    }
    if (m_pForumView) {
        QScreenshotData failed;
        failed.oper = QStringLiteral("screenshot");
        failed.succeed = false;
        failed.time = 0;
        m_pForumView->sendJsonToWeb(
            QString::fromUtf8(QJsonDocument(failed.ToResultJson()).toJson(QJsonDocument::Compact)));
    }
}

// The forum view is closed, queued for deletion and its pointer cleared, so later calls and the
// note handlers skip it. Then the parent window, if there is one, is closed.
void ReplayFrameBase::handleClose()
{
    if (m_pForumView) {
        m_pForumView->close();
        m_pForumView->deleteLater();
        m_pForumView = nullptr;
    }
    if (QWidget *parent = parentWidget())
        parent->close();
}

void ReplayFrameBase::handleGoBack()
{
    ZLOG << "进入 handleGoBack！";
    // Leaving happens once. A 401, the lesson view's go-home and the exit
    // button may all arrive, also while the review below runs its own event
    // loop; no lock is held across that loop.
    if (m_bLeaving)
        return;
    m_bLeaving = true;
    // The tag worker ends by its own wait, never killed (that would leave
    // locks taken); what it asked for no longer reaches the frame.
    disconnect(m_pNetClient, &QHttpClient::SigImportantTagsEvent, this, nullptr);
    disconnect(m_pNetClient, &QHttpClient::SigImportantImageEvent, this, nullptr);
    stopTagLoader();
    // The play record is saved before the player is stopped below.
    savePlayRecord();
    ZLOG << "进入 handleGoBack！----------------------------------------------1";

    // Both handlers are disconnected before the stop, so the status and buffer signals that the
    // stop raises are not handled by a frame that is leaving.
    if (m_pPlayer) {
        disconnect(m_pPlayer, &Player::playerstatuschange, this, &ReplayFrameBase::handlemediaStatusChanged);
        disconnect(m_pPlayer, &Player::buffing, this, &ReplayFrameBase::handlebufferProgressChanged);
        m_pPlayer->stop();
    }
    m_pHeartbeatTimer->stop();
    m_publicPlayer.handleStopTimer();

    // The review is considered only when the server offered it, it was not shown yet and no other
    // modal step is running.
    if (!m_bReviewShown && m_bReviewOffered && !m_bModalBusy) {
        int percent = 0;
        // The lecture video's duration is in seconds as text, so "1800" becomes 1800000 ms to
        // compare with the last posted position. For replay type 0, the current position against
        // the engine's duration replaces that figure.
        if (const QPlayInfo *lecture = getTeacherVideoByType(ReplayLogic::teacherVideoKey(0), false)) {
            const double seconds = lecture->duration.toDouble();
            const qint64 watched = getLastPost(MajorFirst, &m_lastPlayInfo);
            percent = ReplayLogic::watchedPercent(watched, static_cast<qint64>(seconds * 1000));
        }
        if (m_iReplayType == 0) {
            QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
            percent = ReplayLogic::watchedPercent(m_iCurPos, engine ? engine->duration() : 0);
        }
        // When showReview returns false, the frame was deleted during the review's event loop, so
        // the method returns without touching any member.
        if (percent > ReplayLogic::kReviewPercent && !showReview())
            return;
    }

    hide();
    handleClose();
    m_pContext->goBackHome();
    ZLOG << "handleGoBack 完成！";
}

// While a note is open (m_bNotesOn false), a click only keeps the icon grey. Otherwise notes stay
// off until handleNoteOver. The page is sent "to-notes" with the position rounded to the nearest
// second: 1499 ms gives 1 and 1500 ms gives 2. Then a snapshot is taken.
void ReplayFrameBase::handleNoteBtnClick()
{
    if (!m_bNotesOn) {
        setNoteIcon(false);
        return;
    }
    m_bNotesOn = false;
    setNoteIcon(false);
    if (m_pForumView) {
        QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
        const qint64 position = engine ? engine->position() : 0;
        m_pForumView->sendJsonToWeb(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("to-notes")},
                                      {QStringLiteral("time"), qint64((position + 500) / 1000)}})
                .toJson(QJsonDocument::Compact)));
    }
    handleSnapshot();
}

// The web page's note-over signal allows the next note and enables the icon again.
void ReplayFrameBase::handleNoteOver(QString)
{
    m_bNotesOn = true;
    setNoteIcon(true);
}

} // namespace zorv
