// The live-lesson frame's layout: grid placements of the two teaching
// layouts, size and full screen, the control bar with mouse activity, the
// right panel and leaving the lesson.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

namespace zorv {

void LivePlayerFrame::applyPlayerLayout() {}

void LivePlayerFrame::applyTeacherVideoLayout() {}

void LivePlayerFrame::hideTimeControls() {}

void LivePlayerFrame::fitVideoWidth() {}

void LivePlayerFrame::closeQualityPopup() {}

void LivePlayerFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
}

void LivePlayerFrame::setFullScreen(bool full)
{
    m_bFullScreen = full;
}

void LivePlayerFrame::handleEnter() {}

void LivePlayerFrame::handleLeave() {}

void LivePlayerFrame::SltEnter() {}

void LivePlayerFrame::SltLeave() {}

void LivePlayerFrame::handleRightControl() {}

void LivePlayerFrame::ShowRightWidget() {}

void LivePlayerFrame::handleGoBack() {}

void LivePlayerFrame::handelGoBackHaveInv() {}

void LivePlayerFrame::handleClose() {}

} // namespace zorv
