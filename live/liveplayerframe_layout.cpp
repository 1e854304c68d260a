// The live-lesson frame's layout: grid placements of the two teaching
// layouts, size and full screen, the control bar with mouse activity, the
// right panel and leaving the lesson.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "cefview/qcefwebview.h"
#include "classroom/review.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "live/speakvideoframe.h"

#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>

namespace zorv {

namespace {

// Share of the frame's width that the video keeps beside the right panel.
constexpr double kVideoWidthShare = 0.815;

} // namespace

// The picture's backdrop `player` comes after `mainWidget` in the form, so it
// would lie over the raise-hand, question and notes buttons: they would be
// drawn, but a click on them would land on the backdrop. Placing a widget in
// the grid again leaves the stacking as it is, so after every placement the
// backdrop goes to the bottom; the overlays, the pop-up row, the control bar
// and the right panel keep their order above it.
void LivePlayerFrame::keepOverlaysAbovePicture(Ui_LivePlayerFrame *ui)
{
    ui->player->lower();
}

namespace {

// The grid of the folded (right panel hidden) or unfolded right panel: the
// video rows span both columns when folded.
void placeForRightPanel(Ui_LivePlayerFrame *ui, bool folded)
{
    QGridLayout *grid = ui->mainlayout;
    for (QWidget *widget : {ui->player, ui->videoContrl, ui->audioStreamWidget, ui->rightWidget, ui->mainWidget,
                            ui->CtrWidget})
        grid->removeWidget(widget);
    const int videoColumns = folded ? -1 : 1;
    grid->addWidget(ui->player, 0, 0, -1, -1);
    grid->addWidget(ui->topControlWidget, 0, 0, 1, 1);
    grid->addWidget(ui->videoContrl, 3, 0, 1, videoColumns);
    grid->addWidget(ui->rightWidget, 0, 1, -1, 1);
    grid->addWidget(ui->audioStreamWidget, 2, 0, 1, videoColumns);
    grid->addWidget(ui->mainWidget, 0, 0, 3, videoColumns);
    LivePlayerFrame::keepOverlaysAbovePicture(ui);
}

// The grid and controls of the two teaching layouts: the standing teacher's
// video keeps the first column, the teacher-video layout spreads it under the
// panel and shows the teacher's own video.
void placeForTeachingLayout(Ui_LivePlayerFrame *ui, bool teacherVideo)
{
    QGridLayout *grid = ui->mainlayout;
    for (QWidget *widget : {ui->player, ui->topControlWidget, ui->videoContrl, ui->rightWidget, ui->audioStreamWidget})
        grid->removeWidget(widget);
    grid->addWidget(ui->player, 0, 0, -1, teacherVideo ? -1 : 1);
    grid->addWidget(ui->topControlWidget, 0, 0, 1, 1);
    grid->addWidget(ui->videoContrl, 3, 0, 1, 1);
    grid->addWidget(ui->rightWidget, 0, 1, -1, 1);
    grid->addWidget(ui->audioStreamWidget, 2, 0, 1, 1);
    LivePlayerFrame::keepOverlaysAbovePicture(ui);
    ui->widRate->hide();
    ui->notificationWidget->hide();
    ui->usrVideoWidget->hide();
    ui->teachVideo->setVisible(teacherVideo);
    QPublicPlayer::setThemeButtonIcon(ui->hand, QStringLiteral("raiseButton"));
    ui->hand->setIconSize(QSize(37, 37));
    ui->audioSlider->hide();
    ui->invCloseNoteWidget->hide();
}

} // namespace

void LivePlayerFrame::applyPlayerLayout()
{
    placeForTeachingLayout(ui, false);
    closeQualityPopup();
    ui->streamControl->show();
}

void LivePlayerFrame::applyTeacherVideoLayout()
{
    placeForTeachingLayout(ui, true);
    closeQualityPopup();
    ui->streamControl->show();
}

void LivePlayerFrame::hideTimeControls()
{
    // A live stream has no position: the time controls go and their spacer
    // takes the room.
    const bool hidden = m_bSeatMode;
    ui->timeLabel->setHidden(hidden);
    ui->seekControl->setHidden(hidden);
    ui->durationLabel->setHidden(hidden);
    ui->horizontalSpacer_time->changeSize(0, 0, hidden ? QSizePolicy::Expanding : QSizePolicy::Ignored,
                                          QSizePolicy::Minimum);
    ui->horizontalLayout_ctrl->invalidate();
}

void LivePlayerFrame::closeQualityPopup()
{
    ui->widRate->hide();
    showHandWidget();
    showLessonButtons();
}

void LivePlayerFrame::fitVideoWidth()
{
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!engine)
        return;
    const int frameWidth = width();
    int videoWidth = frameWidth;
    // Only the standing teacher's picture leaves room for the right panel;
    // the other layouts lay the panel over the video.
    if (m_iTeachMode == 1 && m_iTeacherType == 1 && m_bRightShown)
        videoWidth = static_cast<int>(frameWidth * kVideoWidthShare);
    engine->widget()->setFixedWidth(videoWidth);
}

void LivePlayerFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    emit SigSetTitleText(lesson->lesson_name);

    const int w = width();
    const int h = height();
    if (w > 0 && h > 0) {
        // Sizes follow a 1920x1080 design, in single precision.
        m_iTeacherViewMargin = static_cast<int>(static_cast<float>(h) / 1080.0f * 14.0f + 0.5f - 1.0f);
        m_iVideoOffsetY =
            static_cast<int>((static_cast<float>(h) - static_cast<float>(w) / 1920.0f * 1080.0f) * 0.5f);
    }
    ui->verticalLayout->setContentsMargins(0, m_iVideoOffsetY + m_iTeacherViewMargin, 0, 10);
    ui->verticalLayout->setSpacing(m_iTeacherViewMargin);

    const int videoColumn = static_cast<int>(w * 0.81);
    ui->mainlayout->setColumnMinimumWidth(0, videoColumn);
    ui->mainlayout->setColumnMinimumWidth(1, w - videoColumn);

    if (m_pContext->m_screenState == ScreenFull) {
        ZLOG << "FULLSCREEN " << w << " " << ui->webViewWidget->width() << " " << ui->rightWidget->width();
        ui->mainlayout->setContentsMargins(0, 0, 0, 0);
        ui->teachLayout->setRowMinimumHeight(2, 14);
    } else {
        ZLOG << "NORMAlL " << w << " " << ui->webViewWidget->width();
        ui->mainlayout->setContentsMargins(0, 0, 0, 0);
        ui->teachLayout->setRowMinimumHeight(2, 2);
        ui->rightWidget->resize(w * 240 / 1040, ui->rightWidget->height());
    }

    fitVideoWidth();
    ui->rightWidget->setFixedWidth(static_cast<int>(w - w * kVideoWidthShare));

    const QSize size = event->size();
    int videoHeight = static_cast<int>(size.width() / 1920.0 * 266);
    if (videoHeight <= 176)
        videoHeight = 177;
    ui->teachVideo->setFixedHeight(videoHeight);
    ui->usrVideoWidget->setFixedHeight(videoHeight);

    const int noticeHeight = size.height() * 60 / 1080;
    ui->notificationWidget->setStyleSheet(
        QStringLiteral("max-width:348px;max-height:60px;background:rgba(254,177,15,1);opacity:1;border-radius:")
        + QString::number(noticeHeight / 2) + QStringLiteral("px;"));
    ui->notificationWidget->setFixedHeight(noticeHeight);
}

void LivePlayerFrame::setFullScreen(bool full)
{
    m_bFullScreen = full;
    // The idle watcher hides the control bar on a resting cursor only in full
    // screen.
    m_publicPlayer.m_watching = full;
    ChangeStyleSheet();

    int barBottom = 0;
    int buttonRight = 24;
    int questionRight = 20;
    if (full) {
        handleLeave();
        barBottom = 30;
        buttonRight = 35;
        questionRight = 30;
    } else {
        handleEnter();
    }
    ui->horizontalLayout_10->setContentsMargins(9, 9, 0, 9);
    ui->horizontalLayout_17->setContentsMargins(0, 0, buttonRight, barBottom);
    ui->horizontalLayout_18->setContentsMargins(0, 0, questionRight, 16);
    ui->horizontalLayout_15->setContentsMargins(0, 0, buttonRight, 16);

    showSeatAvatar();
    SetRateBtnStyle(static_cast<VideoRateEM>(m_pContext->getRate()));
}

void LivePlayerFrame::handleEnter()
{
    ui->videoContrl->show();
    m_bCtrlBarShown = true;
    setCursor(Qt::ArrowCursor);
}

void LivePlayerFrame::handleLeave()
{
    ui->videoContrl->hide();
    m_bCtrlBarShown = false;
    ui->audioSlider->hide();
    ui->notesBtn->hide();
    ui->handWidget->hide();
    ui->widget_get_event->hide();
    ui->audioStreamWidget->hide();
    m_bPopupShown = false;
}

void LivePlayerFrame::SltEnter()
{
    showLessonButtons();
    showHandWidget();
    ui->videoContrl->show();
    m_bCtrlBarShown = true;
    setCursor(Qt::ArrowCursor);
}

void LivePlayerFrame::SltLeave()
{
    setCursor(Qt::BlankCursor);
    handleLeave();
}

void LivePlayerFrame::handleRightControl()
{
    if (m_bRightShown) {
        ui->rightWidget->hide();
        QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("Expand"));
        placeForRightPanel(ui, true);
    } else {
        ShowRightWidget();
    }
    emit HideRightCtrl(ui->rightWidget->isVisibleTo(this), m_pContext->m_lessonInfo->teach_mode != 1);
    m_bRightShown = !m_bRightShown;
    fitVideoWidth();
}

void LivePlayerFrame::ShowRightWidget()
{
    ui->rightWidget->show();
    QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("shrink"));
    placeForRightPanel(ui, false);
}

void LivePlayerFrame::handleGoBack()
{
    ZLOG << "进入 handleGoBack";
    // Leaving is asked for from several places (back button, expired login,
    // kick-out); it runs once, and not again while the seat leaves its room.
    if (m_bWentHome || m_bSeatExitPending) {
        ZLOG << "已在离开课堂，忽略";
        return;
    }
    m_publicPlayer.handleStopTimer();
    hide();

    if (m_pSpeakFrame) {
        m_pSpeakFrame->closeInvVideo();
        const QLiveData *live = m_pContext->m_lessonInfo->live_data;
        if (m_bInvited || (live && live->has_speak == QLatin1String("1"))) {
            // The lesson is left once the panel reports that the room is left
            // (sigExitRoom, possibly before closeInv returns).
            m_bSeatExitPending = true;
            m_pSpeakFrame->closeInv(true);
            return;
        }
    }
    handelGoBackHaveInv();
}

void LivePlayerFrame::handleExitRoom(QString szReason)
{
    Q_UNUSED(szReason)
    ZLOG << "进入 handleExitRoom";
    handelGoBackHaveInv();
}

void LivePlayerFrame::handelGoBackHaveInv()
{
    if (m_bWentHome)
        return;
    m_bWentHome = true;
    m_bSeatExitPending = false;
    handleClose();

    if (IsCommentCheck()) {
        QPointer<LivePlayerFrame> self(this);
        {
            Review review;
            review.exec();
        }
        // The review ran its own event loop; this frame may be gone now, so
        // nothing of it is touched below.
        if (!self)
            ZLOG << "课程评价期间直播页面已删除";
    }
    ServerContext::instance()->goBackHome();
}

void LivePlayerFrame::handleClose()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    ZLOG << "进入 handleClose ";
    if (m_pForumView) {
        m_pForumView->close();
        m_pForumView->deleteLater();
        m_pForumView = nullptr;
    }
    if (m_pPlayer)
        m_pPlayer->stop();
    if (m_pSpeakFrame) {
        ZLOG << "CLOSECLOSECLOSECLOSE";
        // This may run inside the panel's own signal (its room exit): it is
        // deleted once that returns, and taken off the frame so that deleting
        // the frame meanwhile does not take it along.
        SpeakVideoFrame *panel = m_pSpeakFrame;
        m_pSpeakFrame = nullptr;
        // No room exit is awaited any more: a go-back after this leaves at once.
        m_bSeatExitPending = false;
        disconnect(panel, nullptr, this, nullptr);
        ui->usrVideoLayout->removeWidget(panel);
        panel->hide();
        panel->setParent(nullptr);
        panel->deleteLater();
    }
    QWidget *host = m_pMainWidget ? m_pMainWidget->parentWidget() : nullptr;
    if (host) {
        host->close();
        // A container that is a window of its own goes with the frame. One
        // inside the lesson view is the lesson view's grid: it also holds the
        // library engine's video widget, which the lesson view deletes itself,
        // so it goes with the lesson window instead.
        if (host->isWindow())
            host->deleteLater();
    }
    ZLOG << "handleClose 完成";
}

} // namespace zorv
