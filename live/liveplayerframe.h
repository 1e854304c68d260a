#pragma once

#include "qquestionevent.h"

#include <QFrame>
#include <QJsonValue>
#include <QString>

namespace zorv {

class Player;

// The frame over the video of a live lesson, as far as the lesson view drives
// it: full screen, going back and the signals the view listens to. The chat
// page, the room messages, the speaking seat and the control bar come with the
// live lessons' own frame. GUI thread only.
class LivePlayerFrame : public QFrame
{
    Q_OBJECT
public:
    explicit LivePlayerFrame(Player *player, QWidget *parent = nullptr);
    ~LivePlayerFrame() override;

    void setFullScreen(bool full);
    // The row of pop-ups above the control bar, whose place the test strip takes.
    QWidget *audioStreamWidget() const { return m_audioStreamWidget; }

    // The lesson view's player facade, not owned.
    Player *m_pPlayer = nullptr;
    // The in-class test strip; null when there is none.
    QWidget *m_pMinTestDlg = nullptr;
    // The class test last handed over by the lesson view.
    QLessonTest m_lessonTest;
    // Set once the frame leaves after a 401 heartbeat reply.
    bool m_bLeaving = false;
    // The layout setFullScreen chose last.
    bool m_fullScreen = false;

signals:
    void sigClose();
    void signalFullScreen();
    void SigSetTitleText(QString szText);
    void SigCloseClassTest();
    void HideRightCtrl(bool visible, bool seatModel);
    void signalShowTest();
    void SigGetquestionEvent(QJsonValue value, bool isAnswered);
    void SigGetH5Event(QJsonValue value);

public slots:
    // Leaves the lesson: stops the player and hides the frame.
    void handleGoBack();
    // Deletes the test strip when there is one.
    void deleteMinTest();
    void SetLessonTestInfo(QLessonTest test);

private:
    QWidget *m_audioStreamWidget = nullptr;
};

} // namespace zorv
