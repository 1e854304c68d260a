// The live-lesson frame's heartbeat, report polling and learning report.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

namespace zorv {

void LivePlayerFrame::handleHeartbeat() {}

void LivePlayerFrame::handlePostHeartbeat(QByteArray, int, int) {}

void LivePlayerFrame::handleReport() {}

void LivePlayerFrame::handleReportStatus(QByteArray, int, int) {}

void LivePlayerFrame::handleLessonReport(QByteArray, int, int) {}

void LivePlayerFrame::showLearningReport() {}

void LivePlayerFrame::deleteReportWindow() {}

} // namespace zorv
