// The live-lesson frame's speaking seat: invitations, the seat's end, the
// seat pupil's avatar and the teacher's real-time picture.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "logging.h"
#include "qhttp.h"
#include "qhttpclient.h"
#include "qlessoninfoent.h"
#include "schoolhosts.h"
#include "servercontext.h"

#include <QUrl>
#include <QUrlQuery>

namespace zorv {

bool LivePlayerFrame::handleInviteSpeak(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleInviteSpeakResponse(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleInviteSpeakMessage(QJsonValue)
{
    return true;
}

void LivePlayerFrame::handleInviteSpeakCLose(QJsonValue) {}

void LivePlayerFrame::endSpeakSeat() {}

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

void LivePlayerFrame::closeInvSpeakView() {}

void LivePlayerFrame::handleTXRTCErrorShow(QString) {}

void paintTeacherPicture(QImage) {}

} // namespace zorv
