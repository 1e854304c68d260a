// The teacher videos of a replay: finding one, switching to it with its saved
// position, the play record and the forum page's chat switch.
#include "playback/replayframebase.h"

#include "classroom/pagemessage.h"
#include "common/scrollwidget.h"
#include "common/scrollwidgetw.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qvideodata.h"
#include "include/proinclude/player/player.h"
#include "playback/creplaythread.h"
#include "playback/replaystyles.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QThread>

namespace zorv {

// Finds the first video whose teaching_stage equals key; null if none matches. The third parameter
// is ignored. With play, it chooses streams and resets the position to 0. It then takes the saved
// resume position, falls back to an offered quality and plays. Finally it restores the speed
// buttons and may show the resume tip.
const QPlayInfo *ReplayFrameBase::getTeacherVideoByType(const QString &key, const bool &play, const QPlayInfo *)
{
    const QVideoData videoData = m_pContext->m_lessonInfo->getVideoData();
    QSharedPointer<const QPlayInfo> found;
    for (const auto &video : videoData.videos) {
        if (video->teaching_stage == key) {
            found = video;
            break;
        }
    }
    if (!found)
        return nullptr;
    if (play) {
        const double duration = selectPlayStreams(found->play_urls);
        // Zeroing first makes Play see position 0, so 0 minus 2000 is not positive and the video
        // plays from its start rather than seeking.
        m_iCurPos = 0;
        bool hasEntry = false;
        const qint64 resume = ReplayLogic::savedPosition(m_lastPlayInfo, m_iReplayType, &hasEntry);
        if (hasEntry)
            m_lastPlayInfo.position = resume;
        // The saved quality may not be offered by this video; the fallback chooses among
        // m_vecQuality, which selectPlayStreams has just filled.
        m_lastPlayInfo.rateIndex = ReplayLogic::fallbackQuality(m_lastPlayInfo.rateIndex, m_vecQuality);
        handlePlayByRate();
        markSpeedButton(m_lastPlayInfo);
        const qint64 limit = ReplayLogic::resumeLimitMs(duration);
        ZLOG << resume << limit << duration;
        // The resume tip is offered only for a positive saved position below the limit derived
        // from the duration; a position at or past the limit plays from the start without the tip.
        if (resume > 0 && resume < limit)
            TipLastPlayRecord(resume);
    }
    // The lesson record's entries are shared and outlive the copy taken here.
    return found.data();
}

// Tries each video's stage in list order and stops at the first found. Only the primary form
// starts playing here, because m_variant.primary is passed as play. The found video sets
// m_iReplayType and its streams are chosen again.
void ReplayFrameBase::handleReplayTeacher(QVideoData *vdo)
{
    if (!vdo)
        return;
    m_iCurPos = 0;
    const QPlayInfo *found = nullptr;
    for (const auto &video : qAsConst(vdo->videos)) {
        ZLOG << "回放教师类型：" << video->teaching_stage;
        found = getTeacherVideoByType(video->teaching_stage, m_variant.primary);
        if (found)
            break;
    }
    if (!found)
        return;
    m_iReplayType = ReplayLogic::replayTypeOfKey(found->teaching_stage);
    selectPlayStreams(found->play_urls);
}

void ReplayFrameBase::markReplayTypeButton(int type)
{
    // The type is recorded in both forms; only the ordinary form, which has the teacher-video
    // menu, restyles its buttons.
    m_iReplayType = type;
    if (m_variant.primary)
        return;
    for (QPushButton *button : {m_w.btnMajor, m_w.btnAssistantO, m_w.btnAssistantT})
        button->setStyleSheet(rePlayTypeOptionStyle(button->objectName(), false));
    // Type 0 marks btnMajor, 2 marks btnAssistantT, and any other value marks btnAssistantO.
    QPushButton *chosen = type == 0 ? m_w.btnMajor : type == 2 ? m_w.btnAssistantT : m_w.btnAssistantO;
    chosen->setStyleSheet(rePlayTypeOptionStyle(chosen->objectName(), true));
}

void ReplayFrameBase::updateReplayTypeCaption()
{
    if (!m_w.btnRePlayType)
        return;
    // Types 1 and 2 share one caption when the lesson has exactly two videos and get separate ones
    // otherwise; any other type keeps the teaching caption.
    const bool twoVideos = m_pContext->m_lessonInfo->getVideoData().video_count == 2;
    QString caption = QStringLiteral("授课回放");
    if (m_iReplayType == 1)
        caption = twoVideos ? QStringLiteral("辅导回放") : QStringLiteral("辅导上回放");
    else if (m_iReplayType == 2)
        caption = twoVideos ? QStringLiteral("辅导回放") : QStringLiteral("辅导下回放");
    m_w.btnRePlayType->setText(caption);
}

void ReplayFrameBase::switchTeacherVideo(int type)
{
    // Choosing the video already shown does nothing, so none of the resets below run.
    if (m_iReplayType == type)
        return;
    static const char *const kBanner[] = {
        " ************************* 主讲的回放 ************************* ",
        " ************************* 辅导上的回放 ************************* ",
        " ************************* 辅导下的回放 ************************* "};
    // qBound keeps an out-of-range type from reading past the three banners.
    ZLOG << kBanner[qBound(0, type, 2)];
    const QString key = ReplayLogic::teacherVideoKey(type);

    m_iPlayerStatus = -1;
    m_iLastReported = 0;
    m_iLastPos = 0;
    if (m_pImportantStrip && m_pImportantStrip->scrollWidget())
        m_pImportantStrip->scrollWidget()->clearItems();
    m_w.btnPlayAgain->hide();
    // This must run before markReplayTypeButton changes m_iReplayType, because the current
    // position is saved under the old video's kind.
    savePlayRecord();
    markReplayTypeButton(type);
    if (m_w.widRePlayType)
        m_w.widRePlayType->hide();
    // With play true, this also starts the new video at its saved quality and position.
    getTeacherVideoByType(key, true);

    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const QVideoData videoData = lesson->getVideoData();
    if (type != 0) {
        m_w.teachVideo->show();
        m_w.widgetTeIn->hide();
        m_w.BtnRightCtr->hide();
        // Assistant videos need the right column; handleRightCtr opens it only when hidden, since
        // each call flips it.
        if (m_w.rightWidget->isHidden())
            handleRightCtr();
        emit HideRightCtrl(m_w.rightWidget->isVisible(), true);
    } else {
        m_w.widgetTeIn->hide();
        m_w.BtnRightCtr->hide();
        // Mode 1 hides the teacher video and shows the main teacher's name and flower count in
        // widgetTeIn; mode 2 writes them into the shared labels instead.
        if (m_iTeachMode == 1) {
            m_w.teachVideo->hide();
            m_w.MajorName->setText(lesson->lesson_major_teacher_info.teacher_name);
            m_w.MajorFlowerNum->setText(videoData.major_teacher);
            m_w.widgetTeIn->show();
            m_w.BtnRightCtr->show();
        } else if (m_iTeachMode == 2) {
            m_w.flowerNum->setText(videoData.major_teacher);
            m_w.teacherName->setText(lesson->lesson_major_teacher_info.teacher_name);
        }
        emit HideRightCtrl(m_w.rightWidget->isVisible(), m_iTeachMode != 1);
    }
    loadImportantTags();
    fitVideoWidth();
    sendOpenClearChat(type == 0 ? 0 : 1);
    updateReplayTypeCaption();
    m_btnTags.setVisible(m_bTagsBtnAllowed);
    m_btnNote.show();
    // This runs after the branches: for assistant videos the shared labels are overwritten with
    // the assistant teacher's data.
    if (type != 0) {
        m_w.flowerNum->setText(videoData.assistant_teacher);
        m_w.teacherName->setText(lesson->lesson_assistant_teacher_info.teacher_name);
    }
    // Queues the event request for the new video; the thread is started only if it is not already
    // running.
    m_pReplayThread->addRequest(0, 0, 0, key, ReplayLogic::teachingStageOf(type));
    if (!m_pReplayThread->isRunning())
        m_pReplayThread->start(QThread::InheritPriority);
}

// Writes the current position into every entry whose kind equals the current video type. It then
// stores volume, kind and ids and hands the record to the context. Non-numeric ids become 0
// through toInt.
void ReplayFrameBase::savePlayRecord()
{
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    m_lastPlayInfo.volume = m_w.volumSlider->value();
    for (ReplayPositionSt &entry : m_lastPlayInfo.replayPositions) {
        if (entry.kind == m_iReplayType)
            entry.position = m_iCurPos;
    }
    m_lastPlayInfo.videoKind = m_iReplayType;
    m_lastPlayInfo.courseId = lesson->course_id.toInt();
    m_lastPlayInfo.lessonId = lesson->lesson_id.toInt();
    m_pContext->updatePlayRecord(m_lastPlayInfo);
}

void ReplayFrameBase::sendOpenClearChat(int value)
{
    // The switch travels as a string: "0" for the main video, "1" for either assistant one.
    sendToPage(QJsonObject{{QStringLiteral("oper"), QStringLiteral("open-clear-chat")},
                           {QStringLiteral("switch"), QString::number(value)}});
}

void ReplayFrameBase::sendToPage(const QJsonObject &message)
{
    // Without a forum view the message is dropped.
    if (m_pForumView)
        sendJsonToPage(m_pForumView, message);
}

} // namespace zorv
