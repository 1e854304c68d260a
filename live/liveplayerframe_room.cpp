// The live-lesson frame's room messages: live start, end and unpushed stream,
// notices, flowers, the kick-out, chat pictures, the notes-over page command,
// the chat page's load and the player's opened signal.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

namespace zorv {

bool LivePlayerFrame::handleLiveStart(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleLiveEnd(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleLiveUnpushed(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleLiveStreamUnpushed(QJsonValue)
{
    return true;
}

void LivePlayerFrame::handleLiveNotice(QJsonValue) {}

void LivePlayerFrame::handlePublicChat(QJsonValue) {}

void LivePlayerFrame::handlePreview(QString) {}

void LivePlayerFrame::requestChatPicture(int) {}

bool LivePlayerFrame::handleFlower(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleOutSide(QJsonValue)
{
    return true;
}

void LivePlayerFrame::handleNoteOver(QString) {}

void LivePlayerFrame::handleForumLoadFinish() {}

void LivePlayerFrame::handleOpened() {}

bool LivePlayerFrame::handleInviteSpeakConfirm(QJsonValue)
{
    return true;
}

} // namespace zorv
