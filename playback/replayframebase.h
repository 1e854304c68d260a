#pragma once

#include "common/pictureitem.h"
#include "common/pictureviewer.h"
#include "core/duetimer.h"
#include "context/servercontext.h"
#include "entity/importanttagsentity.h"
#include "entity/playbackstc.h"
#include "entity/qheartbeat.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "lesson/frame/qpublicplayer.h"
#include "playback/replaylogic.h"
#include "playback/replaytimeline.h"
#include "playback/replaytypes.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class InheritedSlider;
class QCefWebView;
class QGridLayout;
class QLabel;
class QMovie;
class QPushButton;
class QSlider;
class QSpacerItem;
class ScrollWidgetW;

namespace zorv {

class CRePlayThread;
class JsMessageListenerImpl;
class Player;
class QHttpClient;
class QOssUploadFile;
class QPlayInfo;
class QRateChangeTip;
class QVideoData;
class TagLoader;

// The widgets of either replay form that the shared code uses, by their
// object names. Widgets one form lacks stay null (the ordinary form has no
// btnOut, speed0_8 or speed1_2; the primary one no teacher-video menu).
struct ReplayFormWidgets
{
    QWidget *rootWidget = nullptr;
    QGridLayout *mainlayout = nullptr;
    QWidget *player = nullptr;
    QWidget *topControlWidget = nullptr;
    QWidget *reportGeneration = nullptr;
    QWidget *mainWidget = nullptr;
    QWidget *rightWidget = nullptr;
    QWidget *teachVideo = nullptr;
    QWidget *notificationWidget = nullptr;
    QWidget *usrVideoWidget = nullptr;
    QWidget *webViewWidget = nullptr;
    QPushButton *invShowHidenBtn = nullptr;
    QWidget *videoContrl = nullptr;
    QPushButton *playAndPauseBtn = nullptr;
    QLabel *timeLabel = nullptr;
    InheritedSlider *seekControl = nullptr;
    QLabel *durationLabel = nullptr;
    // The spacer after timeLabel in the ordinary form's control bar.
    QSpacerItem *timeSpacer = nullptr;
    QPushButton *audioBtn = nullptr;
    QPushButton *streamControlBtn = nullptr;
    QPushButton *speedControlBtn = nullptr;
    QPushButton *fullScreenBtn = nullptr;
    QWidget *audioStreamWidget = nullptr;
    QWidget *audioSlider = nullptr;
    QWidget *widVolum = nullptr;
    QSlider *volumSlider = nullptr;
    QWidget *streamControl = nullptr;
    QWidget *widRate = nullptr;
    QPushButton *srcBtn = nullptr;
    QPushButton *hdBtn = nullptr;
    QPushButton *sdBtn = nullptr;
    QPushButton *ldBtn = nullptr;
    QWidget *speedControl = nullptr;
    QWidget *widSpeed = nullptr;
    QPushButton *speed0_8 = nullptr;
    QPushButton *speed1_0 = nullptr;
    QPushButton *speed1_2 = nullptr;
    QPushButton *speed1_5 = nullptr;
    QPushButton *speed2_0 = nullptr;
    QWidget *widRePlayType = nullptr;
    QPushButton *btnRePlayType = nullptr;
    QPushButton *btnMajor = nullptr;
    QPushButton *btnAssistantO = nullptr;
    QPushButton *btnAssistantT = nullptr;
    QPushButton *btnReportGen = nullptr;
    QWidget *widgetSkipP = nullptr;
    QLabel *label_lastTime = nullptr;
    QPushButton *pbtnJump = nullptr;
    QPushButton *BtnCloseSkip = nullptr;
    QPushButton *btnPlayAgain = nullptr;
    QPushButton *btnOut = nullptr;
    // The end panel: label_Over (ordinary) or widget_10 (primary).
    QWidget *endPanel = nullptr;
    QLabel *videoLoading = nullptr;
    QPushButton *BtnRightCtr = nullptr;
    QWidget *widgetTeIn = nullptr;
    QLabel *MajorName = nullptr;
    QLabel *MajorFlowerNum = nullptr;
    QLabel *teacherName = nullptr;
    QLabel *flowerNum = nullptr;
};

// Takes the widgets both replay forms have, under the same names, from the
// set-up form `form`; each frame adds those of its own form.
template<typename Form>
void takeSharedWidgets(ReplayFormWidgets &widgets, Form &form)
{
    widgets.rootWidget = form.rootWidget;
    widgets.mainlayout = form.mainlayout;
    widgets.player = form.player;
    widgets.topControlWidget = form.topControlWidget;
    widgets.reportGeneration = form.reportGeneration;
    widgets.mainWidget = form.mainWidget;
    widgets.rightWidget = form.rightWidget;
    widgets.teachVideo = form.teachVideo;
    widgets.notificationWidget = form.notificationWidget;
    widgets.usrVideoWidget = form.usrVideoWidget;
    widgets.webViewWidget = form.webViewWidget;
    widgets.invShowHidenBtn = form.invShowHidenBtn;
    widgets.videoContrl = form.videoContrl;
    widgets.playAndPauseBtn = form.playAndPauseBtn;
    widgets.timeLabel = form.timeLabel;
    widgets.seekControl = form.seekControl;
    widgets.durationLabel = form.durationLabel;
    widgets.audioBtn = form.audioBtn;
    widgets.streamControlBtn = form.streamControlBtn;
    widgets.speedControlBtn = form.speedControlBtn;
    widgets.fullScreenBtn = form.fullScreenBtn;
    widgets.audioStreamWidget = form.audioStreamWidget;
    widgets.audioSlider = form.audioSlider;
    widgets.widVolum = form.widVolum;
    widgets.volumSlider = form.volumSlider;
    widgets.streamControl = form.streamControl;
    widgets.widRate = form.widRate;
    widgets.srcBtn = form.srcBtn;
    widgets.hdBtn = form.hdBtn;
    widgets.sdBtn = form.sdBtn;
    widgets.ldBtn = form.ldBtn;
    widgets.speedControl = form.speedControl;
    widgets.widSpeed = form.widSpeed;
    widgets.speed1_0 = form.speed1_0;
    widgets.speed1_5 = form.speed1_5;
    widgets.speed2_0 = form.speed2_0;
    widgets.btnReportGen = form.btnReportGen;
    widgets.widgetSkipP = form.widgetSkipP;
    widgets.label_lastTime = form.label_lastTime;
    widgets.pbtnJump = form.pbtnJump;
    widgets.BtnCloseSkip = form.BtnCloseSkip;
    widgets.btnPlayAgain = form.btnPlayAgain;
    widgets.videoLoading = form.videoLoading;
    widgets.BtnRightCtr = form.BtnRightCtr;
    widgets.widgetTeIn = form.widgetTeIn;
    widgets.MajorName = form.MajorName;
    widgets.MajorFlowerNum = form.MajorFlowerNum;
}

// What tells the two replay frames apart beyond their forms.
struct ReplayVariant
{
    bool primary = false;
    // Used in the construction log lines.
    const char *className = "";
    QSize sidePanel;
    QSize sidePanelFull;
    int sideButton = 37;
    const char *tagsIcon = "imtTags";
    const char *noteIcon = "note";
};

// The replay frame of a finished live lesson: the lesson video through the
// lesson view's player facade, the class's forum page beside it, the control
// bar and the time line of the lesson's recorded events. LiveRecPlayerFrame
// (ordinary classes) and LiveRecPrimaryClass (primary classes, teach_type
// "2") build their form and add their own slots; everything else is here.
//
// Construction already starts the forum page, the play-back of the chosen
// teacher video, the time line and the tag load; there is no start call.
//
// Threads: all frame code runs on the GUI thread. The replay event thread,
// the tag loader and the request client's worker report back by queued
// signals; the destructor joins the first two and deletes the client.
class ReplayFrameBase : public QFrame
{
    Q_OBJECT
public:
    ~ReplayFrameBase() override;

    // Called by the lesson view.
    void setFullScreen(bool on);
    void updatePlayButton();
    void hanldeMinTest(const QString &countDown, const QString &name);

    bool isPrimary() const { return m_variant.primary; }

    // Waits of the frame, shortened by tests.
    struct Timings
    {
        // At most one buffering report to the page in this time.
        int bufferReportMs = 10000;
        // Reopens after a failure are at least this far apart.
        int reopenGapMs = 1000;
        // The viewing heartbeat's period.
        int heartbeatMs = 15000;
    };
    void setTimings(const Timings &timings);

signals:
    void signalFullScreen();
    void signalQuestion(QJsonValue value);
    void sigDisplaySkip();
    void SigNotifyWebShowImg(QString strUrl);
    void SigRePlay();
    void SigPlayNext();
    void SigSetTitleText(QString szText);
    void SigMaxWnd();
    void SigMinWnd();
    void SigTagsGot();
    void HideRightCtrl(bool visible, bool seatModel);
    void signalShowTest();
    void SigH5CourseRecEvent(QJsonObject jsonObj);
    void SidAnswersheetData(QString, QCefWebView *);
    void SidRedpacketData(QJsonValue, QCefWebView *);

public slots:
    void handleGoBack();
    void handleForumLoadFinish();
    void handleUpdateCurrentTime(int time);
    void handlePlayByRate();
    void handleLDStream();
    void handleSDStream();
    void handleHDStream();
    void handleSourceStream();
    void handleStarted();
    void handleOpened();
    void handleReplayTeacher(zorv::QVideoData *vdo);
    void TipLastPlayRecord(qlonglong iPos);
    qlonglong getLastPost(TeacherReplay techReplay, const zorv::LastPlayInfoSt *lastPlayInfo);
    void sltDisplaySkip();
    void handleTimerEvent();
    void handleTagsGot();
    void handleRightCtr();
    void handleCheckReview(QByteArray byNetRes, int iErr, int iIdx);
    void SltResThread(int iOpType, const QString &strData);

    // Control bar.
    void handleStreamControllShow();
    void handlePlayPause();
    void handleAudioShow();
    void handleVolumChange(int iValue);
    void handleVolum();
    void handleSpeedControllShow();
    void handleSpeed08();
    void handleSpeed10();
    void handleSpeed12();
    void handleSpeed15();
    void handleSpeed20();
    void handleSpeed(const double &speed);
    void handleStopped();
    void handlemediaStatusChanged(zorvPlayerStatus status);
    void handlebufferProgressChanged(double ibufProg);
    void handleRePlay();
    void handlePlayNextVideo();

    // Cursor and hover.
    void SltEnter(bool bSignal);
    void SltEnter();
    void SltLeave(bool bSignal);
    void SltLeave();
    void handleEnter(bool bysignal);
    void handleEnter();
    void handleLeave(bool bysignal);
    void handleLeave();
    void handleShowImgByType(PlayBackStc playbackStc);

    // Time line and replayed events.
    void handlePosition(qlonglong value);
    void handleSeekReleased();
    bool handleRedPackets(QJsonValue value);
    bool handleAnswerSheet(QJsonValue value);
    bool handleSpecialEffect(QJsonValue value);
    void hanldeCloseQues();

    // Server and leaving.
    void handleHeartbeat();
    void handlePostHeartbeat(QByteArray byNetRes, int iErr, int iIdx);
    bool handleSnapshot();
    void handleScreenshot(QByteArray byNetRes, int iErr, int iIdex);
    void handleClose();
    void handleNoteBtnClick();
    void handleNoteOver(QString value);

    // Lesson tools.
    void handleTagsBtnClick();
    void handleIportantImgClick(int index);
    void handleImtsHideself();
    void handlePreview(QString url);
    void handleLessonAsset(QJsonValue value);
    void handleAnswerResult(QJsonValue val);

    // Resume tip, end, replay again.
    void PlayOver();
    void handlePlayAgain();
    void handleHideSkip();
    void playerResume();

protected:
    ReplayFrameBase(Player *player, const ReplayVariant &variant);

    // The whole construction in its order; the subclass calls it from its own
    // constructor, once its form record exists.
    void construct();
    // Builds the subclass's form on the frame and fills m_w.
    virtual void setupForm() = 0;
    // The subclass's own connections of the view set-up (the teacher-video
    // menu, the leave button).
    virtual void connectVariant() {}

    // Set-up steps.
    void init();
    void initView();
    void initViewData();
    void initRemoteSource();
    void handleRemoteSource(QByteArray byNetRes, int iErr, int iIdx);
    void placeWidgets(bool hideTeacherVideo);
    void showTimeWidgets();
    void markQualityButton(int quality);
    void markSpeedButton(const LastPlayInfoSt &record);
    void fitVideoWidth();
    void toggleControlBar();
    void toggleSpeedPopup(bool shown);
    void closePopupsExcept(int keep);
    void applyControlBarStyles();
    void paintMarkerTip(const PlayBackStc &marker);
    QImage markerPicture(int eventType) const;
    QRect markerTipRect(const PlayBackStc &marker) const;

    // Replayed events.
    void HandleTimeLineData(const QString &text);
    void HandleRedPaData(const QString &text);
    void handleAnswerSheetResult(const QString &text);
    void HandleLessonData(const QString &text);
    void handleEffectResult(const QString &text);
    void HandleH5CourseData(const QString &text);
    // The ordinary frame re-enacts events only at 1.0: otherwise a paused
    // player resumes and the event is dropped (true).
    bool skippedForSpeed();
    void showFailure(const QString &text);
    void resumeIfPaused();
    void sendPlayTime(qint64 ms);
    void sendPlaySeek(qint64 ms);
    void requestEvent(const PlayBackStc &marker);
    void startHeartbeat();
    void handleTagPicture(QByteArray byNetRes, int iErr, int index);
    void handleChatImg(QByteArray byNetRes, int iErr, int iIdx);
    void handleChatPicture(QByteArray byNetRes, int iErr, int index);
    PictureItem *newPictureItem(const QString &url);
    void requestChatPictures();
    void setNoteIcon(bool enabled);
    // Primary class: places a popup (0 volume, 1 quality, 2 speed) over its
    // button.
    void placePopup(int which);
    void sendReplayStarted();
    void reopenAfterFailure();

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void getChatImg();
    void CheckIsShowComment();
    // Shows the lesson review as this frame's modal step; false when the
    // frame was deleted while it ran (then nothing of it may be touched).
    bool showReview();
    void loadImportantTags();
    void stopTagLoader();
    void handleTagsReply(QByteArray byNetRes, int iErr, int iIdx);

    // Streams.
    double selectStream(const int &key, const QPlayUrlMap *streams);
    double selectPlayStreams(const QPlayUrlMap &streams);
    bool Play(const int &quality, const QString &url);
    void playQuality(int quality, QPushButton *button);
    void SeekPosPlay(qint64 position, const QString &url);

    // Teacher videos.
    const QPlayInfo *getTeacherVideoByType(const QString &key, const bool &play, const QPlayInfo *unused = nullptr);
    void markReplayTypeButton(int type);
    void updateReplayTypeCaption();
    void switchTeacherVideo(int type);
    void savePlayRecord();
    void sendOpenClearChat(int value);
    void sendToPage(const QJsonObject &message);

    ReplayVariant m_variant;
    ReplayFormWidgets m_w;

    // Not owned: the lesson view's facade; process-wide services.
    Player *m_pPlayer = nullptr;
    ServerContext *m_pContext = nullptr;
    JsMessageListenerImpl *m_pListener = nullptr;
    QOssUploadFile *m_pOssUpload = nullptr;
    QPublicPlayer m_publicPlayer;
    Timings m_timings;
    // The time-line markers, the trigger and the jump flag.
    ReplayTimeline m_timeline;

    // Owned. The client has no parent: the destructor deletes it once the
    // workers that use it have ended.
    QHttpClient *m_pNetClient = nullptr;
    CRePlayThread *m_pReplayThread = nullptr;
    TagLoader *m_pTagsThread = nullptr;
    QCefWebView *m_pForumView = nullptr;
    QGridLayout *m_pForumLayout = nullptr;
    QTimer *m_pHeartbeatTimer = nullptr;
    QRateChangeTip *m_pRateTip = nullptr;
    QTimer m_tickTimer;
    QMovie *m_pLoadingMovie = nullptr;
    QToolButton m_btnTags;
    QToolButton m_btnNote;
    QWidget *m_pSidePanel = nullptr;
    ScrollWidgetW *m_pImportantStrip = nullptr;
    QImage m_imgAnswerCard;
    QImage m_imgLessonTest;
    QImage m_imgH5;
    QImage m_imgRedPacket;
    QImage m_imgPK;

    int m_iTipRemainMs = 5000;
    bool m_bTipShown = false;
    bool m_bTagsBtnAllowed = true;
    bool m_bStripHidden = true;
    bool m_bCtrlShown = false;
    bool m_bHideTimeWidgets = false;
    bool m_bRightColumnShown = true;
    PlayBackStc m_hoverMarker;
    LastPlayInfoSt m_lastPlayInfo;
    int m_iReplayType = 0;
    qint64 m_iCurPos = 0;
    qint64 m_iLastPos = 0;
    qint64 m_iRestartPos = 0;
    qint64 m_iLastReported = 0;
    bool m_bOver = false;
    bool m_bSeekPending = false;
    bool m_bSeekOpened = false;
    int m_iTeachMode = 0;
    QVector<int> m_vecQuality;
    int m_bFullScreen = 0;
    int m_iPlayerStatus = -1;
    bool m_bRatePanelOpen = false;
    bool m_bSpeedChosen = false;
    float m_fChosenSpeed = 1.0f;
    int m_iSpeedResult = -1;
    qint64 m_iDuration = 0;
    int m_iLastStatus = -1;
    bool m_bHeartbeatStop = false;
    // A modal step (the review before replaying or leaving) is running; a
    // second replay or leave meanwhile returns at once.
    bool m_bModalBusy = false;
    // The pupil is leaving (or has left) the replay.
    bool m_bLeaving = false;
    QScreenshotData m_screenshot;
    // The chat pictures: every item made stays owned here for the frame's
    // life, because the viewer may still show items of an earlier list.
    struct OwnedPicture
    {
        PictureItem item;
        QPixmap pixmap;
    };
    std::vector<std::unique_ptr<OwnedPicture>> m_ownedPictures;
    QVector<PictureItem *> m_previewImgs;
    PictureViewer m_pictureViewer;
    // PlayOver runs; a nested end notice returns at once.
    bool m_bOverBusy = false;
    // Status 0 reopens: when the last one started (on clockNowMs()), and the
    // wait of the one that is queued.
    qint64 m_tsLastReopen = 0;
    DueTimer m_reopenWait;
    // Primary class: the buttons the popups were last placed over.
    QRect m_rcAudioBtn;
    QRect m_rcStreamBtn;
    QRect m_rcSpeedBtn;
    int m_iAlive = 0;
    ImportantTagsEntity m_tags;
    bool m_bNotesOn = true;
    bool m_bReviewOffered = true;
    bool m_bReviewShown = false;
    bool m_bReviewRecordOnly = true;
    qint64 m_tsBufferReport = 0;
    // The clock of the buffering reports and the reopen gap (ms since the
    // epoch); the system clock when empty. Tests give their own.
    std::function<qint64()> m_clockMs;
    qint64 clockNowMs() const;
    void reopenNow();

private:
    static constexpr int kAliveMark = 76749;
};

} // namespace zorv
