// The live-lesson frame's speaking seat: invitations, the seat's end, the
// seat pupil's avatar and the teacher's real-time picture.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "classroom/samplenoteframe.h"
#include "context/servercontext.h"
#include "core/duetimer.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "live/speakvideoframe.h"
#include "ui_speakvideoframe.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace zorv {

namespace {

// How long the closing note and a seat error stay on the frame.
constexpr int kSeatNoteMs = 3000;
// The stream's volume once the seat is left.
constexpr int kVolumeAfterSeat = 80;

const QString kOnSeatSuffix = QStringLiteral("上提问席");

// A text key of a room message: its string value, else empty.
QString textKey(const QJsonObject &data, const QString &key)
{
    const QJsonValue value = data.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

bool LivePlayerFrame::handleInviteSpeak(QJsonValue value)
{
    ZLOG << "进入 handleInviteSpeak:" << value;
    // A lesson being left no longer goes on camera.
    if (m_bClosed) {
        ZLOG << "课堂已关闭，忽略邀请";
        return true;
    }
    emit ui->invShowHidenBtn->clicked(false);
    m_bInvited = true;
    // A new seat starts unconfirmed: an acceptance left over from a seat that
    // live_end or an unpushed stream closed must not arm this seat's note.
    m_bInviteAccepted = false;
    ui->usrVideoWidget->show();

    const QStudentInfo &user = m_pContext->m_loginStorage.user;
    const QString name = ServerContext::maskPhone(user.student_name.isEmpty() ? user.real_name : user.student_name);

    if (!m_pSpeakFrame)
        initialSvf();
    if (ui->techerVideoView->isHidden())
        ui->techerVideoView->show();

    // The room's sound replaces the stream's while on the seat.
    if (m_pPlayer) {
        if (m_pPlayer->m_curPlayer)
            m_pPlayer->m_curPlayer->mute();
        ui->volumSlider->setValue(0);
    }

    ui->usrVideoLayout->addWidget(m_pSpeakFrame, 0, 0);
    m_pSpeakFrame->m_pictureCallback = paintTeacherPicture;
    m_pSpeakFrame->m_bErrorSent = false;
    m_pSpeakFrame->m_bExitRoom = false;
    m_pSpeakFrame->m_inviteData.AnalyzeJosnToEntity(value.toObject());
    m_pSpeakFrame->joinRoom();

    // The invited pupil cannot fold the seat away.
    m_pSpeakFrame->ui->pushButton->show();
    m_pSpeakFrame->ui->lblInviteSpeakStudent->show();
    m_pSpeakFrame->ui->pushButton->hide();
    m_pSpeakFrame->ui->lblInviteSpeakStudent->setText(name);
    ZLOG << "完成 handleInviteSpeak";
    return true;
}

bool LivePlayerFrame::handleInviteSpeakResponse(QJsonValue value)
{
    ZLOG << "进入 handleInviteSpeakResponse:" << value;
    if (m_bInvited) {
        // This pupil's own acceptance: the seat's end will show the closing note.
        m_bInviteAccepted = true;
        return false;
    }
    if (m_bClosed)
        return true;
    const QJsonObject data = value.toObject();
    const QString name = ServerContext::maskPhone(textKey(data, QStringLiteral("student_name")));
    ui->notificationWidget->show();
    ui->invUsrName->setText(name + kOnSeatSuffix);
    requestSeatAvatar(textKey(data, QStringLiteral("student_avatar")));

    if (!m_pSpeakFrame)
        initialSvf();
    ui->usrVideoWidget->show();
    ui->notificationWidget->hide();
    m_pSpeakFrame->ui->pushButton->show();
    m_pSpeakFrame->ui->lblInviteSpeakStudent->show();
    m_pSpeakFrame->ui->lblInviteSpeakStudent->setText(name);
    ZLOG << "完成 handleInviteSpeakResponse";
    return true;
}

bool LivePlayerFrame::handleInviteSpeakMessage(QJsonValue value)
{
    ZLOG << "进入 handleInviteSpeakMessage:" << value;
    const QJsonObject data = value.toObject();
    // Only the text "2" ends the seat; a number is no text and reads as empty.
    if (textKey(data, QStringLiteral("type")) == QLatin1String("2")) {
        endSpeakSeat();
        return true;
    }
    const QString name = ServerContext::maskPhone(textKey(data, QStringLiteral("student_name")));
    ui->invUsrName->setText(name + kOnSeatSuffix);
    const int onSeat = jsonValueToInt(data.value(QStringLiteral("student_user_id")));
    const int self = m_pContext->m_loginStorage.user.user_id.toInt();
    if (onSeat != self && !m_bClosed) {
        ui->usrVideoWidget->show();
        ui->notificationWidget->hide();
        if (!m_pSpeakFrame)
            initialSvf();
        m_pSpeakFrame->ui->pushButton->show();
        m_pSpeakFrame->ui->lblInviteSpeakStudent->show();
        m_pSpeakFrame->ui->lblInviteSpeakStudent->setText(name);
        requestSeatAvatar(textKey(data, QStringLiteral("student_avatar")));
    }
    ZLOG << "完成 handleInviteSpeakMessage";
    return true;
}

void LivePlayerFrame::handleInviteSpeakCLose(QJsonValue value)
{
    ZLOG << "进入 handleInviteSpeakCLose:" << value;
    endSpeakSeat();
}

void LivePlayerFrame::endSpeakSeat()
{
    ui->notificationWidget->hide();
    ui->usrVideoWidget->hide();
    ui->techerVideoView->hide();
    if (m_pSpeakFrame) {
        m_pSpeakFrame->closeInvVideo();
        m_pSpeakFrame->closeInv(false);
        m_pSpeakFrame->ui->pushButton->show();
        m_pSpeakFrame->ui->lblInviteSpeakStudent->show();
    }
    if (m_bInvited) {
        if (m_pPlayer) {
            if (m_pPlayer->m_curPlayer)
                m_pPlayer->m_curPlayer->unmute();
            ui->volumSlider->setValue(kVolumeAfterSeat);
        }
        if (m_bInviteAccepted) {
            ui->invCloseNoteWidget->show();
            // The timer dies with the frame, so a frame deleted meanwhile is
            // never reached.
            connect(this, &LivePlayerFrame::SigCloseNoteWidget, ui->invCloseNoteWidget, &QWidget::hide,
                    Qt::UniqueConnection);
            DueTimer::singleShot(kSeatNoteMs, this, [this] { emit SigCloseNoteWidget(); });
        }
    }
    m_bInvited = false;
    m_bInviteAccepted = false;
}

void LivePlayerFrame::requestSeatAvatar(const QString &url)
{
    // Only a web address counts as an avatar; the lesson's identity goes
    // only to the school's own hosts (the token too: the request layer adds
    // it only for them).
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ZLOG << "头像地址不是网页地址，不请求：" << url;
        return;
    }
    QUrlQuery query;
    if (isSchoolUrl(address))
        query = m_pContext->m_lessonInfo->ToLessonQuery();
    ZLOG << "GetToken : " << QStringLiteral("***");
    startRequestWorker();
    emit m_pClient->http()->SigGet(m_pContext->token(), url, query, SpkRspHeadImg);
}

// The one handler of avatar replies: the bytes are used whatever the reply
// says; bytes that are no picture show nothing.
void LivePlayerFrame::handleSpkRspHeadImg(QByteArray byNetRes, int, int)
{
    m_byHeadImg = byNetRes;
    showSeatAvatar();
}

void LivePlayerFrame::closeInvSpeakView()
{
    ZLOG << "进入 closeInvSpeakView";
    ui->invCloseNoteWidget->hide();
    if (m_pSpeakFrame)
        m_pSpeakFrame->closeInv(false);
    ui->usrVideoWidget->hide();
    if (m_pPlayer && m_bInvited) {
        if (m_pPlayer->m_curPlayer)
            m_pPlayer->m_curPlayer->unmute();
        ui->volumSlider->setValue(kVolumeAfterSeat);
    }
    m_bInvited = false;
    m_bInviteAccepted = false;
}

void LivePlayerFrame::handleTXRTCErrorShow(QString szErrorMsg)
{
    ZLOG << "进入 handleTXRTCErrorShow:" << szErrorMsg;
    auto *note = new SampleNoteFrame(this);
    note->label()->setText(szErrorMsg);
    note->showOnWidget(this);
    // The note is the timer's context: it goes with the frame.
    DueTimer::singleShot(kSeatNoteMs, note, [note] {
        note->accept();
        note->deleteLater();
    });
}

void paintTeacherPicture(QImage picture)
{
    LivePlayerFrame *frame = LivePlayerFrame::s_pCurrent;
    if (picture.isNull() || !frame || !frame->ui)
        return;
    const QImage copy = picture.copy();
    if (copy.isNull())
        return;
    const int margin = frame->m_iTeacherViewMargin;
    const QSize area(frame->ui->teachVideo->width() - 2 * margin, frame->ui->teachVideo->height() - 2 * margin);
    const QImage scaled = copy.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    frame->ui->techerVideoView->setPixmap(QPixmap::fromImage(scaled));
    frame->ui->techerVideoView->setAlignment(Qt::AlignCenter);
}

} // namespace zorv
