#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include "entity/qpkinfomation.h"
#include "entity/qspecialeffects.h"

class Dialog_PK;
class Dialog_PK_GetPoints;
class Dialog_PK_Result;
class Dialog_PK_progressWnd;
class LayoutWidget;
class QCefWebView;
class QMouseEvent;
class QPlaySound;

namespace zorv {

class JsMessageListenerImpl;
class LivePlayerFrame;
class LiveQuiz;
class LiveRecPlayerFrame;
class LiveRecPrimaryClass;
class Player;
class QAnswerRankingDlg;
class QHttpClient;
class QRePlayAnswer;
class QuestionFrame;
class QuestionFramePri;
class RecordPlayerFrame;
class RedPacketDialog;
class RedPacketPrimaryClassDlg;
class ServerContext;
class SignDialog;
class VoteDialog;

// The content of the lesson window: owns the player facade, makes the one
// frame of the lesson's play type (live, recorded or replay) over the engine's
// video, and turns the page dispatcher's in-class events into dialogs laid over
// the video. Everything it shows lies in one weighted 3 x 3 grid: the left two
// columns hold the video, the third the frame's right-hand panel, the last row
// the control bar. GUI thread only; its request client answers queued.
class VideoForm : public QWidget
{
    Q_OBJECT
public:
    explicit VideoForm(QWidget *parent = nullptr);
    ~VideoForm() override;

    // The grid, the facade and the frames, for the lesson window and tests.
    LayoutWidget *layoutWidget() const { return m_layoutWidget; }
    Player *player() const { return m_player; }
    QWidget *frame() const;
    int playType() const { return m_playType; }

    // True while the quiz, H5 or class-test window is up: full-screen and
    // screen-type requests are ignored then.
    bool m_inLiveQuiz = false;

signals:
    void SigMouseDoubleClick();
    void SigClose();
    void SigGoHome();
    void SigTitleText(QString szText);
    void SigFullScreen();
    void SigAllFullScreen();

public slots:
    void handleWebClose();
    void handleCloseClassTest();
    void SltClose();
    bool IsInLiveQuiz();
    bool IsShowMinTest();
    void handleScreenType();
    void handleFullScreen(bool bSur);
    void handleFullScreen();
    // Retires every frame still alive: the guarded pointer is cleared at once
    // and the frame deleted once the event loop turns, so a frame may call
    // this from its own slot (going back, a 401 heartbeat).
    void DeletePlayer();
    void handleMinTest(QString szCountDown);
    void handleReliveAnwsersheet(QString, QCefWebView *);
    void handleReliveRedpacket(QJsonValue value, QCefWebView *view);
    void handleShowTest();
    void handleQuestionAnswered(QJsonValue value);
    void handleH5Courseware(QJsonValue value);
    void handleH5CourseClose(QJsonValue value);
    void handleH5CourseRecEvent(QJsonObject jsObj);
    void handlePKdlg();
    void SltRemoteSource(QByteArray byNetRes, int isErr, int);
    bool handleSign(QJsonValue value);
    void handleAddVote(QJsonValue val);
    bool handleRedPackets(QJsonValue value);
    bool handleSpecialEffect(QJsonValue value);
    void handlePKStart(QJsonValue value);
    void handlePKEnd(QJsonValue value);
    void handlePKintegral(QJsonValue value);
    void handlePKEventclose(QJsonValue value);
    void handlePKresult(QByteArray byNetRes, int iErr, int iIdx);
    void handlePKendresult(QByteArray byNetRes, int iErr, int iIdx);

public:
    // Connected by member pointer, not slots.
    bool handleQuestion(QJsonValue value);
    void SltGetquestionEvent(QJsonValue value, bool isAnswered);
    bool handleQuestionEnd(QJsonValue value);
    bool handleGetQuestion(QJsonValue value);
    bool handleAnswerSheet(QJsonValue value);
    bool handlelLessonAsset(QJsonValue value);
    bool handlePlaySound(QString value);
    // The effect-resource request, sent once by the constructor.
    void initRemoteSource();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void connectListener();
    void connectHttp();
    void handlePKMyTeamID(QByteArray byNetRes, int isErr, int index);
    // The team contest's requests and the team pictures' replies
    // (videoform_pk.cpp).
    void requestPKMyTeamID();
    void downloadTeamPho(const QString &ownUrl, const QString &otherUrl);
    void handleTeamPho(QByteArray byNetRes, int isErr, int index);
    // Creates the quiz window on first use, lays it over the grid (at
    // creation, or every time) and lets its page's close reach
    // handleWebClose (videoform_h5.cpp).
    void placeCoursewareWindow(bool everyTime);
    QWidget *videoWidget() const;
    // The layout reactions to HideRightCtrl(visible, seatModel) of the frames.
    void liveRightCtrl(bool visible, bool seatModel);
    void recordRightCtrl(bool visible, bool seatModel);
    void replayRightCtrl(bool visible, bool seatModel);
    void sendSysInfo();
    // Questions: the quiz window for a question from the room or reopened by
    // the live frame, the engine resumed after a sheet or test, the ranking.
    void openQuiz(const QJsonValue &value, bool reopened, bool isAnswered);
    // The quiz window made ahead, once the lesson window is up, so that the
    // first courseware or quiz does not wait for its page view; and the
    // window the first need takes (that one, else a new one).
    void prepareQuizWindow();
    LiveQuiz *takeQuizWindow();
    void resumeEngine();
    bool isPrimaryClass() const;
    void showRanking(QRePlayAnswer answerInfo);

    class Form;
    Form *ui = nullptr;
    LayoutWidget *m_layoutWidget = nullptr;
    QPointer<LivePlayerFrame> m_liveFrame;
    QPointer<LiveRecPlayerFrame> m_replayFrame;
    QPointer<LiveRecPrimaryClass> m_priReplayFrame;
    QPointer<RecordPlayerFrame> m_recordFrame;
    ServerContext *m_context = nullptr;
    JsMessageListenerImpl *m_listener = nullptr;
    QWidget *m_backWidget = nullptr;
    LiveQuiz *m_liveQuiz = nullptr;
    // The quiz window made ahead (prepareQuizWindow), until the first need takes it.
    QPointer<LiveQuiz> m_readyQuiz;
    QJsonObject m_questionJson;
    Player *m_player = nullptr;
    QPlaySound *m_playSound = nullptr;
    QPointer<QuestionFrame> m_questionFrame;
    QPointer<QuestionFramePri> m_questionFramePri;
    QPointer<SignDialog> m_signDialog;
    QPointer<VoteDialog> m_voteDialog;
    // Guarded: a dialog that went elsewhere is never deleted twice.
    QPointer<RedPacketDialog> m_redPacketDialog;
    QPointer<RedPacketPrimaryClassDlg> m_redPacketDialogPri;
    QPointer<Dialog_PK> m_pkDialog;
    QPointer<Dialog_PK_progressWnd> m_pkProgress;
    QPointer<Dialog_PK_GetPoints> m_pkGetPoints;
    QPointer<Dialog_PK_Result> m_pkResult;
    QPixmap m_myTeamPhoto;
    QPixmap m_otherTeamPhoto;
    QPKInfomation m_pkInfo;
    bool m_pkStarted = false;
    QVector<QEffectResource> m_remoteSources;
    QHttpClient *m_httpClient = nullptr;
    int m_playType = 1;
    // The top-ten ranking of the primary-class answer sheet, made once.
    QAnswerRankingDlg *m_rankingDlg = nullptr;
    // Frames retired by DeletePlayer whose deferred deletion has not run yet;
    // the destructor deletes them before the facade they use.
    QList<QPointer<QWidget>> m_retiredFrames;
};

} // namespace zorv
