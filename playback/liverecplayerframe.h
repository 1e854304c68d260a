#pragma once

#include "playback/replayframebase.h"

namespace Ui {
class LiveRecPlayerFrame;
}

namespace zorv {

// The replay frame of an ordinary class: three speeds and the teacher-video
// menu (lecture, first and second tutoring video).
class LiveRecPlayerFrame : public ReplayFrameBase
{
    Q_OBJECT
public:
    // The parent is not used: the lesson view puts the frame in its layout.
    explicit LiveRecPlayerFrame(Player *player, QWidget *parent = nullptr);
    ~LiveRecPlayerFrame() override;

public slots:
    void handelRePlayType();
    void handleRePlayMajor();
    void handleRePlayAssistantOne();
    void handleRePlayAssistantTwo();

protected:
    void setupForm() override;
    void connectVariant() override;

private:
    Ui::LiveRecPlayerFrame *m_ui = nullptr;
};

} // namespace zorv
