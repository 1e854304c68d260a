// The recorded-lesson frame's heartbeat, end of play, snapshots and answer
// sheets.
#include "recordplayerframe.h"

namespace zorv {

void RecordPlayerFrame::handleHeartbeat() {}

void RecordPlayerFrame::handlePostHeartbeat(QByteArray, int, int) {}

void RecordPlayerFrame::PlayOver() {}

void RecordPlayerFrame::handleSnapshot() {}

void RecordPlayerFrame::handleScreenshot(QByteArray, int, int) {}

void RecordPlayerFrame::handleAnswerSheet(QByteArray, int, int) {}

void RecordPlayerFrame::handleRecEventData(QByteArray byNetRes, int isErr, int index)
{
    handleAnswerSheet(byNetRes, isErr, index);
}

} // namespace zorv
