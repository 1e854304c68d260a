// The live-lesson frame's snapshots and notes, the chat-picture list, the
// review check's reply and the latest-question fetch.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

namespace zorv {

bool LivePlayerFrame::handleSnapshot()
{
    return false;
}

void LivePlayerFrame::handleScreenshot(QByteArray, int, int) {}

void LivePlayerFrame::handleNotes() {}

void LivePlayerFrame::SltChatImg(QByteArray, int, int) {}

void LivePlayerFrame::handleCheckReview(QByteArray, int, int) {}

bool LivePlayerFrame::IsCommentCheck()
{
    return false;
}

void LivePlayerFrame::handleLivePlayGetEvent() {}

void LivePlayerFrame::handleGetLivePlayQuestionData(QByteArray, int, int) {}

void LivePlayerFrame::showFrameToast(const QString &) {}

} // namespace zorv
