// The live-lesson frame's speaking seat: invitations, the seat's end, the
// seat pupil's avatar and the teacher's real-time picture.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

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

void LivePlayerFrame::requestSeatAvatar(const QString &) {}

void LivePlayerFrame::handleSpkRspHeadImg(QByteArray, int, int) {}

void LivePlayerFrame::closeInvSpeakView() {}

void LivePlayerFrame::handleTXRTCErrorShow(QString) {}

void paintTeacherPicture(QImage) {}

} // namespace zorv
