// The recorded-lesson frame's time line, review check, notes, right column and
// the routines that show and hide the form's controls.
#include "recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "logging.h"
#include "player.h"
#include "qhttp.h"
#include "qhttpclient.h"
#include "qlessoninfoent.h"
#include "qplayerbase.h"

#include <QPaintEvent>
#include <QResizeEvent>

namespace zorv {

namespace {
constexpr qint64 kLastSecondMs = 1000;
} // namespace

void RecordPlayerFrame::SltResThread(int, const QString &) {}

void RecordPlayerFrame::fireTimeLineEvents(qint64) {}

void RecordPlayerFrame::handleShowImgByType(PlayBackStc) {}

void RecordPlayerFrame::paintHoveredMarker() {}

void RecordPlayerFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
}

void RecordPlayerFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
}

void RecordPlayerFrame::CheckIsShowComment()
{
    const QString url = m_context->confValue(QStringLiteral("checkIsShowComment"));
    if (url.isEmpty()) {
        ZLOG << "检查是否需要显示课程评价 -- 请求路径：" << url;
        return;
    }
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    QCommentShow body;
    body.lesson_id = lesson->lesson_id.toInt();
    body.student_lesson_token = lesson->student_lesson_token;
    body.QBaseEntity::student_course_id = lesson->student_course_id;
    startRequestWorker();
    emit m_requestClient->http()->SigPost(m_context->token(), url, body.ToJson(), CheckReview);
}

void RecordPlayerFrame::handleCheckReview(QByteArray, int, int) {}

void RecordPlayerFrame::handleNoteBtn()
{
    const qint64 duration = (m_player && m_player->m_curPlayer) ? m_player->m_curPlayer->duration() : 0;
    const bool popupOpen =
        ui->audioSlider->isVisible() || ui->streamControl->isVisible() || ui->speedControl->isVisible();
    ui->NoteBtn->setVisible(!m_bOver && duration - m_iCurPos > kLastSecondMs && !popupOpen);
}

void RecordPlayerFrame::handleNoteClick() {}

void RecordPlayerFrame::handleNoteOver(QString) {}

void RecordPlayerFrame::hanldeMinTest(QString, QString) {}

void RecordPlayerFrame::handleRightCtrl() {}

void RecordPlayerFrame::handleRightCtrlEx(bool) {}

void RecordPlayerFrame::setFullScreen(bool full, bool hidePanel)
{
    m_fullScreen = full;
    m_publicPlayer.m_watching = full;
    const int state = m_context->m_screenState;
    if (state == ScreenFull || state == ScreenMaximized)
        ui->fullScreenBtn->setChecked(true);
    else if (state == ScreenNormal)
        ui->fullScreenBtn->setChecked(false);
    handleRightCtrlEx(!(full && hidePanel));
}

bool RecordPlayerFrame::handleRedPackets(QJsonValue)
{
    return true;
}

void RecordPlayerFrame::SltNotifyWebShowImg(QString) {}

void RecordPlayerFrame::showTimeControls()
{
    QSpacerItem *spacer = ui->horizontalSpacer;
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
    for (PlayBackStc &mark : m_playBackList)
        mark.fired = false;
}

} // namespace zorv
