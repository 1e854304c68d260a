// The live-lesson frame's hand-up: the teacher opens and closes it, the pupil
// raises the hand.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

namespace zorv {

bool LivePlayerFrame::handleOpenHandUp(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleCloseHandUp(QJsonValue)
{
    return true;
}

bool LivePlayerFrame::handleHandUp(QJsonValue)
{
    return true;
}

void LivePlayerFrame::handleRaiseHand() {}

void LivePlayerFrame::handleRaiseHandRes(QByteArray, int, int) {}

} // namespace zorv
