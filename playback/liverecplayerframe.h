#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QCefWebView;

namespace zorv {

class Player;

// The replay frame of a finished live lesson, as far as the lesson view
// drives it: full screen, going back, the play button, the class-test toggle
// and the signals the view listens to. The form, the time line and the
// replayed events come with the replay's own frame. GUI thread only.
class LiveRecPlayerFrame : public QFrame
{
    Q_OBJECT
public:
    explicit LiveRecPlayerFrame(Player *player, QWidget *parent = nullptr);
    ~LiveRecPlayerFrame() override;

    void setFullScreen(bool full);
    // Pauses the replay when it plays, resumes it when it is paused.
    void hanldeMinTest(const QString &countDown, const QString &name);
    // Follows the player's state; the stand-in has no button to refresh.
    void updatePlayButton();

    // The lesson view's player facade, not owned.
    Player *m_pPlayer = nullptr;
    // The layout setFullScreen chose last.
    bool m_fullScreen = false;

signals:
    void signalFullScreen();
    void signalQuestion(QJsonValue value);
    void SigSetTitleText(QString szText);
    void signalShowTest();
    void SidAnswersheetData(QString, QCefWebView *);
    void SidRedpacketData(QJsonValue, QCefWebView *);
    void HideRightCtrl(bool visible, bool seatModel);
    void SigH5CourseRecEvent(QJsonObject jsonObj);

public slots:
    // Leaves the replay: stops the player and hides the frame.
    void handleGoBack();
};

} // namespace zorv
