// The live-lesson frame's heartbeat, report polling and learning report.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "entity/qreportstatus.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "live/livequiz.h"
#include "ui_liveenddialog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

namespace zorv {

namespace {

constexpr int kUnauthorized = 401;
constexpr int kSucceeded = 200;

} // namespace

// Sends a heartbeat only when heartbeatDue allows it for the player status and pause state. The
// body carries the lesson's ids and the current time. It is posted with the Heartbeat tag, and the
// reply is told apart by that tag.
void LivePlayerFrame::handleHeartbeat()
{
    // With no player or no current engine, the pause flag passed to heartbeatDue reads false.
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!heartbeatDue(m_iPlayerStatus, engine && engine->isPaused())) {
        ZLOG << "do not send heart beat;";
        return;
    }
    ZLOG << " 进入 handleHeartbeat。";
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    // Seconds since the epoch, cut to int; batch_id and video_second both get this same value.
    const int now = static_cast<int>(QDateTime::currentSecsSinceEpoch());
    QHeartbeat heartbeat;
    heartbeat.lesson_id = lesson->lesson_id;
    heartbeat.student_lesson_token = lesson->student_lesson_token;
    heartbeat.student_course_id = lesson->student_course_id;
    heartbeat.batch_id = now;
    heartbeat.video_second = now;
    heartbeat.teaching_stage_type = QString();
    const QJsonObject body = heartbeat.ToJson();

    const QString url = m_pContext->confValue(QStringLiteral("Heartbeat"));
    startRequestWorker();
    emit m_pClient->http()->SigPost(m_pContext->token(), url, body, Heartbeat);
    // The body goes through the log's redaction: the lesson token is masked.
    ZLOG << " url:" << url << " -- object:" << body;
    ZLOG << " handleHeartbeat 完成";
}

// A 200 reply does nothing and a 401 leaves the lesson; any other reply is only logged with its
// raw bytes.
void LivePlayerFrame::handlePostHeartbeat(QByteArray byNetRes, int, int)
{
    QBaseEntity head;
    head.AnalyzeResponseHead(jsonObjectFromBytes(byNetRes));
    if (head.status_code == kSucceeded)
        return;
    if (head.status_code == kUnauthorized) {
        // Heartbeats already under way may all come back 401: the lesson is
        // left once.
        if (m_bLeaving)
            return;
        // The flag is set before stopping and leaving, so any later 401 reply returns at the check
        // above.
        m_bLeaving = true;
        m_pHeartbeatTimer->stop();
        if (m_pPlayer)
            m_pPlayer->stop();
        handleGoBack();
        return;
    }
    ZLOG << " 心跳出问题了:" << byNetRes;
}

// The two flags keep at most one status request in flight and stop all requests once the report is
// known. handleReportStatus clears the pending flag when the report is not ready yet, so a later
// call asks again.
void LivePlayerFrame::handleReport()
{
    showVideoLoading(false);
    if (m_endDialog.m_bReportReady || m_bReportPending)
        return;
    m_bReportPending = true;
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    QReportStatus request;
    // A lesson id that is no number is sent as "0".
    request.QBaseEntity::lesson_id = lesson->lesson_id.toInt(nullptr, 10);
    request.student_course_id = lesson->student_course_id;
    const QString url = m_pContext->confValue(QStringLiteral("ReportStatus"));
    startRequestWorker();
    emit m_pClient->http()->SigPost(m_pContext->token(), url, request.ToJson(), ReportStatus);
}

// Ready only when the code is 200, data is present and status is the text "1". The pending flag
// then stays set, and the ready flag blocks handleReport from then on.
void LivePlayerFrame::handleReportStatus(QByteArray byNetRes, int iErr, int iIdx)
{
    QReportStatus reply;
    reply.AnalyzeJosnToEntity(byNetRes);
    ZLOG << "学习报告状态结果：" << byNetRes << " -- " << reply.message << " -- " << iErr << " -- " << iIdx;
    if (reply.status_code == kSucceeded && reply.has_data && reply.status == QLatin1String("1")) {
        // The report exists: fetched once; no further status requests.
        m_endDialog.m_bReportReady = true;
        const QString url = m_pContext->confValue(QStringLiteral("Report"));
        startRequestWorker();
        emit m_pClient->http()->SigGet(m_pContext->token(), url, m_pContext->m_lessonInfo->ToLessonQuery(),
                                       LessonReport);
        return;
    }
    m_bReportPending = false;
}

// A successful report reply swaps the end dialog's buttons to the look button.
void LivePlayerFrame::handleLessonReport(QByteArray byNetRes, int, int)
{
    QBaseEntity head;
    head.AnalyzeResponseHead(jsonObjectFromBytes(byNetRes));
    if (head.status_code != kSucceeded)
        return;
    m_endDialog.ui->btnLookat->show();
    m_endDialog.ui->btnNoLook->hide();
    // Dropping earlier handlers first means repeated replies leave one handler, so one click opens
    // one report window.
    disconnect(&m_endDialog, &LiveEndDialog::SinLookReport, this, nullptr);
    connect(&m_endDialog, &LiveEndDialog::SinLookReport, this, [this]() {
        showLearningReport();
        m_pReportTimer->stop();
    });
}

void LivePlayerFrame::showLearningReport()
{
    // Any earlier report window is destroyed first, so at most one exists. Closing it brings back
    // the end dialog.
    deleteReportWindow();
    m_pReportWnd = new LiveQuiz;
    connect(m_pReportWnd, &QDialog::finished, this, &LivePlayerFrame::showEndDialog);
    m_pReportWnd->setWindowTitle(tr("学习报告"));
    m_pReportWnd->loadReport(m_pContext->m_lessonInfo->lesson_id);
    m_pReportWnd->show();
}

void LivePlayerFrame::deleteReportWindow()
{
    if (!m_pReportWnd)
        return;
    // Disconnecting before delete keeps anything the dying window emits from reaching this frame.
    disconnect(m_pReportWnd, nullptr, this, nullptr);
    delete m_pReportWnd;
    m_pReportWnd = nullptr;
}

} // namespace zorv
