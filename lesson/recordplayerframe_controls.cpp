// The recorded-lesson frame's control bar: showing and hiding it, its popups,
// the stream qualities, the speeds, the volume, play and pause, and what the
// frame does when the media has opened and when it starts.
#include "lesson/recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "core/logging.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"

#include <QCursor>
#include <QEvent>

namespace zorv {

namespace {
// A quality change resumes this far before the position it left.
constexpr qint64 kQualityRewindMs = 2000;
// Once play is over and less than this is left before the end, toggleControlBar leaves the bar's
// visibility as it is.
constexpr qint64 kLastSecondMs = 1000;
// The context's play speed is capped here, even if a higher factor is given.
constexpr double kMaxSpeed = 2.0;
} // namespace

void RecordPlayerFrame::enterEvent(QEvent *event)
{
    // In full screen the pointer entering or leaving does not show or hide the control bar.
    if (event->type() == QEvent::Enter && !m_fullScreen)
        handleEnter();
    QFrame::enterEvent(event);
}

void RecordPlayerFrame::leaveEvent(QEvent *event)
{
    ZLOG << "进入 leaveEvent";
    if (event->type() == QEvent::Leave && !m_fullScreen)
        handleLeave();
    ZLOG << "leaveEvent 完成";
    QFrame::leaveEvent(event);
}

// m_hideBar is set just before toggleControlBar, which reads it and then flips it, so after this
// call it reads true.
void RecordPlayerFrame::handleEnter()
{
    m_hideBar = false;
    handleNoteBtn();
    toggleControlBar();
    setCursor(Qt::ArrowCursor);
}

void RecordPlayerFrame::handleLeave()
{
    m_hideBar = true;
    toggleControlBar();
    ui->audioSlider->hide();
    ui->NoteBtn->hide();
    ui->streamControl->hide();
    ui->speedControl->hide();
}

// Shows the bar when m_hideBar is false and hides it when true, then flips the flag. Once m_bOver
// is set and under 1000 ms remain the bar is left alone; for example, with a 60000 ms media at
// 59500 ms the visibility does not change, but the flag still flips.
void RecordPlayerFrame::toggleControlBar()
{
    const qint64 duration = (m_player && m_player->m_curPlayer) ? m_player->m_curPlayer->duration() : 0;
    if (duration - m_iCurPos >= kLastSecondMs || !m_bOver)
        ui->videoContrl->setVisible(!m_hideBar);
    m_hideBar = !m_hideBar;
}

void RecordPlayerFrame::handleAudioShow()
{
    ui->audioSlider->setVisible(!ui->audioSlider->isVisible());
    ui->streamControl->hide();
    ui->speedControl->hide();
    m_streamPopupShown = false;
    // The button's checked state flips with each click; handleVolumChange also sets it, checked
    // when the volume is 0.
    ui->audioBtn->setChecked(!ui->audioBtn->isChecked());
}

void RecordPlayerFrame::handleStreamControllShow()
{
    // m_streamPopupShown, not the popup's visibility, decides between closing and opening, so the
    // other popups' handlers clear it when they hide the popup.
    if (m_streamPopupShown) {
        ui->srcBtn->hide();
        ui->hdBtn->hide();
        ui->sdBtn->hide();
        ui->ldBtn->hide();
        ui->streamControl->hide();
    } else {
        // Only the qualities that selectStream found get their buttons shown; unknown values are
        // ignored.
        for (int rate : qAsConst(m_rateList)) {
            switch (rate) {
            case VR_LD:
                ui->ldBtn->show();
                break;
            case VR_SD:
                ui->sdBtn->show();
                break;
            case VR_HD:
                ui->hdBtn->show();
                break;
            case VR_Source:
                ui->srcBtn->show();
                break;
            default:
                break;
            }
        }
        ui->streamControl->show();
    }
    m_streamPopupShown = !m_streamPopupShown;
    ui->audioSlider->hide();
    ui->speedControl->hide();
}

void RecordPlayerFrame::handleSpeedControllShow()
{
    ui->speedControl->setVisible(!ui->speedControl->isVisible());
    ui->audioSlider->hide();
    ui->streamControl->hide();
    m_streamPopupShown = false;
}

void RecordPlayerFrame::handleSourceStream()
{
    // The URL is the "play_url" property that selectStream set; if it is empty, Play returns at
    // once and only the button's text and check change.
    QString url = ui->srcBtn->property("play_url").toString();
    ui->streamControlBtn->setText(ui->srcBtn->text());
    ui->srcBtn->setChecked(true);
    Play(VR_Source, url);
}

void RecordPlayerFrame::handleHDStream()
{
    ui->streamControl->hide();
    ui->speedControl->hide();
    QString url = ui->hdBtn->property("play_url").toString();
    ui->streamControlBtn->setText(ui->hdBtn->text());
    ui->hdBtn->setChecked(true);
    Play(VR_HD, url);
}

void RecordPlayerFrame::handleSDStream()
{
    ui->streamControl->hide();
    ui->speedControl->hide();
    QString url = ui->sdBtn->property("play_url").toString();
    ui->streamControlBtn->setText(ui->sdBtn->text());
    ui->sdBtn->setChecked(true);
    Play(VR_SD, url);
}

void RecordPlayerFrame::handleLDStream()
{
    QString url = ui->ldBtn->property("play_url").toString();
    ui->streamControlBtn->setText(ui->ldBtn->text());
    ui->ldBtn->setChecked(true);
    Play(VR_LD, url);
}

// Stops the engine, records the quality, then opens the chosen URL. Past 2000 ms the new stream
// opens 2000 ms back, so 65000 ms becomes 63000 ms through seekPosPlayUrl; earlier it opens from
// the start. Popups close and the play record's speed is applied again.
void RecordPlayerFrame::Play(VideoRateEM rate, QString &szUrl)
{
    ZLOG << "播放地址：" << szUrl;
    if (szUrl.isEmpty())
        return;
    if (m_player) {
        m_player->stop();
        m_openingUrl.clear();
        m_playRecord.rateIndex = rate;
        // Whichever quality is picked, the next lesson starts from the source.
        m_context->setRate(VR_Source);
    }
    ui->streamControl->hide();
    ui->speedControl->hide();
    handleNoteBtn();

    if (m_iCurPos > kQualityRewindMs) {
        // The chosen stream, not the one playing so far, opens a little
        // before where the pupil was.
        seekPosPlayUrl(m_iCurPos - kQualityRewindMs, szUrl);
    } else if (m_player) {
        m_player->play(szUrl);
        m_openingUrl = szUrl;
    }

    m_streamPopupShown = false;
    if (m_player) {
        QPlayerBase *engine = m_player->m_curPlayer;
        // The result is kept so that handlemediaStatusChanged can retry the speed when the engine
        // refuses it, which it reads as nonzero.
        m_speedResult = engine ? engine->setSpeed(m_playRecord.speed) : -1;
    }
}

void RecordPlayerFrame::handleSpeed10()
{
    ui->speedControlBtn->setText(ui->speed1_0->text());
    ui->speed1_0->setChecked(true);
    Speed(1.0);
}

void RecordPlayerFrame::handleSpeed15()
{
    ui->speedControlBtn->setText(ui->speed1_5->text());
    ui->speed1_5->setChecked(true);
    Speed(1.5);
}

void RecordPlayerFrame::handleSpeed20()
{
    ui->speedControlBtn->setText(ui->speed2_0->text());
    ui->speed2_0->setChecked(true);
    Speed(2.0);
}

// m_speedChanged and m_speedFactor let handlemediaStatusChanged apply the speed again on Playing
// when the engine refused it. Without an engine only the flag, the factor and the popup change.
void RecordPlayerFrame::Speed(double speed)
{
    m_speedChanged = true;
    m_speedFactor = static_cast<float>(speed);
    ui->speedControl->hide();
    handleNoteBtn();
    if (!m_player)
        return;
    QPlayerBase *engine = m_player->m_curPlayer;
    m_speedResult = engine ? engine->setSpeed(speed) : -1;
    m_playRecord.speed = speed;
    // handlePosition fires time-line markers only while this value equals 1.0.
    m_context->m_playSpeed = qMin(speed, kMaxSpeed);
}

// Applies the slider's value to the engine, the context's sound setting and the play record, then
// closes the slider.
void RecordPlayerFrame::handleVolum()
{
    if (m_player) {
        const int value = ui->volumSlider->value();
        if (m_player->m_curPlayer)
            m_player->m_curPlayer->volume(value);
        m_context->setSound(value);
        m_playRecord.volume = value;
    }
    ui->audioSlider->hide();
    handleNoteBtn();
}

void RecordPlayerFrame::handleVolumChange(int iValue)
{
    if (!m_player)
        return;
    if (m_player->m_curPlayer)
        m_player->m_curPlayer->volume(iValue);
    m_context->setSound(iValue);
    m_playRecord.volume = iValue;
    // The audio button shows checked as muted only at 0.
    ui->audioBtn->setChecked(iValue == 0);
}

void RecordPlayerFrame::handlePlayPause()
{
    if (!m_player)
        return;
    QPlayerBase *engine = m_player->m_curPlayer;
    if (!engine)
        return;
    if (engine->isPaused())
        engine->resume();
    else
        engine->pause();
    // If the engine still reports stopped after the toggle, the URL stored on the quality button
    // opens anew. selectStream sets it only from a source-quality stream.
    if (engine->isStopped()) {
        QString url = ui->streamControlBtn->property("play_url").toString();
        m_player->play(url);
        m_openingUrl = url;
    }
}

// Takes the duration in ms from the opened media for the slider's range and the label. m_opened
// lets handlePosition end a pending seek, and the play record's volume is applied to the new
// media.
void RecordPlayerFrame::handleOpened()
{
    ZLOG << "进入  handleOpened";
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    m_duration = engine ? engine->duration() : 0;
    ui->seekControl->setRange(0, static_cast<int>(m_duration));
    ui->durationLabel->setText(Player::formatTime(m_duration, false));
    m_opened = true;
    if (engine)
        engine->volume(m_playRecord.volume);
    ZLOG << "handleOpened 完成";
}

// A fresh start clears the end state and the position and re-arms the time-line markers.
void RecordPlayerFrame::handleStarted()
{
    ui->videoLoading->hide();
    m_bOver = false;
    m_iCurPos = 0;
    handleNoteBtn();
    resetPlayBackFired();
}

} // namespace zorv
