#pragma once

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

#include "common/pictureitem.h"
#include "common/pictureviewer.h"
#include "entity/qheartbeat.h"
#include "entity/qplayurl.h"
#include "entity/qquestionevent.h"
#include "entity/qspecialeffects.h"
#include "include/proinclude/player/videorate.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "lesson/frame/qpublicplayer.h"
#include "live/liveenddialog.h"

class QCefWebView;
class QEvent;
class QGridLayout;
class QMoiveEx;
class QResizeEvent;
class QTimer;
class SpeakVideoFrame;
class Ui_LivePlayerFrame;

namespace zorv {

class JsMessageListenerImpl;
class LiveQuiz;
class NoteDialog;
class Player;
class QHttpClient;
class QOssUploadFile;
class QuestionFrame;
class RedPacketDialog;
class Review;
class ServerContext;
class SignDialog;
class VoteDialog;

// The window content of a live lesson: the teacher's pulled stream on the
// left, the teacher's picture, the speaking seat and the lesson's chat page on
// the right, and a control bar with refresh, volume, quality and full screen.
// It follows the room messages the chat page relays through the page
// dispatcher, posts the viewing heartbeat, polls for the learning report and
// leaves the lesson in order.
//
// The implementation is split by concern:
//   liveplayerframe.cpp           construction, destruction, request wiring,
//                                 calls the lesson view makes that mean
//                                 nothing here
//   liveplayerframe_setup.cpp     page, timers, room and control wiring,
//                                 initial state, effect resources, seat panel,
//                                 the review-check and chat-picture requests
//   liveplayerframe_layout.cpp    grid placements, size, full screen, control
//                                 bar with mouse activity, right panel, leaving
//   liveplayerframe_room.cpp      live start/end/unpushed, notices, flowers,
//                                 kick-out, chat pictures and their download
//                                 reply, notes-over
//   liveplayerframe_playback.cpp  stream choice, qualities, volume, player
//                                 signals, play check, refresh, styles
//   liveplayerframe_report.cpp    heartbeat, report polling, learning report
//   liveplayerframe_notes.cpp     snapshots, notes, chat-picture list, review
//                                 check reply, latest-question fetch
//   liveplayerframe_hand.cpp      hand-up and raised hands
//   liveplayerframe_seat.cpp      the speaking seat
//
// GUI thread only; requests leave through its own request client and come
// back as that client's signals.
class LivePlayerFrame : public QFrame
{
    Q_OBJECT
public:
    // Built without a parent (the second argument is not passed on); the
    // lesson view places it.
    LivePlayerFrame(Player *player, QWidget *parent = nullptr);
    ~LivePlayerFrame() override;

    // The current live frame of the process, null while there is none; the
    // seat's teacher-picture painter draws through it.
    static LivePlayerFrame *s_pCurrent;

    // Switches between the full-screen and the normal layout.
    void setFullScreen(bool full);
    // The form's row of pop-ups above the control bar (audioStreamWidget),
    // whose place the lesson view gives the in-class test strip.
    QWidget *audioStreamWidget() const;

    // Plays url at rate: stops the player, plays, remembers the URL on the
    // quality button, stores the rate and closes the pop-ups. An empty URL
    // does nothing.
    void Play(const QString &url, VideoRateEM rate);
    // Fills the quality buttons from the first stream format (in key order)
    // that offers at least one known definition.
    void loadPlayUrls();
    // The quality buttons' URLs and m_vecRates from one stream format.
    void selectStream(const video_info_key_em &key, const QPlayUrlMap &urls);
    // Plays the stored quality, or the best one offered when it is not.
    void handlePlayByRate();
    // The loading animation and the camera picture while the stream starts;
    // false (or after the live is over) shows a black teacher picture.
    void showVideoLoading(bool show);
    // Shows handWidget when no pop-up is open and hand raising is open.
    void showHandWidget();
    // Shows the notes and question buttons while the live runs and no pop-up
    // is open.
    void showLessonButtons();
    // Hides widRate, then showHandWidget and showLessonButtons.
    void closeQualityPopup();
    // Closes the red-packet, sign-in, answer-sheet and vote dialogs it holds.
    void closeEventDialogs();
    // Shows the live-ended dialog centred over the frame (at the lesson end
    // and whenever the learning-report window closes).
    void showEndDialog();

    // The seat avatar (m_byHeadImg) round on invUsrIMG, 40 px in full screen,
    // else 20 px.
    void showSeatAvatar();

    // Grid placements of the two teaching layouts and the control bar's time
    // controls.
    void applyPlayerLayout();
    void applyTeacherVideoLayout();
    void hideTimeControls();
    // The engine's video widget width for the standing-teacher layout.
    void fitVideoWidth();
    // Puts the picture's backdrop under the overlay buttons, the pop-ups, the
    // control bar and the right panel, so that a click reaches what is drawn.
    static void keepOverlaysAbovePicture(Ui_LivePlayerFrame *ui);

    // Members the lesson view and the frame's slots share (see the
    // constructor for their start values).
    bool m_bLeaving = false;
    Ui_LivePlayerFrame *ui = nullptr;
    bool m_bCtrlBarShown = false;
    bool m_bSeatMode = false;
    QMoiveEx *m_pLoadingMovie = nullptr;
    QPointer<NoteDialog> m_pToast;
    QWidget *m_pMainWidget = nullptr;
    // The lesson view's player facade; not owned.
    Player *m_pPlayer = nullptr;
    QCefWebView *m_pForumView = nullptr;
    QTimer *m_pHeartbeatTimer = nullptr;
    QTimer *m_pReportTimer = nullptr;
    QTimer *m_pPlayCheckTimer = nullptr;
    // This pupil is on the speaking seat.
    bool m_bInvited = false;
    // The pupil's own acceptance arrived while on the seat.
    bool m_bInviteAccepted = false;
    JsMessageListenerImpl *m_pListener = nullptr;
    ServerContext *m_pContext = nullptr;
    SpeakVideoFrame *m_pSpeakFrame = nullptr;
    QuestionFrame *m_pQuestionFrame = nullptr;
    int m_iTeacherViewMargin = 14;
    int m_iVideoOffsetY = 0;
    // Who is on the stream: 1 the main teacher, 2 the tutor.
    int m_iTeacherType = 0;
    // The lesson's teach_mode (1 or 2) applied at set-up, else 0.
    int m_iTeachMode = 0;
    QString m_szTeacherName;
    QVector<QEffectResource> m_vecEffects;
    RedPacketDialog *m_pRedPacketDlg = nullptr;
    SignDialog *m_pSignDlg = nullptr;
    // True from the player's started to its stopped.
    bool m_bPlayerStarted = false;
    // Hidden until the lesson ends; its m_bReportReady says the learning
    // report exists.
    LiveEndDialog m_endDialog;
    VoteDialog *m_pVoteDlg = nullptr;
    Review *m_pReview = nullptr;
    int m_iPlayerStatus = -1;
    // The tutor ended the live: the waiting picture stays off.
    bool m_bLiveEnded = false;
    // Qualities offered by the current stream format, in reply order.
    QVector<VideoRateEM> m_vecRates;
    bool m_bFirstStart = true;
    bool m_bFullScreen = false;
    QPublicPlayer m_publicPlayer;
    QByteArray m_byHeadImg;
    QHttpClient *m_pClient = nullptr;
    // One flag for both pop-ups of the control bar (volume and quality).
    bool m_bPopupShown = false;
    QGridLayout *m_pForumLayout = nullptr;
    LiveQuiz *m_pReportWnd = nullptr;
    bool m_bHandUpOpen = false;
    bool m_bRightShown = true;
    // A report-status request is on its way (or the report was found).
    bool m_bReportPending = false;
    // Time of the last video-hold notice, ms since the epoch.
    qint64 m_llBufferTime = 0;
    // The clock of the video-hold notices (ms since the epoch); the system
    // clock when empty. Tests give their own.
    std::function<qint64()> m_clockMs;
    QOssUploadFile *m_pOssUpload = nullptr;
    bool m_bNotesEnabled = true;
    // The room's chat pictures, shared with m_picViewer; owned here.
    QVector<PictureItem *> m_vecChatImgs;
    // The in-class test strip; never created on the live frame.
    QWidget *m_pMinTestDlg = nullptr;
    QLessonTest m_lessonTest;
    PictureViewer m_picViewer;
    QScreenshotData m_screenshot;
    // The server offers the lesson review (last review-check reply).
    bool m_bCommentOffered = true;
    // The end-of-lesson review has been shown.
    bool m_bCommentShown = false;
    // A stage notice of the main teacher arrived.
    bool m_bNoticeReceived = false;
    // Set until the live-end handler asks the review check again; while set a
    // review-check reply only records m_bCommentOffered.
    bool m_bLiveOngoing = true;

    // Leaving runs once per frame, whichever way it is asked for (back button,
    // expired login, the seat's room exit, the kick-out): m_bClosed once the
    // page, player, seat and container are closed, m_bSeatExitPending while
    // the seat leaves its room first, m_bWentHome once the home window was
    // told.
    bool m_bClosed = false;
    bool m_bSeatExitPending = false;
    bool m_bWentHome = false;
    // Chat-picture downloads on their way, by position in m_vecChatImgs: the
    // address asked for. A reply whose record has another address by then is
    // dropped.
    QHash<int, QString> m_chatRequests;

signals:
    void sigClose();
    void signalFullScreen();
    void SigNotifyWebShowImg(QString strUrl);
    void SigCloseNoteWidget();
    void SigSetTitleText(QString szText);
    void SigCloseClassTest();
    void SigVideoPlayed(QString url);
    void HideRightCtrl(bool visible, bool seatModel);
    void signalShowTest();
    void SigGetquestionEvent(QJsonValue value, bool isAnswered);
    void SigGetH5Event(QJsonValue value);

protected slots:
    // Room messages (the lesson view owns sign-in, answer sheets, questions,
    // red packets, effects and votes: those slots are not connected here).
    bool handleSign(QJsonValue value);
    bool handleHandUp(QJsonValue value);
    bool handleOpenHandUp(QJsonValue value);
    bool handleCloseHandUp(QJsonValue value);
    bool handleFlower(QJsonValue value);
    bool handleAnswerSheet(QJsonValue value);
    bool handleQuestion(QJsonValue value);
    bool handleGetQuestion(QJsonValue value);
    bool handleQuestionAnswered(QJsonValue value);
    bool handleQuestionEnd(QJsonValue value);
    bool handleOutSide(QJsonValue value);
    bool handleRedPackets(QJsonValue value);
    bool handleInviteSpeak(QJsonValue value);
    bool handleInviteSpeakResponse(QJsonValue value);
    bool handleInviteSpeakConfirm(QJsonValue value);
    bool handleInviteSpeakMessage(QJsonValue value);
    bool handleLiveStart(QJsonValue value);
    bool handleLiveEnd(QJsonValue value);
    bool handleLiveStreamUnpushed(QJsonValue value);
    bool handleSpecialEffect(QJsonValue value);
    bool handleLiveUnpushed(QJsonValue value);
    void handleHeartbeat();
    void handleReport();
    bool handleSnapshot();
    void handlePlayerStart();
    void handlePlayerStop();
    void handleInviteSpeakCLose(QJsonValue value);
    void handleForumLoadFinish();
    void handleVideoStop();
    void handleVideoSlider(int value);
    void handleVideoRefresh();
    void handleStreamControll();
    void handleAudioSound();
    void handleUpdateCurrentTime(int time);
    void handleStreamControllSubmenu();
    void handleAudioSlider();
    void handleRaiseHand();
    void handleClose();
    void handleRefresh();
    void handleAudioShow();
    void handleStreamControllShow();
    void handleSourceStream();
    void handleSDStream();
    void handleHDStream();
    void handleLDStream();
    void handleVolum();
    void handlePlayerStatuCheck();
    void handlemediaStatusChanged(zorvPlayerStatus status);
    void handlebufferProgressChanged(double ibufProg);
    void handleEnter();
    void handleLeave();
    void handleAddVote(QJsonValue val);
    void handlePreview(QString url);
    void handlePublicChat(QJsonValue value);
    void handleRightControl();
    void handlePostHeartbeat(QByteArray byNetRes, int iErr, int iIdx);
    void handleRaiseHandRes(QByteArray byNetRes, int iErr, int iIdx);
    void SltEnter();
    void SltLeave();
    void SeekPosPlay(qlonglong iPos);
    void handleVolumChange(int iValue);
    void SltRemoteSource(QByteArray byNetRes, int isErr, int);
    void handleSpkRspHeadImg(QByteArray byNetRes, int isErr, int iIdx);
    void handleGetLivePlayQuestionData(QByteArray byNetRes, int isErr, int iIdx);
    void handleLiveNotice(QJsonValue value);
    void handleExitRoom(QString szReason);
    void handleTXRTCErrorShow(QString szErrorMsg);

    // Replies of the chat-picture requests: the list of the room's pictures
    // (request code 30) and one downloaded picture (code 31, index = its
    // position in m_vecChatImgs).
    void SltChatImg(QByteArray byNetRes, int isErr, int iIdx);
    void SltDownloadChatImg(QByteArray byNetRes, int isErr, int index);

public slots:
    void handleGoBack();
    void handelGoBackHaveInv();
    void handleScreenshot(QByteArray byNetRes, int iErr, int iIdx);
    void handleReportStatus(QByteArray byNetRes, int iErr, int iIdx);
    void handleLessonReport(QByteArray byNetRes, int iErr, int iIdx);
    void handleCheckReview(QByteArray byNetRes, int iErr, int iIdx);
    void hanldeMinTest(QString szCountDown, QString szName);
    // Deletes the in-class test strip when there is one.
    void deleteMinTest();
    void handleOpened();
    void closeInvSpeakView();
    void playerResume();
    void ChangeStyleSheet();
    void SetRateBtnStyle(VideoRateEM rate);
    void handleNotes();
    void handleLivePlayGetEvent();
    // Asks for the room's chat pictures (request code 30).
    void getChatImg();
    void showMinLessonDlg(bool bShow);
    void handleOverCountdonw(bool bshow);
    bool getMinTestDlgStatus();
    void setMinTestDlgPos(QString szName);
    int getCountDown();
    void handleProcessStart();
    // Keeps the lesson view's class-test record.
    void SetLessonTestInfo(QLessonTest test);
    void ShowRightWidget();
    // Asks the server whether the lesson review is offered (request code 29).
    void CheckIsShowComment();
    bool IsCommentCheck();
    void handleNoteOver(QString value);
    // Opens the learning report in a window of its own.
    void showLearningReport();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectHttp();
    void init();
    void liveSeatMode();
    void initView();
    void initViewData();
    void initialSvf();
    void initRemoteSource();
    // The analytics event "begin_course" with the lesson's properties.
    void trackBeginCourse();
    // Starts the request client's worker thread when it does not run.
    void startRequestWorker();
    // GET of the chat picture at index (request code 31).
    void requestChatPicture(int index);
    // The seat-end steps shared by invite_speak_close and
    // invite_speak_message type "2".
    void endSpeakSeat();
    // GET of a seat pupil's avatar (request code 4).
    void requestSeatAvatar(const QString &url);
    // The frame's toast with text, sized to it, centred over the video.
    void showFrameToast(const QString &text);
    // Deletes the learning-report window when there is one.
    void deleteReportWindow();
};

// The seat panel's picture callback: draws the teacher's real-time picture
// into the current live frame's techerVideoView (nothing while there is no
// current frame).
void paintTeacherPicture(QImage picture);

} // namespace zorv
