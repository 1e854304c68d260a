// The replay frame's control bar: the quality, volume and speed popups, play
// and pause, and what the frame does when the player starts, opens, changes
// status or buffers (with the replay's analytics event).
#include "playback/replayframebase.h"

#include "classroom/qratechangetip.h"
#include "classroom/review.h"
#include "common/inheritedslider.h"
#include "common/qmsgdlg.h"
#include "common/scrollwidgetw.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "include/proinclude/player/qplayerbase.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QThread>

namespace zorv {

namespace {

// An end of media this far before the duration is an early end: the clip
// opens again where it stopped.
constexpr qint64 kEarlyEndMs = 1500;
// An end of media this close to the duration ends full screen.
constexpr qint64 kLastSecondMs = 1000;

// A null player gives a null engine, and every caller in this file tests for it.
QPlayerBase *engineOf(Player *player)
{
    return player ? player->m_curPlayer : nullptr;
}

} // namespace

void ReplayFrameBase::handleStreamControllShow()
{
    // This popup toggles on m_bRatePanelOpen, not on whether a widget is visible.
    if (m_variant.primary)
        m_pSidePanel->show();
    m_btnTags.hide();
    m_pImportantStrip->hide();
    const bool wasOpen = m_bRatePanelOpen;
    m_bRatePanelOpen = !m_bRatePanelOpen;
    QPushButton *const options[] = {m_w.ldBtn, m_w.sdBtn, m_w.hdBtn, m_w.srcBtn};
    if (wasOpen) {
        m_btnNote.show();
        for (QPushButton *option : options)
            option->hide();
        m_w.widRate->hide();
        if (m_bTagsBtnAllowed)
            m_btnTags.show();
    } else {
        if (m_variant.primary)
            m_pSidePanel->hide();
        m_btnTags.hide();
        m_btnNote.hide();
        for (QPushButton *option : options)
            option->hide();
        // Only qualities listed in m_vecQuality are offered: index 0 to 3 picks ld, sd, hd or
        // source, and other values are ignored. For example, {1, 3} shows the sd and source
        // buttons.
        for (int quality : qAsConst(m_vecQuality)) {
            if (quality >= 0 && quality < 4)
                options[quality]->show();
        }
        if (m_variant.primary) {
            placePopup(1);
            m_w.streamControl->show();
        }
        m_w.widRate->show();
    }
    closePopupsExcept(1);
}

void ReplayFrameBase::handlePlayPause()
{
    ZLOG << "进入 handlePlayPause！";
    if (QPlayerBase *engine = engineOf(m_pPlayer)) {
        if (engine->isPaused())
            engine->resume();
        else
            engine->pause();
    }
    // The button follows the engine's state after the toggle, and shows play when there is no
    // engine.
    updatePlayButton();
    ZLOG << "handlePlayPause 完成！";
}

void ReplayFrameBase::updatePlayButton()
{
    QPlayerBase *engine = engineOf(m_pPlayer);
    const QString status = engine && engine->isPaused() ? QStringLiteral("pause") : QStringLiteral("play");
    m_w.playAndPauseBtn->setProperty("status", status);
    m_w.playAndPauseBtn->setStyleSheet(PlayerStyle::playButton(m_w.playAndPauseBtn->objectName(), status));
}

void ReplayFrameBase::handleAudioShow()
{
    ZLOG << "进入 handleAudioShow！";
    // Primary frames wrap the slider in widVolum and open both; ordinary frames show the slider
    // alone.
    QWidget *popup = m_variant.primary ? m_w.widVolum : m_w.audioSlider;
    if (popup->isHidden()) {
        popup->show();
        if (m_variant.primary)
            m_w.audioSlider->show();
        m_btnTags.hide();
        m_btnNote.hide();
    } else {
        popup->hide();
        // On closing, tags and note return only when tags are allowed; otherwise neither comes
        // back.
        if (m_bTagsBtnAllowed) {
            m_btnTags.show();
            m_btnNote.show();
        }
    }
    closePopupsExcept(0);
    m_bRatePanelOpen = false;
    m_pImportantStrip->hide();
    if (m_variant.primary)
        placePopup(0);
    ZLOG << "handleAudioShow完成！";
}

void ReplayFrameBase::handleVolumChange(int iValue)
{
    if (!m_pPlayer)
        return;
    if (QPlayerBase *engine = engineOf(m_pPlayer))
        engine->volume(iValue);
    // The value is kept in the engine, the context and m_lastPlayInfo. handleOpened and the
    // buffered-media status reapply the last of these to the engine.
    m_pContext->setSound(iValue);
    m_lastPlayInfo.volume = iValue;
    m_w.audioBtn->setStyleSheet(PlayerStyle::audioButton(m_w.audioBtn->objectName(), m_w.volumSlider->value()));
}

void ReplayFrameBase::handleVolum()
{
    if (m_pPlayer) {
        const int value = m_w.volumSlider->value();
        if (QPlayerBase *engine = engineOf(m_pPlayer))
            engine->volume(value);
        m_pContext->setSound(value);
        m_lastPlayInfo.volume = value;
    }
    m_w.audioSlider->hide();
    if (m_variant.primary)
        m_w.widVolum->hide();
    m_bCtrlShown = false;
    toggleControlBar();
}

void ReplayFrameBase::handleSpeedControllShow()
{
    m_btnTags.hide();
    m_pImportantStrip->hide();
    toggleSpeedPopup(!m_w.widSpeed->isHidden());
    closePopupsExcept(2);
    m_bRatePanelOpen = false;
    // After the toggle, the side panel is visible exactly when the speed popup is hidden.
    m_pSidePanel->setVisible(m_w.widSpeed->isHidden());
    if (m_variant.primary)
        placePopup(2);
}

void ReplayFrameBase::handleSpeed08()
{
    m_w.speedControlBtn->setText(QStringLiteral("0.8x"));
    // Each speed button sets its own label and passes its value on; the label changes even when
    // there is no player.
    handleSpeed(0.8);
}

void ReplayFrameBase::handleSpeed10()
{
    m_w.speedControlBtn->setText(QStringLiteral("1.0x"));
    handleSpeed(1.0);
}

void ReplayFrameBase::handleSpeed12()
{
    m_w.speedControlBtn->setText(QStringLiteral("1.2x"));
    handleSpeed(1.2);
}

void ReplayFrameBase::handleSpeed15()
{
    m_w.speedControlBtn->setText(QStringLiteral("1.5x"));
    handleSpeed(1.5);
}

void ReplayFrameBase::handleSpeed20()
{
    m_w.speedControlBtn->setText(QStringLiteral("2.0x"));
    handleSpeed(2.0);
}

void ReplayFrameBase::handleSpeed(const double &speed)
{
    ZLOG << "handleSpeed:" << speed;
    m_w.widSpeed->hide();
    if (m_bTagsBtnAllowed)
        m_btnTags.show();
    m_btnNote.show();
    m_pImportantStrip->hide();
    // Without a player, only the popups and buttons change; the speed, the context and the button
    // marks stay as they were.
    if (m_pPlayer) {
        // Kept for the PS_Playing branch of handlemediaStatusChanged, which applies it again while
        // m_iSpeedResult is non-zero.
        m_fChosenSpeed = static_cast<float>(speed);
        if (QPlayerBase *engine = engineOf(m_pPlayer))
            engine->setSpeed(speed);
        m_lastPlayInfo.speed = speed;
        m_pContext->m_playSpeed = ReplayLogic::contextSpeed(speed);
        markSpeedButton(m_lastPlayInfo);
    }
    m_pSidePanel->show();
    m_bSpeedChosen = true;
}

void ReplayFrameBase::handleStarted()
{
    ZLOG << "handleStarted 进入";
    // The rate tip shows only for a primary-class lesson (teach_type "2") and only when a tip
    // widget exists.
    if (m_pContext->m_lessonInfo->teach_type == QLatin1String("2") && m_pRateTip)
        m_pRateTip->showRateTip(videoRateName(m_lastPlayInfo.rateIndex), true);
    m_w.playAndPauseBtn->setProperty("status", QStringLiteral("play"));
    m_w.playAndPauseBtn->setStyleSheet(
        PlayerStyle::playButton(m_w.playAndPauseBtn->objectName(), QStringLiteral("play")));
    m_w.videoLoading->hide();
    fitVideoWidth();
    startHeartbeat();
    sendReplayStarted();
    ZLOG << "handleStarted 完成";
}

void ReplayFrameBase::sendReplayStarted()
{
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    // Lesson counts are text; " 12 " gives 12, and a blank or non-numeric count is sent as 0.
    auto number = [](const QString &text) {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? value : qint64(0);
    };
    QTrackData track;
    track.eventName = QStringLiteral("start_course_replay");
    sensors::PropertiesNode &p = track.properties;
    p.setNumber(QStringLiteral("lesson_number"), number(lesson->lesson_num));
    p.setNumber(QStringLiteral("total_lesson"), number(lesson->total_lesson_num));
    track.setCourseProperties(*lesson);
    track.setCommonProperties();
    QSensorsManger::instance()->track(track);
}

void ReplayFrameBase::handleOpened()
{
    ZLOG << "进入  handleOpened";
    QPlayerBase *engine = engineOf(m_pPlayer);
    // Without an engine the duration is 0, and the seek range becomes 0..0.
    m_iDuration = engine ? engine->duration() : 0;
    m_w.seekControl->setRange(0, static_cast<int>(m_iDuration));
    m_w.durationLabel->setText(Player::formatTime(m_iDuration, m_variant.primary));
    // The saved volume goes to the engine each time a clip opens.
    if (engine)
        engine->volume(m_lastPlayInfo.volume);
    m_bSeekOpened = true;
    ZLOG << "handleOpened 完成";
}

void ReplayFrameBase::handlebufferProgressChanged(double ibufProg)
{
    if (ibufProg >= 1.0) {
        m_w.videoLoading->hide();
        return;
    }
    m_w.videoLoading->show();
    const qint64 now = clockNowMs();
    // The hold signal goes out at most once per bufferReportMs. With a 10000 ms gap and a report
    // at time t, calls at t+4000 and t+11000 report only at the second.
    if (now - m_tsBufferReport >= m_timings.bufferReportMs) {
        emit m_pListener->signalVideoTensHold();
        m_tsBufferReport = now;
    }
}

void ReplayFrameBase::handlemediaStatusChanged(zorvPlayerStatus status)
{
    // Once the heartbeat has stopped, status changes are ignored entirely.
    if (m_bHeartbeatStop)
        return;
    m_iLastStatus = status;
    m_iPlayerStatus = status;
    ZLOG << "===========status: " << status;
    // How far the last known position lies before the duration; it separates an early end from a
    // true end.
    const qint64 gap = m_iDuration - m_iCurPos;
    QPlayerBase *engine = engineOf(m_pPlayer);

    // Branches are tried in order. An end of media with a gap over 1500 ms reopens at the current
    // position, and the last branch sees only ends within 1000 ms; a gap of 1200 ms matches
    // neither. For example, duration 600000 and position 598000 give a gap of 2000, so the restart
    // position becomes 598000.
    if (status == PS_EndOfMedia && gap > kEarlyEndMs) {
        ZLOG << status << "   -----   Res:" << (engine ? engine->duration() : 0) - m_iCurPos;
        m_w.videoLoading->show();
        m_iRestartPos = m_iCurPos;
        handlePlayByRate();
    } else if (status == PS_BufferedMedia) {
        m_w.videoLoading->hide();
        if (engine)
            engine->volume(m_lastPlayInfo.volume);
    } else if (status == PS_Paused || status == PS_Resumed) {
        updatePlayButton();
    } else if (status == PS_End) {
        PlayOver();
    } else if (status == PS_Stopped) {
        m_w.videoLoading->show();
        // A stop counts as a failure and reopens, with the spinner showing in the meantime.
        reopenAfterFailure();
    } else if (status == PS_AudioDeviceError || status == PS_VideoRenderError) {
        QMsgDlg dialog;
        dialog.setMsgText(status == PS_AudioDeviceError ? QStringLiteral("声音设备打开失败,请检查。")
                                                         : QStringLiteral("视频设备打开失败,请检查。"));
        dialog.exec();
    } else if (status == PS_Playing) {
        // Runs while a chosen speed is not yet known to be taken. A result of 0 means taken, so
        // later Playing statuses skip this branch.
        if (m_bSpeedChosen && m_iSpeedResult != 0 && m_pPlayer) {
            // A missing engine counts as a refusal, -1.
            m_iSpeedResult = engine ? engine->setSpeed(m_fChosenSpeed) : -1;
            if (m_iSpeedResult == 0) {
                // Taken after all (after an earlier refusal had put the
                // engine back to 1.0): the label and the context follow.
                m_w.speedControlBtn->setText(QString::number(double(m_fChosenSpeed), 'f', 1) + QLatin1Char('x'));
                m_pContext->m_playSpeed = ReplayLogic::contextSpeed(double(m_fChosenSpeed));
            } else {
                if (engine)
                    engine->setSpeed(1.0);
                m_w.speedControlBtn->setText(QStringLiteral("1.0"));
                // The replayed events read the context's speed: it must be
                // the one the engine really plays at.
                m_pContext->m_playSpeed = 1.0;
            }
        }
    } else if (status == PS_EndOfMedia && gap <= kLastSecondMs) {
        if (m_pContext->m_screenState == ScreenFull || m_pContext->m_screenState == ScreenMaximized)
            emit signalFullScreen();
    }
}

qint64 ReplayFrameBase::clockNowMs() const
{
    // An injected clock, when set, replaces wall time for the buffer-report and reopen throttles.
    return m_clockMs ? m_clockMs() : QDateTime::currentMSecsSinceEpoch();
}

void ReplayFrameBase::reopenAfterFailure()
{
    // Near the end a failure goes 30 s back; never before the start.
    m_iCurPos = ReplayLogic::reopenPosition(m_iCurPos, m_iDuration);
    // While a delayed reopen is pending, only the position above is updated.
    if (m_reopenWait.isActive())
        return;
    // A clip that fails at once would otherwise be reopened without pause,
    // each time with a heartbeat and an analytics event.
    const qint64 wait = m_tsLastReopen + m_timings.reopenGapMs - clockNowMs();
    if (m_tsLastReopen > 0 && wait > 0) {
        m_reopenWait.start(static_cast<int>(wait));
        return;
    }
    reopenNow();
}

void ReplayFrameBase::reopenNow()
{
    // The time is taken before SeekPosPlay, so the gap counts from the start of each reopen.
    m_tsLastReopen = clockNowMs();
    SeekPosPlay(m_iCurPos, QString());
}

void ReplayFrameBase::placePopup(int which)
{
    // Ordinary frames leave their popups where the form put them.
    if (!m_variant.primary)
        return;
    // All three button rectangles are refreshed each time, because the stream button's rectangle
    // is passed for every popup.
    m_rcAudioBtn = m_w.audioBtn->geometry();
    m_rcStreamBtn = m_w.streamControlBtn->geometry();
    m_rcSpeedBtn = m_w.speedControlBtn->geometry();
    // `which` picks the popup: 1 is quality, 2 is speed and anything else is volume. Only the
    // quality popup sets the last flag of popupRect.
    QWidget *popup = m_w.audioSlider;
    QRect button = m_rcAudioBtn;
    if (which == 1) {
        popup = m_w.streamControl;
        button = m_rcStreamBtn;
    } else if (which == 2) {
        popup = m_w.speedControl;
        button = m_rcSpeedBtn;
    }
    const QRect place = ReplayLogic::popupRect(button, popup->geometry(), m_rcStreamBtn,
                                               m_w.playAndPauseBtn->geometry(), height(), which == 1);
    popup->setGeometry(place);
    popup->raise();
}

void ReplayFrameBase::handleStopped()
{
    m_w.playAndPauseBtn->setProperty("status", QStringLiteral("pause"));
    m_w.playAndPauseBtn->setStyleSheet(
        PlayerStyle::playButton(m_w.playAndPauseBtn->objectName(), QStringLiteral("pause")));
    ZLOG << "handleStopped了";
}

void ReplayFrameBase::handleRePlay()
{
    // The review runs a nested event loop: a second replay or a leave that
    // arrives meanwhile must neither wait on it nor run twice.
    if (m_bModalBusy)
        return;
    m_bModalBusy = true;
    if (m_w.endPanel)
        m_w.endPanel->hide();
    // The replay restarts from the beginning, so both the current and the restart position go to
    // 0.
    m_iCurPos = 0;
    m_iRestartPos = 0;
    // The review is offered at most once per frame, since m_bReviewShown stays set after it first
    // runs.
    if (m_bReviewOffered && !m_bReviewShown) {
        // The frame may be deleted during the review's event loop; the QPointer is then null and
        // nothing of the frame is touched.
        QPointer<ReplayFrameBase> self(this);
        {
            Review review;
            review.exec();
        }
        if (!self)
            return;
        m_bReviewShown = true;
    }
    // The pupil left while the review was open: nothing plays again.
    if (m_bLeaving)
        return;
    handlePlayByRate();
    ZLOG << " ThreadID:-------- " << QThread::currentThreadId();
    m_bModalBusy = false;
}

void ReplayFrameBase::handlePlayNextVideo()
{
    if (m_w.endPanel)
        m_w.endPanel->hide();
    if (m_variant.primary) {
        // Primary frames have no teacher-video menu: the end panel shows only when the replay type
        // is 2.
        if (m_iReplayType == 2)
            m_w.endPanel->show();
        return;
    }
    // Ordinary frames step through the videos: -1 switches to MajorFirst, 0 to AssistantFirst, 1
    // to AssistantSecond, and 2 shows the end panel. Any other value does nothing.
    switch (m_iReplayType) {
    case 0:
        switchTeacherVideo(AssistantFirst);
        break;
    case 1:
        switchTeacherVideo(AssistantSecond);
        break;
    case 2:
        m_w.endPanel->show();
        break;
    case -1:
        switchTeacherVideo(MajorFirst);
        break;
    default:
        break;
    }
}

} // namespace zorv
