// The recorded-lesson frame's progress: position ticks, seeking, the player
// status, lesson loading and the choice of the stream and its quality.
#include "lesson/recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "cefview/qcefwebview.h"
#include "common/qmsgdlg.h"
#include "core/logging.h"
#include "core/redaction.h"
#include "entity/qlessoninfoent.h"
#include "entity/qloginresult.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "playback/creplaythread.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

namespace zorv {

namespace {
// A slow buffer is reported to the pages at most this often.
constexpr qint64 kSlowBufferNoticeMs = 9999;
// Past this share of the media the evaluation check is asked again.
constexpr int kReviewCheckPercent = 85;
// The finish report goes out inside the last stretch of the media, the end
// panel inside its last second.
constexpr qint64 kFinishReportMs = 15000;
// With this little or less left, play counts as over.
constexpr qint64 kLastSecondMs = 1000;
// A media that stops this close to its end opens again this far back.
constexpr qint64 kReopenRewindMs = 30000;
// Reply status for which handlePlayNextRes shows no message.
constexpr int kUnauthorized = 401;
// lesson_video_status of a live lesson not yet started, and of one ended but
// not yet turned into a replay.
constexpr int kLiveNotStarted = 3;
constexpr int kLiveNotReplayed = 7;
// Passed with "1" in the replay thread's first time-line request.
const QString kMajorFirst = QStringLiteral("major_first");
// Written to the log in place of tokens.
const QString kMasked = QStringLiteral("***");
} // namespace

// Ticks are dropped when they are repeated, negative, or come without an engine or a known
// duration, or while the status is neither Playing nor BufferedMedia.
void RecordPlayerFrame::handlePosition(qlonglong value)
{
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    if (!m_player || m_player->m_ignorePosition || value == m_iCurPos || value < 0 || !engine
        || engine->duration() <= 0 || (m_playerStatus != PS_Playing && m_playerStatus != PS_BufferedMedia))
        return;

    // After a re-open, ticks up to the target are the media's first pictures.
    if (value > m_seekTarget) {
        // While seeking, ticks at or below the target are dropped; for a target of 63000 ms, ticks
        // up to 63000 are ignored. The first tick past it ends the seek once handleOpened has run.
        if (m_seeking && m_opened)
            m_seeking = false;
    } else if (m_seeking) {
        return;
    }

    ui->timeLabel->setText(Player::formatTime(value, false));
    ui->seekControl->setValue(static_cast<int>(value));
    // Clamped to the duration read in handleOpened.
    m_iCurPos = qMin<qint64>(value, m_duration);
    const qint64 duration = engine->duration();
    ZLOG << "handlePosition =========== Pos:" << value << " --- CurPos:" << m_iCurPos
         << "   ---   duration:" << duration << " --- m_bOver: " << m_bOver;

    // Markers fire only at normal speed: at a higher one they would pile up.
    if (qFuzzyCompare(m_context->m_playSpeed, 1.0))
        fireTimeLineEvents(m_iCurPos);

    // For example, 51000 of 60000 ms gives 85 and asks the evaluation check once.
    // m_needCheckReview stays off until handleNextLess or handlePlayAgain sets it again.
    const int watchedPercent = static_cast<int>(static_cast<float>(m_iCurPos) / static_cast<float>(duration) * 100);
    if (watchedPercent >= kReviewCheckPercent && m_needCheckReview) {
        m_showReview = false;
        m_reviewCheckAtStart = false;
        m_reviewShown = false;
        CheckIsShowComment();
        m_needCheckReview = false;
    }

    // With a 60000 ms media, the report goes out at the first tick from 45000 ms on.
    // handleNextLessInfo clears the flag on a failed reply, so the next tick sends it again.
    if (qAbs(m_iCurPos - m_duration) <= kFinishReportMs && !m_finishReported) {
        m_finishReported = true;
        postFinishReport();
    }

    // The end handling runs once per run: PlayOver is skipped while m_bOver is set.
    if (qAbs(m_iCurPos - m_duration) <= kLastSecondMs && !m_bOver)
        PlayOver();
}

// Builds the finish report from the context's current lesson and posts it to the "FinishWatch"
// address with the NextLession tag.
void RecordPlayerFrame::postFinishReport()
{
    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    QFinishWatch report;
    report.QBaseEntity::lesson_id = lesson->lesson_id.toInt();
    report.QBaseEntity::student_lesson_token = lesson->student_lesson_token;
    report.student_course_id = lesson->student_course_id;
    const QString url = m_context->confValue(QStringLiteral("FinishWatch"));
    // The lesson token stays out of the log; the line keeps its shape.
    ZLOG << "请求是否有下一课次信息----------------url:" << url << " --- getLessonId:" << lesson->lesson_id
         << " --- getStudentLessonToken:" << kMasked << "  ---  student_course_id:" << lesson->student_course_id;
    startRequestWorker();
    emit m_requestClient->http()->SigPost(m_context->token(), url, report.ToJson(), NextLession);
}

// Jumps to the slider's position. At 0 no seek is made: the player's seek targets are cleared and
// selectInitialRate runs instead.
void RecordPlayerFrame::handleSeekReleased()
{
    resetPlayBackFired();
    m_iCurPos = ui->seekControl->value();
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    if (m_iCurPos > 0) {
        if (engine) {
            // The engine may move the target back to a key frame.
            m_player->m_targetReached = engine->seek(m_iCurPos, m_player->m_targetReached);
            m_player->m_seekTarget = m_iCurPos;
        }
    } else if (m_player) {
        m_player->m_targetReached = 0;
        m_player->m_seekTarget = 0;
        selectInitialRate();
    }
    if (m_player)
        m_player->m_ignorePosition = false;
    // Position ticks are accepted again after the jump.
    m_jumped = true;
    ui->timeLabel->setText(Player::formatTime(m_iCurPos, false));
    ui->seekControl->setValue(static_cast<int>(m_iCurPos));
}

void RecordPlayerFrame::SeekPosPlay(qint64 pos)
{
    seekPosPlayUrl(pos, QString());
}

// Three cases. A playing engine with no new URL just moves. The same URL still opening gets a
// delayed position. Otherwise the media opens anew at pos, with m_seeking set so handlePosition
// drops the earlier ticks. Play passes a new URL, so a quality change always takes the last path.
void RecordPlayerFrame::seekPosPlayUrl(qint64 pos, const QString &url)
{
    ui->JumpWidget->hide();
    resetPlayBackFired();

    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    // An empty url means the engine's current media.
    const QString target = url.isEmpty() && engine ? engine->url() : url;
    if (engine && engine->isPlaying() && url.isEmpty()) {
        engine->setPosition(pos);
    } else if (engine && !m_openingUrl.isEmpty() && m_openingUrl == target && engine->url() == target) {
        // The engine is still opening this very media: a second open would
        // be refused, so the jump waits for the media to play instead.
        m_seeking = true;
        m_seekTarget = pos;
        engine->setPosition(pos);
    } else {
        m_seeking = true;
        m_opened = false;
        m_seekTarget = pos;
        if (engine) {
            qint64 start = pos;
            engine->play(target, start);
            m_openingUrl = target;
        }
    }

    // The play record's volume is applied after every jump, whichever path was taken.
    if (engine)
        engine->volume(m_playRecord.volume);
    ui->timeLabel->setText(Player::formatTime(pos, false));
    ui->seekControl->setValue(static_cast<int>(pos));
    if (m_player)
        m_player->m_ignorePosition = false;
}

void RecordPlayerFrame::handleSeekPosPlay()
{
    SeekPosPlay(m_playRecord.position);
}

void RecordPlayerFrame::handleHideSkip()
{
    ui->JumpWidget->hide();
}

// Statuses are ignored after the pupil is kicked out or while going back. m_statusMutex guards
// m_playerStatus, which handlebufferProgressChanged also reads.
void RecordPlayerFrame::handlemediaStatusChanged(zorvPlayerStatus status)
{
    if (m_kickedOut || m_goingBack)
        return;
    QMutexLocker lock(&m_statusMutex);
    m_playerStatus = status;
    const qint64 remaining = m_duration - m_iCurPos;
    ZLOG << "== " << status << "    -----m_duration:" << m_duration << " ------ m_iCurPos:" << m_iCurPos
         << "--------   Res:" << remaining;
    // For example, with 600000 ms of media, a stop at 580000 leaves 20000 ms, so play reopens at
    // 550000. A stop at 100000 reopens at 100000.
    if (remaining > kLastSecondMs && (status == PS_Stopped || status == PS_EndOfMedia)) {
        // The media stopped early: it opens again where it stopped, or a
        // little earlier near the end, never before the start.
        ui->videoLoading->show();
        if (remaining <= kReopenRewindMs)
            m_iCurPos = qMax<qint64>(0, m_iCurPos - kReopenRewindMs);
        // That open has ended; the re-open below is a new one.
        m_openingUrl.clear();
        SeekPosPlay(m_iCurPos);
    } else if (remaining <= kLastSecondMs && (status == PS_End || status == PS_EndOfMedia)) {
        ui->replayWidget->show();
        if (m_context->m_screenState == ScreenFull || m_context->m_screenState == ScreenMaximized)
            emit signalFullScreen();
    } else if (status == PS_Playing || status == PS_BufferedMedia) {
        ui->videoLoading->hide();
        ui->replayWidget->hide();
    } else if (status == PS_Buffering || status == PS_BufferingMedia) {
        ui->videoLoading->show();
    }

    // On each Playing, a speed the engine refused is tried again. If it is refused once more, the
    // engine falls back to 1.0 and the label follows; m_speedChanged and the nonzero result stay,
    // so later Playing statuses retry.
    if (status == PS_Playing && m_speedChanged && m_speedResult != 0) {
        QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
        m_speedResult = engine ? engine->setSpeed(m_speedFactor) : -1;
        if (m_speedResult != 0 && engine) {
            engine->setSpeed(1.0);
            ui->speedControlBtn->setText(QStringLiteral("1.0"));
        }
    }

    // The end panel and the messages run nested event loops: status and
    // buffer reports that arrive meanwhile must find the lock free.
    lock.unlock();
    if (status == PS_End) {
        PlayOver();
    } else if (status == PS_AudioDeviceError || status == PS_VideoRenderError) {
        QMsgDlg dialog;
        dialog.setMsgText(status == PS_AudioDeviceError ? QStringLiteral("声音设备打开失败,请检查。")
                                                         : QStringLiteral("视频设备打开失败,请检查。"));
        dialog.exec();
    }
}

void RecordPlayerFrame::handlebufferProgressChanged(double ibufProg)
{
    QMutexLocker lock(&m_statusMutex);
    // The loading picture shows while playing with an unfilled buffer, or while the media buffers.
    const bool loading = (ibufProg < 1 && m_playerStatus == PS_Playing) || m_playerStatus == PS_BufferingMedia;
    ui->videoLoading->setVisible(loading);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first slow buffer is reported at once, since m_lastTickMs starts at 0; after that, at
    // most once per 9999 ms.
    if (ibufProg < 1 && now - m_lastTickMs > kSlowBufferNoticeMs) {
        emit m_jsListener->signalVideoTensHold();
        m_lastTickMs = now;
    }
}

void RecordPlayerFrame::playerResume()
{
    if (m_player && m_player->m_curPlayer)
        m_player->m_curPlayer->resume();
}

// Hides the pointer along with the control bar and its popups.
void RecordPlayerFrame::SltLeave()
{
    setCursor(Qt::BlankCursor);
    handleLeave();
}

// Takes a lesson chosen on the lesson page. A wrong oper is only logged and the lesson still
// loads. Seek state and speed are reset, and the ids go into the context's lesson before the info
// request.
void RecordPlayerFrame::handleSelectLesson(QString value)
{
    ZLOG << "进入 handleSelectLesson --- " << value;
    m_playerStatus = PS_None;
    m_finishReported = false;

    QLessonOperMessage message;
    message.AnalyzeJosnToEntity(jsonObjectFromBytes(value.toUtf8()));
    if (message.oper != QLatin1String("select-lesson"))
        ZLOG << "oper is not select lesson";

    m_seeking = false;
    m_opened = false;
    m_seekTarget = 0;
    handleSpeed10();

    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    lesson->lesson_id = message.lesson_id;
    lesson->student_course_id = message.student_course_id;
    requestLessonInfo(lesson->ToLessonInfoQuery(), false);
    ZLOG << "handleSelectLesson完成";
}

void RecordPlayerFrame::requestLessonInfo(const QUrlQuery &query, bool nextLesson)
{
    // The mode decides which handler handelLessonInfo gives the reply to.
    m_playNextMode = nextLesson;
    startRequestWorker();
    emit m_requestClient->http()->SigGet(m_context->token(), m_context->confValue(QStringLiteral("LessonInfo")), query,
                                         LessonInfo);
}

void RecordPlayerFrame::clearMarkers()
{
    m_playBackList.clear();
    // The slider keeps its marks when handed an empty list; a list of one
    // unplaced mark replaces them with none.
    ui->seekControl->setPlayBackList({PlayBackStc()});
    ui->seekControl->update();
}

void RecordPlayerFrame::handelLessonInfo(QByteArray byNextLession, int isErr, int index)
{
    if (m_playNextMode)
        handlePlayNextRes(byNextLession, isErr, index);
    else
        handleNetDone(byNextLession, isErr, index);
}

// isErr is not read: any reply is parsed. The markers are cleared even if the reply then fails on
// its status or lacks data.
void RecordPlayerFrame::handleNetDone(QByteArray byNetRes, int, int)
{
    qDebug() << " handleNetDone---------------:-------------------- " << redactText(QString::fromUtf8(byNetRes));
    clearMarkers();
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    if (lesson->status_code != 200 || !lesson->has_data)
        return;

    // The old replay thread is stopped and waited for before it is deleted, so only the new thread
    // delivers time-line data.
    if (m_replayThread) {
        if (!m_replayThread->isFinished()) {
            m_replayThread->quit();
            m_replayThread->wait();
        }
        delete m_replayThread;
    }
    m_replayThread = new CRePlayThread(this);
    connect(m_replayThread, &CRePlayThread::SigTimeLineData, this, &RecordPlayerFrame::SltResThread);
    m_replayThread->addRequest(0, 0, 0, kMajorFirst, QStringLiteral("1"));
    m_replayThread->start(QThread::InheritPriority);

    handleSelectStream();
    SureRate();
    selectInitialRate();
    emit SigSetTitleText(QStringLiteral("  ") + lesson->lesson_name_custom_show + QStringLiteral("  "));
}

void RecordPlayerFrame::handlePlayNextRes(QByteArray byNextLession, int isErr, int)
{
    ZLOG << " *********************************下一课次的请求结果************************************ " << isErr
         << byNextLession;
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(jsonObjectFromBytes(byNextLession));
    ZLOG << lesson->status_code << "---status_code----------------------------------";

    if (lesson->status_code == 200) {
        const QJsonValue data = jsonObjectFromBytes(byNextLession).value(QStringLiteral("data"));
        if (!data.isObject()) {
            ZLOG << " jinfo.value(\"data\").isObject() 错误。   ---- " << static_cast<int>(data.type());
            return;
        }
        // These live states only show a message; the lesson still loads.
        if (lesson->lesson_video_status == kLiveNotStarted || lesson->lesson_video_status == kLiveNotReplayed) {
            QMsgDlg dialog;
            dialog.setMsgText(lesson->lesson_video_status == kLiveNotStarted
                                  ? QStringLiteral("直播还未开始,不能进入直播间.")
                                  : QStringLiteral("直播结束,但还未转重播."));
            dialog.exec();
        }
        handleSelectStream();
        // The rate comes from the context, which Play sets to source, and SureRate then makes sure
        // the lesson offers it.
        m_playRecord.rateIndex = m_context->getRate();
        SureRate();
        m_hasNextLesson = false;
        selectInitialRate();
        ZLOG << "-------------课次标题---------------" << lesson->lesson_name_custom_show;
        emit SigSetTitleText(QStringLiteral("  ") + lesson->lesson_name_custom_show + QStringLiteral("  "));
        const QString url = m_context->confValue(QStringLiteral("RemoteHost"))
                            + m_context->confValue(QStringLiteral("LessonList")) + lesson->lesson_id;
        if (m_lessonView && !url.isEmpty())
            m_lessonView->LoadUrl(url);
        return;
    }
    // A 401 reply shows no message.
    if (lesson->status_code == kUnauthorized)
        return;

    ZLOG << "获取课程信息失败" << byNextLession;
    QMsgDlg dialog;
    // The reply's own message is used when present.
    dialog.setMsgText(lesson->message.isEmpty() ? QStringLiteral("获取课程信息失败") : lesson->message);
    dialog.exec();
}

void RecordPlayerFrame::handleSelectStream()
{
    const QVideoData videoData = m_context->m_lessonInfo->getVideoData();
    if (videoData.video_count <= 0) {
        ZLOG << "没有播放数据";
        QMsgDlg dialog;
        dialog.setMsgText(QStringLiteral("网络异常，没有播放数据"));
        dialog.exec();
        return;
    }
    // Only the first video with a non-empty id is used.
    for (const auto &info : videoData.videos) {
        if (!info || info->video_id.isEmpty())
            continue;
        // Formats in ascending order (rtmp, flv, mp4, m3u8); the first one
        // that offers a known quality is the lesson's.
        for (auto it = info->play_urls.constBegin(); it != info->play_urls.constEnd(); ++it) {
            const auto key = static_cast<video_info_key_em>(it.key());
            selectStream(key, &info->play_urls);
            if (!m_rateList.isEmpty())
                break;
        }
        // Leaves after that first video even when none of its formats gave a quality, and
        // m_rateList then stays empty.
        break;
    }
}

// Each call starts a new quality list. Definitions are compared upper-cased in pairs, and others
// are ignored. A repeated quality is listed twice, and its later URL replaces the earlier one on
// the button.
void RecordPlayerFrame::selectStream(const video_info_key_em &key, const QPlayUrlMap *urls)
{
    ZLOG << " 进入  selectStream:" << key;
    m_rateList.clear();
    if (urls && urls->contains(key)) {
        for (const video_info &stream : urls->value(key)) {
            const QString definition = stream.definition.toUpper();
            if (definition == QLatin1String("LLD") || definition == QLatin1String("LD")) {
                ui->ldBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_LD);
            } else if (definition == QLatin1String("LSD") || definition == QLatin1String("SD")) {
                ui->sdBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_SD);
            } else if (definition == QLatin1String("HD") || definition == QLatin1String("LHD")) {
                ui->hdBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_HD);
            } else if (definition == QLatin1String("OD") || definition == QLatin1String("NORMAL")) {
                ui->srcBtn->setProperty("play_url", stream.play_url);
                // The quality button's URL and text follow the source stream; handlePlayPause
                // reopens this URL.
                ui->streamControlBtn->setProperty("play_url", stream.play_url);
                ui->streamControlBtn->setText(ui->srcBtn->text());
                m_rateList.append(VR_Source);
            }
        }
    }
    ZLOG << "   selectStream 完成";
}

// Keeps the play record's quality if offered, else takes the best one in the order Source, HD, SD,
// LD. For example, HD with {SD, LD} gives SD. An empty list leaves the record unchanged.
void RecordPlayerFrame::SureRate()
{
    if (m_rateList.contains(m_playRecord.rateIndex))
        return;
    for (int rate : {VR_Source, VR_HD, VR_SD, VR_LD}) {
        if (m_rateList.contains(rate)) {
            m_playRecord.rateIndex = rate;
            return;
        }
    }
}

void RecordPlayerFrame::handleNextLessInfo(QByteArray byNextLession, int, int)
{
    ZLOG << "-----------------handleNextLessInfo-----------------------";
    // Cleared first, so a failed reply leaves no next lesson id.
    m_nextLessonId.clear();
    QFinishWatch reply;
    reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNextLession));
    if (reply.status_code != 200) {
        // Asked again at the next tick near the end.
        m_finishReported = false;
        ZLOG << "-----------------请求错误了，需要再次请求-----------------------";
        return;
    }
    m_nextLessonId = reply.next_lesson_id;
    m_hasNextLesson = !m_nextLessonId.isEmpty();
    // The end buttons are updated here only when play is already inside its last second.
    if (m_duration - m_iCurPos <= kLastSecondMs) {
        ui->btnPlayNext->setVisible(m_hasNextLesson);
        ui->btnPlayAgain->show();
    }
}

void RecordPlayerFrame::resetForNewRun()
{
    ui->replayWidget->hide();
    m_playerStatus = PS_None;
    m_bOver = false;
    handleNoteBtn();
    ui->videoContrl->show();
}

void RecordPlayerFrame::handleNextLess()
{
    ZLOG << " *********************************下一课次************************************ ";
    resetForNewRun();
    clearMarkers();
    m_seeking = false;
    m_opened = false;
    m_seekTarget = 0;
    handleSpeed10();

    // The view is reset even when no next lesson is known.
    if (!m_hasNextLesson || m_nextLessonId.isEmpty())
        return;
    m_needCheckReview = true;
    m_finishReported = false;
    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    QLessonInfoEnt next;
    // The id goes through toInt, so an id that is not a number becomes "0".
    next.lesson_id = QString::number(m_nextLessonId.toInt());
    next.student_course_id = lesson->student_course_id;
    next.student_lesson_token = lesson->student_lesson_token;
    // The login token stays out of the log; the line keeps its shape.
    ZLOG << "GetToken : " << kMasked;
    requestLessonInfo(next.ToLessonInfoQuery(), true);
}

// A second viewing of the same lesson: the end state is reset, the evaluation check and the finish
// report are re-armed, and selectInitialRate runs with the markers kept.
void RecordPlayerFrame::handlePlayAgain()
{
    resetForNewRun();
    m_needCheckReview = true;
    m_finishReported = false;
    m_seeking = false;
    m_opened = false;
    m_seekTarget = 0;
    selectInitialRate();
}

} // namespace zorv
