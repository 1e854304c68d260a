#pragma once

#include "classroom/review.h"
#include "context/servercontext.h"
#include "entity/playbackstc.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "lesson/frame/qpublicplayer.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QVector>

#include "entity/qheartbeat.h"
#include "entity/qplayurl.h"
#include "include/proinclude/player/videorate.h"

class LayoutWidget;
class QCefWebView;
class QEvent;
class QGridLayout;
class QMovie;
class QPaintEvent;
class QResizeEvent;
class QTimer;
class QUrlQuery;
class Ui_RecordPlayerFrame;

namespace zorv {

class CRePlayThread;
class JsMessageListenerImpl;
class Player;
class QHttpClient;
class QOssUploadFile;

// The frame over the video of a recorded lesson: the lesson list page beside
// the video, the control bar with qualities, speeds and volume, the end panel
// and the time-line marks. It resumes each lesson where the pupil left it
// (position and quality of the context's play records, volume of the
// settings). GUI thread only; requests come back queued through its own
// request client, the time line through its replay thread.
class RecordPlayerFrame : public QFrame
{
    Q_OBJECT
public:
    RecordPlayerFrame(Player *player, QWidget *parent = nullptr);
    ~RecordPlayerFrame() override;

    // Full screen from the lesson view; hidePanel also folds the right column.
    void setFullScreen(bool full, bool hidePanel);

signals:
    void signalFullScreen();
    void signalShowQuestion(QJsonValue jsonData);
    void signalClose();
    void SigHideSkip();
    void SigSetTitleText(QString szText);
    void HideRightCtrl(bool visible, bool seatModel);
    void signalShowTest();

public slots:
    // Construction, closing and going back.
    void handleForumLoadFinish();
    void handleClose();
    void handleGoBack();
    void handleStopped();

    // Control bar.
    void handleEnter();
    void handleLeave();
    void handleAudioShow();
    void handleStreamControllShow();
    void handleSpeedControllShow();
    void handleLDStream();
    void handleSDStream();
    void handleHDStream();
    void handleSourceStream();
    void handleVolum();
    void handleVolumChange(int iValue);
    void handlePlayPause();
    void handleSpeed10();
    void handleSpeed15();
    void handleSpeed20();
    void handleStarted();
    void handleOpened();
    void Play(VideoRateEM rate, QString &szUrl);
    void Speed(double speed);

    // Heartbeat, end of play, snapshots and answer sheets.
    void handleHeartbeat();
    void handlePostHeartbeat(QByteArray byNetRes, int isErr, int);
    void PlayOver();
    bool handleSnapshot();
    void handleScreenshot(QByteArray byNetRes, int isErr, int);
    bool handleAnswerSheet(QJsonValue value);
    void handleRecEventData(QByteArray byNetRes, int isErr, int);

    // Progress, lesson loading and next lesson.
    void handlePosition(qlonglong value);
    void handleSeekReleased();
    void SeekPosPlay(qint64 pos);
    void handleSeekPosPlay();
    void handleHideSkip();
    void handlemediaStatusChanged(zorvPlayerStatus status);
    void handlebufferProgressChanged(double ibufProg);
    void playerResume();
    void SltLeave();
    void handleSelectLesson(QString value);
    void handelLessonInfo(QByteArray byNextLession, int isErr, int index);
    void handleNetDone(QByteArray byNetRes, int isErr, int);
    void handlePlayNextRes(QByteArray byNextLession, int isErr, int);
    void handleSelectStream();
    void SureRate();
    void handleNextLessInfo(QByteArray byNextLession, int isErr, int);
    void handleNextLess();
    void handlePlayAgain();

    // Time line, review, notes and right panel.
    void SltResThread(int iOpType, const QString &strData);
    void handleShowImgByType(PlayBackStc playbackStc);
    void CheckIsShowComment();
    void handleCheckReview(QByteArray byNetRes, int iErr, int iIdx);
    void handleNoteBtn();
    void handleNoteClick();
    void handleNoteOver(QString value);
    void hanldeMinTest(QString szCountDown, QString szName);
    void handleRightCtrl();
    void handleRightCtrlEx(bool bShow);
    bool handleRedPackets(QJsonValue value);
    void SltNotifyWebShowImg(QString szUrl);

    // Effect resources.
    void handleRemoteSource(QByteArray byNetRes, int isErr, int);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initFrame();
    void applyScaledSizes();
    void initView();
    void connectSignals();
    void restorePlayRecord();
    void selectInitialRate();
    void requestRemoteSource();
    void toggleControlBar();
    void selectStream(const video_info_key_em &key, const QPlayUrlMap *urls);
    // SeekPosPlay with the URL to open when the engine has to open anew.
    void seekPosPlayUrl(qint64 pos, const QString &url);
    void prepareRightColumn(int teachMode);
    void hideSeatPanels();
    void showTimeControls();
    void resetPlayBackFired();
    void fireTimeLineEvents(qint64 position);
    void paintHoveredMarker();
    // The current engine's duration in ms; 0 without an engine.
    qint64 engineDuration() const;
    // The engine's picture takes the frame's width, less the right column
    // while that is shown.
    void fitVideoWidth();
    // Shows or folds the right column with its button icon, the picture's
    // width and the grid's column weights.
    void showRightPanel(bool show);
    // Runs resizeEvent again at the current size.
    void relayout();
    QString urlOfRate(int rate) const;
    void startRequestWorker();
    void postFinishReport();
    void requestLessonInfo(const QUrlQuery &query, bool nextLesson);
    // Empties the time-line markers and the slider's copy of them.
    void clearMarkers();
    // What the next lesson and a second viewing both reset.
    void resetForNewRun();

    Ui_RecordPlayerFrame *ui = nullptr;
    bool m_hideBar = false;
    bool m_initializing = false;
    LayoutWidget *m_layoutWidget = nullptr;
    QHttpClient *m_requestClient = nullptr;
    QWidget *m_hostWidget = nullptr;
    Player *m_player = nullptr;
    QCefWebView *m_lessonView = nullptr;
    QTimer *m_heartbeatTimer = nullptr;
    JsMessageListenerImpl *m_jsListener = nullptr;
    ServerContext *m_context = nullptr;
    bool m_bOver = false;
    bool m_streamPopupShown = false;
    QImage m_answerCardImage;
    QImage m_lessonTestImage;
    CRePlayThread *m_replayThread = nullptr;
    QVector<PlayBackStc> m_playBackList;
    qint64 m_duration = 0;
    qint64 m_seekPos = 0;
    float m_speedFactor = 1.0f;
    bool m_speedChanged = false;
    int m_speedResult = -1;
    LastPlayInfoSt m_playRecord;
    QVector<int> m_rateList;
    bool m_fullScreen = false;
    QPublicPlayer m_publicPlayer;
    bool m_kickedOut = false;
    bool m_goingBack = false;
    int m_playerStatus = 0;
    QMutex m_statusMutex;
    bool m_finishReported = false;
    bool m_hasNextLesson = false;
    QString m_nextLessonId;
    qint64 m_iCurPos = 0;
    qint64 m_lastEventPos = 0;
    bool m_jumped = false;
    QGridLayout *m_webLayout = nullptr;
    bool m_showReview = true;
    bool m_reviewCheckAtStart = true;
    bool m_reviewShown = false;
    QOssUploadFile *m_ossUpload = nullptr;
    qint64 m_lastTickMs = 0;
    bool m_needCheckReview = true;
    // The in-video class test strip; never set by this frame.
    QWidget *m_minTestDlg = nullptr;
    Review m_review;
    PlayBackStc m_curPlayBack;
    QScreenshotData m_screenshot;
    bool m_playNextMode = false;
    QMutex m_playOverMutex;
    bool m_seeking = false;
    bool m_opened = false;
    qint64 m_seekTarget = 0;
    bool m_noteReady = true;
    QMovie *m_loadingMovie = nullptr;
    // The URL this frame last asked the engine to open, while that open has
    // not ended (stopped, failed or finished): a jump during the open goes
    // through the engine's delayed positioning instead of a second open.
    QString m_openingUrl;
};

} // namespace zorv
