// The live-lesson frame's playback: the pull URL of each quality, the first
// quality, the quality buttons and the control bar's styles; the pop-ups,
// volume, player signals (with the speaking seat and hand-up state found at
// the first start), the seat avatar, the play check and refresh.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "common/commonhelper.h"
#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "include/proinclude/player/qplayerbase.h"
#include "live/speakvideoframe.h"
#include "ui_speakvideoframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace zorv {

namespace {

// The quality a stream definition stands for (compared upper-cased), -1 for
// one the frame does not know.
int rateOfDefinition(const QString &definition)
{
    // Matching is on the upper-cased text, so "lhd" becomes "LHD" and maps to VR_HD, the same as
    // "HD".
    const QString upper = definition.toUpper();
    if (upper == QLatin1String("LLD") || upper == QLatin1String("LD"))
        return VR_LD;
    if (upper == QLatin1String("LSD") || upper == QLatin1String("SD"))
        return VR_SD;
    if (upper == QLatin1String("HD") || upper == QLatin1String("LHD"))
        return VR_HD;
    if (upper == QLatin1String("NORMAL") || upper == QLatin1String("OD"))
        return VR_Source;
    // -1 tells selectStream to skip the entry.
    return -1;
}

QString rateName(int rate)
{
    // Any value other than the three named rates, VR_Source and -1 included, is labelled as the
    // original picture.
    switch (rate) {
    case VR_LD:
        return QStringLiteral("流畅");
    case VR_SD:
        return QStringLiteral("标清");
    case VR_HD:
        return QStringLiteral("高清");
    default:
        return QStringLiteral("原画");
    }
}

// The volume on the current engine (when there is one) and in the settings;
// nothing without a player.
void applyVolume(Player *player, ServerContext *context, int volume)
{
    // Without a player the setting is not saved either; with a player but no engine only the
    // setting changes.
    if (!player)
        return;
    if (player->m_curPlayer)
        player->m_curPlayer->volume(volume);
    context->setSound(volume);
}

} // namespace

void LivePlayerFrame::Play(const QString &url, VideoRateEM rate)
{
    // An empty URL changes nothing, not even the stored rate or the button styles.
    if (url.isEmpty())
        return;
    if (m_pPlayer) {
        QString playing = url;
        // The engine is stopped before the new URL plays; the URL goes on the quality menu button,
        // where handleRefresh and handlePlayerStatuCheck read it back.
        m_pPlayer->stop();
        m_pPlayer->play(playing);
        ui->streamControlBtn->setProperty("play_url", url);
    }
    m_bPopupShown = false;
    closeQualityPopup();
    // The rate is stored in the context even without a player, so a later handlePlayByRate prefers
    // it.
    m_pContext->setRate(rate);
    SetRateBtnStyle(rate);
    ui->audioStreamWidget->hide();
}

void LivePlayerFrame::loadPlayUrls()
{
    const QLiveData *live = m_pContext->m_lessonInfo->live_data;
    if (!live)
        return;
    // Stream keys are tried in ascending order and the first that yields a known definition wins:
    // with keys 3 and 1, key 1 is tried first, and key 3 only if key 1 gave no usable definition.
    QList<int> keys = live->play_urls.keys();
    std::sort(keys.begin(), keys.end());
    for (int key : qAsConst(keys)) {
        selectStream(static_cast<video_info_key_em>(key), live->play_urls);
        if (!m_vecRates.isEmpty())
            break;
    }
}

void LivePlayerFrame::selectStream(const video_info_key_em &key, const QPlayUrlMap &urls)
{
    ZLOG << " 进入  selectStream:" << int(key);
    // Cleared on every call, so a key that is missing or has only unknown definitions leaves no
    // rates.
    m_vecRates.clear();
    const auto found = urls.constFind(int(key));
    if (found != urls.constEnd()) {
        // The array is indexed by the rate value, in the order low, standard, high, source.
        QPushButton *const buttons[] = {ui->ldBtn, ui->sdBtn, ui->hdBtn, ui->srcBtn};
        for (const QPlayUrl &entry : found.value()) {
            const int rate = rateOfDefinition(entry.definition);
            if (rate < 0)
                continue;
            // A definition listed twice overwrites the button's URL with the later entry and
            // appears twice in m_vecRates.
            buttons[rate]->setProperty("play_url", entry.play_url);
            if (rate == VR_Source)
                ui->streamControlBtn->setProperty("play_url", entry.play_url);
            m_vecRates.append(static_cast<VideoRateEM>(rate));
        }
    }
    ZLOG << "   selectStream 完成";
}

void LivePlayerFrame::handlePlayByRate()
{
    int rate = m_pContext->getRate();
    ZLOG << "-----------------全局播放画质---------------------" << rate;
    // The stored rate is kept when this stream offers it; otherwise the best offered rate is
    // taken, searching from source down to low.
    if (m_vecRates.contains(static_cast<VideoRateEM>(rate))) {
        ZLOG << "-----------------本视频播放画质---------------------" << rate << "----" << rateName(rate);
    } else {
        ZLOG << "-----------------全局画质不存在，在本地视频播放画质中查询---------------------" << rate;
        // The loop counts down over the enum values, so it relies on source being the highest and
        // low the lowest. Example: stored HD, offered LD and SD: candidates Source and HD miss, SD
        // is found.
        for (int candidate = VR_Source; candidate >= VR_LD; --candidate) {
            if (m_vecRates.contains(static_cast<VideoRateEM>(candidate))) {
                rate = candidate;
                break;
            }
        }
    }
    ZLOG << "-----------------最终确定的播放画质---------------------" << rate;
    // With no rates at all the stored rate is kept, and its button's URL, empty if never set, goes
    // to Play, which then does nothing.
    switch (rate) {
    case VR_LD:
        handleLDStream();
        break;
    case VR_SD:
        handleSDStream();
        break;
    case VR_HD:
        handleHDStream();
        break;
    // VR_Source and any unknown stored value end here.
    default:
        handleSourceStream();
        break;
    }
    SetRateBtnStyle(static_cast<VideoRateEM>(rate));
}

void LivePlayerFrame::handleSourceStream()
{
    // Each of these four handlers plays the URL selectStream left on its option button and labels
    // the menu button.
    const QVariant url = ui->srcBtn->property("play_url");
    ZLOG << "handleSourceStream --- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_Source);
    ui->streamControlBtn->setText(rateName(VR_Source));
}

void LivePlayerFrame::handleHDStream()
{
    const QVariant url = ui->hdBtn->property("play_url");
    ZLOG << "handleHDStream ----- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_HD);
    ui->streamControlBtn->setText(rateName(VR_HD));
}

void LivePlayerFrame::handleSDStream()
{
    const QVariant url = ui->sdBtn->property("play_url");
    ZLOG << "handleSDStream --- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_SD);
    ui->streamControlBtn->setText(rateName(VR_SD));
}

void LivePlayerFrame::handleLDStream()
{
    const QVariant url = ui->ldBtn->property("play_url");
    ZLOG << "handleLDStream ----- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_LD);
    ui->streamControlBtn->setText(rateName(VR_LD));
}

void LivePlayerFrame::SetRateBtnStyle(VideoRateEM rate)
{
    QPushButton *const buttons[] = {ui->ldBtn, ui->sdBtn, ui->hdBtn, ui->srcBtn};
    // Every option is reset to unselected before one is highlighted, so exactly one stays marked.
    for (QPushButton *button : buttons)
        button->setStyleSheet(PlayerStyle::rateOptionButton(button->objectName(), false));
    // A rate outside the four known values highlights the source option.
    const int key = (rate >= VR_LD && rate <= VR_Source) ? int(rate) : int(VR_Source);
    ui->streamControlBtn->setText(rateName(key));
    buttons[key]->setStyleSheet(PlayerStyle::rateOptionButton(buttons[key]->objectName(), true));
}

void LivePlayerFrame::ChangeStyleSheet()
{
    // Rebuilds every control-bar style; the full-screen button's look comes from m_bFullScreen,
    // which setFullScreen sets before calling this.
    ui->firstBtn->setStyleSheet(PlayerStyle::playButton(ui->firstBtn->objectName(), QStringLiteral("refresh")));
    ui->audioBtn->setStyleSheet(PlayerStyle::audioButton(ui->audioBtn->objectName(), ui->volumSlider->value()));
    ui->streamControlBtn->setStyleSheet(PlayerStyle::rateMenuButton(ui->streamControlBtn->objectName()));
    ui->BtnFullScreen->setStyleSheet(PlayerStyle::fullScreenButton(
        ui->BtnFullScreen->objectName(), m_bFullScreen ? QStringLiteral("full") : QStringLiteral("NotFull")));

    QString panelSheet;
    QString containerSheet;
    // volumePopup fills both sheets through its arguments; they are cleared before ratePopup fills
    // them again.
    PlayerStyle::volumePopup(panelSheet, ui->widVolum->objectName(), ui->audioSlider->objectName(), containerSheet);
    ui->widVolum->setStyleSheet(panelSheet);
    ui->audioSlider->setStyleSheet(containerSheet);
    ui->volumSlider->setStyleSheet(PlayerStyle::volumeSlider(ui->volumSlider->objectName()));

    panelSheet.clear();
    containerSheet.clear();
    PlayerStyle::ratePopup(panelSheet, ui->widRate->objectName(), ui->streamControl->objectName(), containerSheet);
    ui->widRate->setStyleSheet(panelSheet);
    ui->streamControl->setStyleSheet(containerSheet);
    // All options end up unselected here; setFullScreen calls SetRateBtnStyle afterwards to mark
    // the current one.
    for (QPushButton *button : {ui->srcBtn, ui->hdBtn, ui->sdBtn, ui->ldBtn})
        button->setStyleSheet(PlayerStyle::rateOptionButton(button->objectName(), false));

    ui->widget_14->setStyleSheet(PlayerStyle::spacerWidget(ui->widget_14->objectName()));
    ui->streamControl_2->setStyleSheet(PlayerStyle::transparentButton(ui->streamControl_2->objectName()));
    ui->ldBtn_2->setStyleSheet(PlayerStyle::transparentButton(ui->ldBtn_2->objectName()));
}

// Pop-ups, volume, player signals, play check and refresh.

void LivePlayerFrame::handleStreamControllShow()
{
    ui->audioStreamWidget->show();
    ui->streamControl->show();
    // m_bPopupShown is one flag for both pop-ups and is also cleared by Play and handleLeave, so
    // this toggle closes the row when the volume pop-up was the one open.
    const bool wasOpen = m_bPopupShown;
    m_bPopupShown = !m_bPopupShown;
    if (wasOpen) {
        ui->audioStreamWidget->hide();
        ui->widRate->hide();
        showLessonButtons();
        showHandWidget();
    } else {
        ui->notesBtn->hide();
        ui->handWidget->hide();
        ui->widget_get_event->hide();
        ui->widRate->hide();
        // Only options of rates this stream offers are shown; with none, the option panel stays
        // hidden.
        QPushButton *const buttons[] = {ui->ldBtn, ui->sdBtn, ui->hdBtn, ui->srcBtn};
        for (QPushButton *button : buttons)
            button->hide();
        for (VideoRateEM rate : qAsConst(m_vecRates)) {
            if (rate >= VR_LD && rate <= VR_Source)
                buttons[rate]->show();
        }
        if (!m_vecRates.isEmpty())
            ui->widRate->show();
    }
    // The volume slider is hidden whichever way the toggle went.
    ui->audioSlider->hide();
}

void LivePlayerFrame::handleAudioShow()
{
    ZLOG << "********************************* audioStreamWidget isHidden:" << ui->audioStreamWidget->isHidden()
         << " --- audioSlider isHidden:" << ui->audioSlider->isHidden();
    // Toggles the same flag as the quality pop-up; opening hides the hand, question and notes
    // buttons, closing brings them back.
    const bool wasOpen = m_bPopupShown;
    if (wasOpen) {
        ui->audioStreamWidget->hide();
        ui->audioSlider->hide();
        showHandWidget();
        showLessonButtons();
    } else {
        ui->audioStreamWidget->show();
        ui->audioSlider->show();
        ui->handWidget->hide();
        ui->widget_get_event->hide();
        ui->notesBtn->hide();
    }
    m_bPopupShown = !m_bPopupShown;
    if (wasOpen) {
        ZLOG << " ----------------------------------------------------------";
        ui->audioStreamWidget->hide();
    }
    // The slider's container stays invisible while the row above the control
    // bar is hidden.
    ui->audioSlider->show();
    // The quality options are hidden in both cases.
    ui->widRate->hide();
}

void LivePlayerFrame::handleVolumChange(int iValue)
{
    applyVolume(m_pPlayer, m_pContext, iValue);
    // The speaker icon follows the slider's value.
    ui->audioBtn->setStyleSheet(PlayerStyle::audioButton(ui->audioBtn->objectName(), ui->volumSlider->value()));
}

void LivePlayerFrame::handleVolum()
{
    // Applies the slider's value and closes the volume pop-up, bringing the lesson buttons back.
    applyVolume(m_pPlayer, m_pContext, ui->volumSlider->value());
    ui->audioSlider->hide();
    showHandWidget();
    showLessonButtons();
    ui->audioStreamWidget->hide();
}

void LivePlayerFrame::handlePlayerStart()
{
    ZLOG << "进入player start";
    m_bPlayerStarted = true;
    // Clears the backdrop image now that video plays.
    ui->player->setStyleSheet(QStringLiteral("border-image:null"));

    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const QLiveData *live = lesson->live_data;
    // Teacher type 1 shows the major teacher's name; any other type, or no live data, shows the
    // assistant's.
    const QTeacherInfo &teacher = (live && live->teacher_type == 1) ? lesson->lesson_major_teacher_info
                                                                    : lesson->lesson_assistant_teacher_info;
    ui->teacherName->setText(ServerContext::maskLongName(teacher.teacher_name));
    ui->teachInfoWidget->show();
    showVideoLoading(false);

    // The speaking seat and hand-up state are restored only on the first start; any later start
    // skips them.
    if (m_bFirstStart) {
        m_bFirstStart = false;
        if (live && live->has_speak == QLatin1String("1")) {
            ZLOG << " 进入 hasSpeak ";
            ui->invUsrName->setText(live->speak_student_name + tr("上提问席"));
            // The reply comes back to the constructor's avatar handler.
            requestSeatAvatar(live->speak_student_avatar);

            // The panel is made only once; its up button swaps the seat's video for the
            // notification.
            if (!m_pSpeakFrame) {
                ZLOG << "hasSpeak Create SpeakVideoFrame";
                m_pSpeakFrame = new SpeakVideoFrame;
                ui->usrVideoLayout->addWidget(m_pSpeakFrame, 0, 0);
                m_pSpeakFrame->ui->lblInviteSpeakStudent->setHidden(false);
                m_pSpeakFrame->ui->pushButton->setHidden(false);
                connect(m_pSpeakFrame, &SpeakVideoFrame::upClicked, this, [this]() {
                    ui->usrVideoWidget->hide();
                    ui->notificationWidget->show();
                });
                ui->usrVideoWidget->hide();
            }
            ui->usrVideoWidget->show();
            ui->notificationWidget->hide();
            m_pSpeakFrame->ui->pushButton->show();
            m_pSpeakFrame->ui->lblInviteSpeakStudent->show();
            m_pSpeakFrame->ui->lblInviteSpeakStudent->setText(live->speak_student_name);
            ZLOG << "  hasSpeak 完成";
        }

        const QString isHandUp = live ? live->is_hand_up : QString();
        const QString handUpId = live ? live->hand_up_id : QString();
        ZLOG << "isHandUp:" << isHandUp << "  --  handUpId:" << handUpId;
        // An empty id leaves the hand button as it is; a non-empty one is stored as text, and
        // is_hand_up "1" shows the already-raised icon.
        if (!handUpId.isEmpty()) {
            QPublicPlayer::setThemeButtonIcon(ui->hand, QStringLiteral("raiseButton"));
            ui->hand->setIconSize(QSize(37, 37));
            ui->hand->setProperty("hand_up_id", handUpId);
            if (isHandUp == QLatin1String("1")) {
                QPublicPlayer::setThemeButtonIcon(ui->hand, QStringLiteral("handAlready"));
                ui->hand->setIconSize(QSize(37, 37));
            }
        }
    }
    ZLOG << "完成player start";
}

void LivePlayerFrame::showSeatAvatar()
{
    // Without avatar bytes the picture's size is left unchanged too.
    if (m_byHeadImg.isEmpty())
        return;
    QPixmap picture;
    picture.loadFromData(m_byHeadImg);
    // Fixed, so that the row it sits in keeps it at that size.
    const int side = m_bFullScreen ? 40 : 20;
    ui->invUsrIMG->setFixedSize(side, side);
    // Bytes that do not decode keep the old picture, now at the new size.
    if (picture.isNull())
        return;
    // The fixed size makes both sides equal: a 40 px square rounded with 20 in full screen,
    // otherwise 20 px rounded with 10.
    const int size = qMin(ui->invUsrIMG->width(), ui->invUsrIMG->height());
    const QPixmap square = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui->invUsrIMG->setPixmap(CommonHelper::getRoundPixmap(square, size / 2));
}

void LivePlayerFrame::handlePlayerStop()
{
    ZLOG << "进入player stop";
    m_bPlayerStarted = false;
    ui->teachInfoWidget->hide();
    // After the live lesson ends, a stopped player shows no loading indicator.
    if (!m_bLiveEnded)
        showVideoLoading(true);
    ZLOG << "完成player stop";
}

void LivePlayerFrame::handlemediaStatusChanged(zorvPlayerStatus status)
{
    // The status is stored first; handlePlayerStatuCheck reads it to decide on a retry.
    m_iPlayerStatus = status;
    ZLOG << "播放器状态" << int(status);
    switch (status) {
    case PS_Playing:
    case PS_BufferedMedia:
        // Playing or buffered media gets the stored volume again.
        if (m_pPlayer && m_pPlayer->m_curPlayer)
            m_pPlayer->m_curPlayer->volume(m_pContext->getSound());
        break;
    case PS_AudioDeviceError:
    case PS_VideoRenderError: {
        // The message runs its own event loop; the lesson may be left and
        // this frame deleted before the pupil closes it.
        QPointer<LivePlayerFrame> self(this);
        {
            QMsgDlg dialog;
            dialog.setMsgText(status == PS_AudioDeviceError ? QStringLiteral("声音设备打开失败,请检查。")
                                                            : QStringLiteral("视频设备打开失败,请检查。"));
            dialog.exec();
        }
        if (!self) {
            ZLOG << "设备提示期间直播页面已删除";
            // Returning here keeps the closing log line from reading a member of a deleted frame.
            return;
        }
        break;
    }
    default:
        break;
    }
    ZLOG << "播放器状态处理完成" << m_iPlayerStatus;
}

void LivePlayerFrame::handlebufferProgressChanged(double ibufProg)
{
    ZLOG << "缓冲值" << ibufProg;
    // A full buffer is ignored; below it the hold signal goes out only when more than 9999 ms have
    // passed since the last one. Example: sent at 20000, then 25000 differs by 5000 and is
    // skipped, 30000 differs by 10000 and sends again.
    if (ibufProg >= 1.0)
        return;
    // m_clockMs, when set, replaces the wall clock.
    const qint64 now = m_clockMs ? m_clockMs() : QDateTime::currentMSecsSinceEpoch();
    if (now - m_llBufferTime > 9999) {
        emit m_pListener->signalVideoTensHold();
        m_llBufferTime = now;
    }
}

void LivePlayerFrame::handlePlayerStatuCheck()
{
    ZLOG << "进入player status check";
    QString url = ui->streamControlBtn->property("play_url").toString();
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    const bool engineStopped = engine && engine->isStopped();
    ZLOG << "isStopped:" << engineStopped << " playerStatus:" << m_iPlayerStatus;
    ZLOG << "url" << "\t" << url;
    // Replays the recorded URL when a player exists and its engine is stopped, no start has been
    // seen since the last stop, or the status is stopped, stalled or invalid.
    if (m_pPlayer
        && (engineStopped || !m_bPlayerStarted || m_iPlayerStatus == PS_Stopped
            || m_iPlayerStatus == PS_StalledMedia || m_iPlayerStatus == PS_InvalidMedia)) {
        m_pPlayer->play(url);
        ZLOG << "retry play url " << url;
    }
    ZLOG << "退出 player status check";
}

void LivePlayerFrame::handleRefresh()
{
    ZLOG << "REFRESH REFRESH";
    // Restarts the recorded URL without changing the stored rate; nothing happens without a
    // player.
    if (!m_pPlayer)
        return;
    QString url = ui->streamControlBtn->property("play_url").toString();
    m_pPlayer->stop();
    m_pPlayer->play(url);
}

} // namespace zorv
