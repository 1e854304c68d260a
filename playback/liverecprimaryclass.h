#pragma once

#include "playback/replayframebase.h"

namespace Ui {
class LiveRecPrimaryClass;
}

namespace zorv {

// The replay frame of a primary class (teach_type "2"): five speeds, no
// teacher-video menu, a leave button on the end panel.
class LiveRecPrimaryClass : public ReplayFrameBase
{
    Q_OBJECT
public:
    // The parent is not used: the lesson view puts the frame in its layout.
    explicit LiveRecPrimaryClass(Player *player, QWidget *parent = nullptr);
    ~LiveRecPrimaryClass() override;

protected:
    void setupForm() override;
    void connectVariant() override;

private:
    Ui::LiveRecPrimaryClass *m_ui = nullptr;
};

} // namespace zorv
