// The recorded-lesson frame's time line, review check, notes, right column and
// the routines that show and hide the form's controls.
#include "lesson/recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "cefview/qcefwebview.h"
#include "classroom/redpacketdialog.h"
#include "common/layoutwidget.h"
#include "common/qmsgdlg.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qtimelinedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>

namespace zorv {

namespace {
// One second of tolerance, used both for "at the end of the lesson" and for "time left for a
// note".
constexpr qint64 kLastSecondMs = 1000;
// Only answer-card markers are drawn on the slider; markers of the first four
// event types fire.
constexpr int kAnswerCardEvent = 2;
constexpr int kFirstMarkerEvent = 1;
// The range is inclusive: types 1 to 4 are kept and all others are dropped.
constexpr int kLastMarkerEvent = 4;
// Right column: its share of the frame's width while it is shown, and the
// grid's column weights with and without it.
constexpr double kVideoShareWithPanel = 0.815;
// The column weights go to the layout widget's setStretch along with the row weights below.
const QString kStretchWithPanel = QStringLiteral("522,522,236");
const QString kStretchWithoutPanel = QStringLiteral("520,520,0");
const QString kRowStretch = QStringLiteral("1,1,1");
// The seat panels are drawn for a 1080-pixel-high frame and never smaller
// than the second value.
constexpr int kDesignHeightPx = 1080;
// With the constants below: a 720 px high frame gives 720*266/1080 = 177 px, a 700 px one gives
// 172, which is at most 176 and so becomes 177, and a 1080 px one gives 266.
constexpr int kSeatVideoHeightPx = 266;
constexpr int kSeatVideoFloorPx = 176;
constexpr int kSeatVideoMinPx = 177;
// 1080 px gives a 60 px notice bar with a 30 px radius; 720 px gives 40 px with a 20 px radius.
constexpr int kNoticeHeightPx = 60;
// The hover picture stands this far above the frame's bottom edge, over the
// slider and the play button.
constexpr int kHoverBottomMarginPx = 12;
} // namespace

// An empty reply is ignored, and a failed one leaves the current markers untouched.
void RecordPlayerFrame::SltResThread(int iOpType, const QString &strData)
{
    if (strData.isEmpty())
        return;
    QTimeLineData timeLine;
    timeLine.AnalyzeJosnToEntity(strData);
    ZLOG << "---iOpType:" << iOpType;
    if (timeLine.status_code != 200) {
        // The lesson plays on with the markers it has.
        ZLOG << "获取时间轴数据失败！---------------------------";
        QMsgDlg dialog;
        dialog.setMsgText(QStringLiteral("网络异常."));
        dialog.exec();
        return;
    }

    // The list is rebuilt from scratch. Each marker starts unplaced at x -100 until the next paint
    // computes its place, and starts unfired.
    m_playBackList.clear();
    const QVector<QEventItem> events = timeLine.getEventList();
    for (const QEventItem &event : events) {
        if (event.event_type < kFirstMarkerEvent || event.event_type > kLastMarkerEvent)
            continue;
        PlayBackStc mark;
        mark.eventType = event.event_type;
        // toLongLong gives 0 for text that is not a number, which puts such a marker at the
        // lesson's start.
        mark.videoMillisecond = event.video_millisecond.toLongLong();
        mark.eventObjectId = event.event_object_id.toLongLong();
        mark.markerX = -100;
        mark.fired = false;
        m_playBackList.append(mark);
    }
    // The paint places the new markers on the slider.
    update();
}

// A marker fires when its time lies in the window from just after the last checked position up to
// and including the new one. With a last position of 10000 and a new one of 10500, a marker at
// 10200 fires, while one at 10000 belonged to the previous window. Its fired flag keeps it from
// firing again until resetPlayBackFired clears it.
void RecordPlayerFrame::fireTimeLineEvents(qint64 position)
{
    for (PlayBackStc &mark : m_playBackList) {
        // While m_jumped is set, no marker fires on this call.
        if (m_lastEventPos < mark.videoMillisecond && mark.videoMillisecond <= position && !mark.fired && !m_jumped) {
            mark.fired = true;
            const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
            QEventItem event;
            // The lesson id and token are written through the QBaseEntity scope explicitly.
            event.QBaseEntity::lesson_id = lesson->lesson_id.toInt();
            event.QBaseEntity::student_lesson_token = lesson->student_lesson_token;
            event.student_course_id = lesson->student_course_id;
            event.event_type = mark.eventType;
            event.event_object_id = QString::number(mark.eventObjectId);
            ZLOG << "时间轴事件 --- event_type:" << mark.eventType << " --- event_object_id:" << mark.eventObjectId
                 << " --- video_millisecond:" << mark.videoMillisecond;
            startRequestWorker();
            emit m_requestClient->http()->SigGet(m_context->token(), m_context->confValue(QStringLiteral("RecEventData")),
                                                 event.ToUrlQuery(), RecEventData);
        }
    }
    // After a jump this check only takes the new position as its start.
    m_lastEventPos = position;
    // The position is stored even after a jump, so the next call's window starts at the jump
    // target and skips the markers that were jumped over.
    m_jumped = false;
}

void RecordPlayerFrame::handleShowImgByType(PlayBackStc playbackStc)
{
    // The hovered marker is remembered here; the paint scheduled next draws its picture when it is
    // an answer card.
    m_curPlayBack = playbackStc;
    update();
}

// Returns 0 when there is no player or engine; callers treat 0 as "no place for markers".
qint64 RecordPlayerFrame::engineDuration() const
{
    return (m_player && m_player->m_curPlayer) ? m_player->m_curPlayer->duration() : 0;
}

void RecordPlayerFrame::paintHoveredMarker()
{
    // A media of unknown length has no place for a marker.
    const qint64 duration = engineDuration();
    if (duration <= 0 || m_answerCardImage.isNull())
        return;
    const InheritedSlider *slider = ui->seekControl;
    // A slider 800 px wide over 400000 ms gives 0.002 px/ms, so a marker at 100000 ms sits 200 px
    // in, plus the slider's x and half the flag's width.
    const double pixelsPerMs = static_cast<double>(slider->width()) / static_cast<double>(duration);
    const int flagHalf = slider->markerImage().width() / 2;
    // The picture's top edge is placed above both the slider and the play button.
    const int top = height() - kHoverBottomMarginPx - slider->height() - ui->playAndPauseBtn->height();

    QPainter painter(this);
    for (PlayBackStc &mark : m_playBackList) {
        // A marker matches the hovered one only when both its type and its time agree.
        if (mark.eventType != m_curPlayBack.eventType || mark.videoMillisecond != m_curPlayBack.videoMillisecond)
            continue;
        const int left = static_cast<int>(pixelsPerMs * static_cast<double>(mark.videoMillisecond) + slider->x() + flagHalf);
        const QRect rect(left, top, m_answerCardImage.width(), m_answerCardImage.height());
        painter.drawImage(rect, m_answerCardImage);
        // Asked once per new place: a repaint asked for on every paint would
        // never end.
        if (mark.imageRect != rect) {
            mark.imageRect = rect;
            update(rect);
        }
    }
}

void RecordPlayerFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Nothing extra is drawn while the slider is hidden, as it is while the lesson starts up.
    if (ui->seekControl->isHidden())
        return;
    if (m_curPlayBack.eventType == kAnswerCardEvent)
        paintHoveredMarker();

    const qint64 duration = engineDuration();
    if (duration <= 0)
        return;
    const float sliderWidth = static_cast<float>(ui->seekControl->width());
    bool placed = false;
    for (PlayBackStc &mark : m_playBackList) {
        if (mark.eventType != kAnswerCardEvent)
            continue;
        // The x is relative to the slider. For example, 800 px over 400000 ms puts a marker at
        // 100000 ms at x 200.
        mark.markerX = static_cast<int>(sliderWidth / static_cast<float>(duration)
                                        * static_cast<float>(mark.videoMillisecond));
        placed = true;
    }
    // The slider gets a new copy of the list only when at least one answer card was placed.
    if (placed)
        ui->seekControl->setPlayBackList(m_playBackList);
}

void RecordPlayerFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The title is sent again on every resize.
    emit SigSetTitleText(m_context->m_lessonInfo->lesson_name_custom_show);
    ZLOG << "frame width:" << width();

    const int h = event->size().height();
    int seatHeight = h * kSeatVideoHeightPx / kDesignHeightPx;
    if (seatHeight <= kSeatVideoFloorPx)
        seatHeight = kSeatVideoMinPx;
    ui->teachVideo->setFixedHeight(seatHeight);
    ui->usrVideoWidget->setFixedHeight(seatHeight);
    fitVideoWidth();

    const int noticeHeight = h * kNoticeHeightPx / kDesignHeightPx;
    ui->notificationWidget->setStyleSheet(
        QStringLiteral("max-width:348px;max-height:60px;background:rgba(254,177,15,1);opacity:1;border-radius:%1px;")
            .arg(noticeHeight / 2));
    ui->notificationWidget->setFixedHeight(noticeHeight);
}

void RecordPlayerFrame::fitVideoWidth()
{
    QWidget *video = (m_player && m_player->m_curPlayer) ? m_player->m_curPlayer->widget() : nullptr;
    if (!video)
        return;
    // A 1920 px frame with the right column shown gives the video 1920*0.815 = 1564 px; without
    // the column the video gets the full width.
    video->setFixedWidth(ui->rightWidget->isHidden() ? width()
                                                     : static_cast<int>(width() * kVideoShareWithPanel));
}

void RecordPlayerFrame::CheckIsShowComment()
{
    const QString url = m_context->confValue(QStringLiteral("checkIsShowComment"));
    // Without a configured url no check is made, and m_showReview keeps its value.
    if (url.isEmpty()) {
        ZLOG << "检查是否需要显示课程评价 -- 请求路径：" << url;
        return;
    }
    const QJsonObject body = QCommentShow::ForLesson(*m_context->m_lessonInfo);
    startRequestWorker();
    emit m_requestClient->http()->SigPost(m_context->token(), url, body, CheckReview);
}

void RecordPlayerFrame::handleCheckReview(QByteArray byNetRes, int, int)
{
    QCommentShow reply;
    reply.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    if (reply.status_code != 200) {
        ZLOG << "检查是否需要显示课程评价 -- 错误信息：" << reply.message;
        return;
    }
    ZLOG << "检查是否需要显示课程评价 :" << reply.is_show;
    // Only the string "1" turns the review on; any other value turns it off.
    m_showReview = reply.is_show == QLatin1String("1");
    // The check made at construction only tells the later ones what to do;
    // the one past 85 % opens the review itself when the lesson is at its
    // end. The end panel may have opened it already: its input stays.
    if (m_showReview && !m_reviewCheckAtStart && m_duration > 0 && qAbs(m_iCurPos - m_duration) <= kLastSecondMs
        && !m_review.isVisible()) {
        // m_reviewShown is set before the modal loop starts.
        m_reviewShown = true;
        m_review.resetInput();
        // The review's modal loop runs the whole client; the frame may be
        // closed meanwhile.
        const QPointer<RecordPlayerFrame> self(this);
        m_review.exec();
        // If the frame was destroyed during the dialog, no member may be touched after exec
        // returns.
        if (!self)
            return;
    }
}

void RecordPlayerFrame::handleNoteBtn()
{
    const qint64 duration = engineDuration();
    const bool popupOpen =
        ui->audioSlider->isVisible() || ui->streamControl->isVisible() || ui->speedControl->isVisible();
    // The button shows only when the lesson is not over, more than a second remains, and none of
    // the volume, stream or speed popups is open. An unknown duration of 0 gives a negative
    // remainder and hides it.
    ui->NoteBtn->setVisible(!m_bOver && duration - m_iCurPos > kLastSecondMs && !popupOpen);
}

void RecordPlayerFrame::handleNoteClick()
{
    if (!m_noteReady)
        return;
    // One note at a time: the page says when it has taken this one.
    m_noteReady = false;
    ui->NoteBtn->setEnabled(false);
    if (m_lessonView) {
        QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
        // The page gets the note time in whole seconds.
        const qint64 seconds = engine ? engine->position() / 1000 : 0;
        const QJsonObject message{{QStringLiteral("oper"), QStringLiteral("to-notes")},
                                  {QStringLiteral("time"), seconds}};
        m_lessonView->sendJsonToWeb(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    // The snapshot and its upload follow the page message; handleSnapshot's result is not used
    // here.
    handleSnapshot();
}

void RecordPlayerFrame::handleNoteOver(QString)
{
    m_noteReady = true;
    ui->NoteBtn->setEnabled(true);
}

void RecordPlayerFrame::hanldeMinTest(QString szCountDown, QString szName)
{
    ZLOG << "hanldeMinTest --- " << szCountDown << " --- " << szName;
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    if (!engine)
        return;
    // Each call flips between pause and play; without an engine it does nothing.
    if (engine->isPaused())
        engine->resume();
    else
        engine->pause();
}

void RecordPlayerFrame::showRightPanel(bool show)
{
    QWidget *video = (m_player && m_player->m_curPlayer) ? m_player->m_curPlayer->widget() : nullptr;
    if (show) {
        ui->rightWidget->show();
        QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("shrink"));
        if (video)
            video->setFixedWidth(static_cast<int>(width() * kVideoShareWithPanel));
        // The column weights change along with the widths, so the layout widget matches the shown
        // or hidden column.
        m_layoutWidget->setStretch(kStretchWithPanel, kRowStretch);
    } else {
        ui->rightWidget->hide();
        QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("Expand"));
        if (video)
            video->setFixedWidth(width());
        ZLOG << "frame width:" << width();
        m_layoutWidget->setStretch(kStretchWithoutPanel, kRowStretch);
    }
}

void RecordPlayerFrame::relayout()
{
    // A size change there and back runs resizeEvent with the new column.
    const QSize current = size();
    // Shrinking by one pixel and growing back runs two resize events, the last one at the original
    // size.
    resize(current.width() - 1, current.height() - 1);
    resize(current);
}

void RecordPlayerFrame::handleRightCtrl()
{
    // Toggles the column. The signal carries its new visibility, and true as the second argument
    // for any teach_mode other than 1.
    showRightPanel(ui->rightWidget->isHidden());
    emit HideRightCtrl(!ui->rightWidget->isHidden(), m_context->m_lessonInfo->teach_mode != 1);
    relayout();
}

void RecordPlayerFrame::handleRightCtrlEx(bool bShow)
{
    showRightPanel(bShow);
    // Unlike the toggle, this path always sends false as the second argument.
    emit HideRightCtrl(bShow, false);
    relayout();
}

void RecordPlayerFrame::setFullScreen(bool full, bool hidePanel)
{
    m_fullScreen = full;
    m_publicPlayer.m_watching = full;
    const int state = m_context->m_screenState;
    // The button follows the context's screen state rather than full; any other state leaves the
    // button as it is.
    if (state == ScreenFull || state == ScreenMaximized)
        ui->fullScreenBtn->setChecked(true);
    else if (state == ScreenNormal)
        ui->fullScreenBtn->setChecked(false);
    // The right column is hidden only when both full and hidePanel are set.
    handleRightCtrlEx(!(full && hidePanel));
}

bool RecordPlayerFrame::handleRedPackets(QJsonValue value)
{
    // Values that are not objects show nothing; the call reports true either way.
    if (value.isObject()) {
        RedPacketDialog dialog;
        dialog.m_redPacket.AnalyzeData(value.toObject());
        dialog.exec();
    }
    return true;
}

void RecordPlayerFrame::SltNotifyWebShowImg(QString) {}

void RecordPlayerFrame::showTimeControls()
{
    QSpacerItem *spacer = ui->horizontalSpacer;
    // While the lesson starts up, the time controls are hidden and the spacer expands to fill
    // their room; afterwards the spacer is ignored so the slider takes the width.
    if (m_initializing) {
        ui->timeLabel->hide();
        ui->seekControl->hide();
        ui->durationLabel->hide();
        spacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        ui->timeLabel->show();
        ui->seekControl->show();
        ui->durationLabel->show();
        spacer->changeSize(0, 0, QSizePolicy::Ignored, QSizePolicy::Minimum);
    }
    // The bar's layout must be invalidated, or the spacer's new size policy does not take effect.
    ui->horizontalLayout_bar->invalidate();
}

void RecordPlayerFrame::hideSeatPanels()
{
    ui->teachVideo->hide();
    ui->notificationWidget->hide();
    ui->usrVideoWidget->hide();
    ui->srcBtn->hide();
    ui->hdBtn->hide();
    ui->sdBtn->hide();
    ui->ldBtn->hide();
    ui->audioSlider->hide();
    ui->streamControl->hide();
    ui->speedControl->hide();
    ui->streamControl->show();
}

void RecordPlayerFrame::resetPlayBackFired()
{
    // Clearing every flag lets each marker fire again once playback passes it.
    for (PlayBackStc &mark : m_playBackList)
        mark.fired = false;
}

} // namespace zorv
