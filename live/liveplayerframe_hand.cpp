// The live-lesson frame's hand-up: the teacher opens and closes it, the pupil
// raises the hand.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qraisehand.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QJsonObject>
#include <QPushButton>

namespace zorv {

namespace {

// Only this status code in the reply head counts as a raised hand; any other code leaves the
// button as it was.
constexpr int kSucceeded = 200;
// Side of the hand icon in pixels, set again with each icon change here.
constexpr int kHandIconPx = 37;
// Property on the hand button that carries the current hand-up id from the open message to the
// click; handlePlayerStart sets the same property from the lesson's live data.
const char kHandUpIdProperty[] = "hand_up_id";

void setHandIcon(QPushButton *hand, const QString &name)
{
    QPublicPlayer::setThemeButtonIcon(hand, name);
    hand->setIconSize(QSize(kHandIconPx, kHandIconPx));
}

} // namespace

bool LivePlayerFrame::handleOpenHandUp(QJsonValue value)
{
    ZLOG << "进入 handleOpenHandUp : " << value;
    // Anything but an object is ignored, yet the call still reports it as handled.
    if (value.isObject()) {
        setHandIcon(ui->hand, QStringLiteral("raiseButton"));
        // Only a text id is taken: a number leaves the property empty, so a
        // click sends nothing.
        const QJsonValue id = value.toObject().value(QStringLiteral("hand_up_id"));
        ui->hand->setProperty(kHandUpIdProperty, id.isString() ? id.toString() : QString());
        ui->handWidget->show();
        ui->audioStreamWidget->hide();
        // Records that the teacher has opened hand-up; handleCloseHandUp clears it.
        m_bHandUpOpen = true;
    }
    ZLOG << "完成 handleOpenHandUp : ";
    return true;
}

bool LivePlayerFrame::handleCloseHandUp(QJsonValue)
{
    // An int 0 replaces the id, so the check in handleRaiseHand turns away every click after the
    // close.
    ui->hand->setProperty(kHandUpIdProperty, 0);
    setHandIcon(ui->hand, QStringLiteral("raiseButton"));
    ui->handWidget->hide();
    ui->audioStreamWidget->hide();
    m_bHandUpOpen = false;
    ZLOG << " handleCloseHandUp 完成";
    return true;
}

bool LivePlayerFrame::handleHandUp(QJsonValue)
{
    ZLOG << " handleHandUp ";
    return true;
}

void LivePlayerFrame::handleRaiseHand()
{
    ZLOG << "进入 handleRaiseHand";
    const QVariant id = ui->hand->property(kHandUpIdProperty);
    // The id is kept as text: "12" reads as 12 and is sent, while empty, non-numeric or zero text
    // reads as 0 or less and nothing is sent.
    if (id.toInt() <= 0) {
        ZLOG << "id.toInt() <= 0 ----------------------------------------";
        return;
    }
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    QRaiseHand request;
    request.hand_up_id = id.toString();
    // lesson_id is text here and is sent as a number; text that is not a number becomes 0.
    request.lesson_id = lesson->lesson_id.toInt();
    request.student_course_id = lesson->student_course_id;
    request.student_lesson_token = lesson->student_lesson_token;
    const QJsonObject body = request.ToJson();

    const QString url = m_pContext->confValue(QStringLiteral("HandUp"));
    startRequestWorker();
    emit m_pClient->http()->SigPost(m_pContext->token(), url, body, RaiseHand);
    // The body goes through the log's redaction: the lesson token is masked.
    ZLOG << body << " -----  " << url;
    ZLOG << "handleRaiseHand 完成";
}

void LivePlayerFrame::handleRaiseHandRes(QByteArray byNetRes, int, int)
{
    QBaseEntity head;
    head.AnalyzeResponseHead(jsonObjectFromBytes(byNetRes));
    // On success the icon shows the raised state; the id stays on the button, so another click
    // sends the request again.
    if (head.status_code == kSucceeded) {
        setHandIcon(ui->hand, QStringLiteral("handAlready"));
        ZLOG << "change ui image";
        return;
    }
    ZLOG << "举手失败！";
}

} // namespace zorv
