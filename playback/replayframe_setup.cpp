// The replay frame's construction, start-up (forum page, view data, effect
// resources), requests made at start and destruction.
#include "playback/replayframebase.h"

#include "cefview/qcefwebview.h"
#include "classroom/pagemessage.h"
#include "classroom/qratechangetip.h"
#include "classroom/review.h"
#include "common/inheritedslider.h"
#include "common/qmsgdlg.h"
#include "common/scrollwidgetw.h"
#include "context/qthemepath.h"
#include "core/logging.h"
#include "entity/qheartbeat.h"
#include "entity/qlessoninfoent.h"
#include "entity/qspecialeffects.h"
#include "entity/qvideodata.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "playback/creplaythread.h"
#include "playback/tagloader.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QGridLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace zorv {

namespace {

// This is the tick period of handleTimerEvent. Each tick takes 100 from the resume tip's 5000 ms,
// so the tip lasts 50 ticks.
constexpr int kTickMs = 100;

// Looks up a theme resource by name; the extension is png unless another one is given.
QString themed(const char *name, const char *extension = "png")
{
    return QThemePath::instance()->resourcePath(QString::fromLatin1(name), QString::fromLatin1(extension));
}

} // namespace

// Construction only stores the player, the variant and the timeline form. The widgets, connections
// and requests come from construct(), which has to run afterwards.
ReplayFrameBase::ReplayFrameBase(Player *player, const ReplayVariant &variant)
    : QFrame(nullptr)
    , m_variant(variant)
    , m_pPlayer(player)
    , m_timeline(variant.primary ? ReplayTimeline::Variant::PrimaryClass : ReplayTimeline::Variant::Ordinary)
{
}

void ReplayFrameBase::construct()
{
    // 1. Defaults of the playback state; the frame's own volume starts at 100.
    m_lastPlayInfo = LastPlayInfoSt{};
    // The record starts at speed 1.0, the lowest quality index and volume 100. initViewData later
    // replaces these from the saved record and the settings.
    m_lastPlayInfo.speed = 1.0;
    m_lastPlayInfo.rateIndex = 0;
    m_lastPlayInfo.volume = 100;
    // The replayed-event rule reads the context's speed: a new frame plays at
    // 1.0, whatever an earlier lesson left there.
    m_pContext = ServerContext::instance();
    m_pContext->m_playSpeed = 1.0;
    // Each of the three replay slots starts at position 0, tagged with its own index.
    for (int i = 0; i < 3; ++i)
        m_lastPlayInfo.replayPositions[i] = ReplayPositionSt{0, i};
    m_pListener = JsMessageListenerImpl::instance();
    m_pContext = ServerContext::instance();
    m_pOssUpload = QOssUploadFile::instance();
    m_tsBufferReport = QDateTime::currentMSecsSinceEpoch();
    // The reopen wait reads its time from the frame's clock, and its timeout reopens the stream.
    m_reopenWait.clockMs = [this] { return clockNowMs(); };
    connect(&m_reopenWait, &DueTimer::timeout, this, &ReplayFrameBase::reopenNow);
    // The destructor clears this mark, and the 401 handler stops the player only while the mark is
    // set.
    m_iAlive = kAliveMark;

    // 2.
    ZLOG << QStringLiteral("初始化 %1！").arg(QString::fromLatin1(m_variant.className));
    // 3.
    qRegisterMetaType<PlayBackStc>("PlayBackStc");

    // 4. Connections 1 to 8; the handlers of later features stay unconnected.
    m_pNetClient = new QHttpClient;
    // The uploader is a shared instance. Its finished signal is forwarded into this client's
    // SigScreenshot, and UniqueConnection keeps the forward from being doubled. The destructor
    // removes it again.
    connect(m_pOssUpload, &QOssUploadFile::SigPutFileOver, m_pNetClient, &QHttpClient::SigScreenshot,
            Qt::UniqueConnection);
    connect(m_pNetClient, &QHttpClient::SigCheckReview, this, &ReplayFrameBase::handleCheckReview);
    connect(this, &ReplayFrameBase::sigDisplaySkip, this, &ReplayFrameBase::sltDisplaySkip);
    connect(m_pNetClient, &QHttpClient::SigImportantTagsEvent, this, &ReplayFrameBase::handleTagsReply);
    connect(this, &ReplayFrameBase::SigPlayNext, this, &ReplayFrameBase::handlePlayNextVideo);
    connect(m_pNetClient, &QHttpClient::SigScreenshot, this, &ReplayFrameBase::handleScreenshot);
    connect(m_pNetClient, &QHttpClient::SigHeartbeat, this, &ReplayFrameBase::handlePostHeartbeat);
    connect(m_pNetClient, &QHttpClient::SigDownloadChatImg, this, &ReplayFrameBase::handleChatPicture,
            Qt::QueuedConnection);

    // 5.
    m_pictureViewer.setWindowFlags(m_pictureViewer.windowFlags() | Qt::WindowStaysOnTopHint);
    m_pictureViewer.setWindowTitle(QStringLiteral("Vantrel"));
    m_bOver = false;
    m_iLastReported = 0;
    m_iCurPos = 0;
    m_bSeekPending = false;
    m_bSeekOpened = false;
    m_iLastPos = 0;

    // 6.
    init();

    // 7.
    if (m_w.endPanel)
        m_w.endPanel->hide();
    // The loading animation is scaled to 180x180 and runs from the start.
    m_pLoadingMovie = new QMovie(this);
    m_pLoadingMovie->setFileName(themed("VideoLoading", "gif"));
    m_pLoadingMovie->setScaledSize(QSize(180, 180));
    m_w.videoLoading->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();

    // 8.
    if (m_variant.primary) {
        // The primary form loads five marker images, including the red packet and the PK image.
        // The ordinary form loads three.
        m_imgRedPacket.load(themed("redptPri"), "png");
        m_imgAnswerCard.load(themed("answercardPri"), "png");
        m_imgLessonTest.load(themed("lessontestPri"), "png");
        m_imgH5.load(themed("h5Pri"), "png");
        m_imgPK.load(themed("PKPri"), "png");
    } else {
        m_imgAnswerCard.load(themed("answercard"), "png");
        m_imgLessonTest.load(themed("lessontest"), "png");
        m_imgH5.load(themed("H5"), "png");
    }

    // 9.
    m_w.BtnRightCtr->setIcon(QIcon(themed("shrink")));

    // 10. The cursor watch of full screen.
    connect(&m_publicPlayer, &QPublicPlayer::SigEnter, this, qOverload<bool>(&ReplayFrameBase::SltEnter));
    connect(&m_publicPlayer, &QPublicPlayer::SigLeave, this, qOverload<bool>(&ReplayFrameBase::SltLeave));

    // 11. The time line of the lecture video.
    m_pReplayThread = new CRePlayThread(this);
    connect(m_pReplayThread, &CRePlayThread::SigTimeLineData, this, &ReplayFrameBase::SltResThread);
    m_pReplayThread->addRequest(0, 0, 0, ReplayLogic::teacherVideoKey(0), QStringLiteral("1"));
    m_pReplayThread->start(QThread::InheritPriority);

    // 12.
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    m_iTeachMode = lesson->teach_mode;
    if (!m_variant.primary) {
        const QVideoData videoData = lesson->getVideoData();
        m_w.teacherName->setText(ServerContext::maskLongName(lesson->lesson_major_teacher_info.teacher_name));
        // The flower count shows the major teacher's number only for teach mode 2 on the lecture
        // replay (type 0); otherwise it shows the assistant's number.
        m_w.flowerNum->setText(m_iTeachMode == 2 && m_iReplayType == 0 ? videoData.major_teacher
                                                                        : videoData.assistant_teacher);
    }

    // 14.
    closePopupsExcept(-1);
    // A click on an image both opens it and hides the strip; the strip's own hideSelf hides it as
    // well.
    connect(m_pImportantStrip, &ScrollWidgetW::imageClicked, this, &ReplayFrameBase::handleIportantImgClick);
    connect(m_pImportantStrip, &ScrollWidgetW::imageClicked, this, &ReplayFrameBase::handleImtsHideself);
    connect(m_pImportantStrip, &ScrollWidgetW::hideSelf, this, &ReplayFrameBase::handleImtsHideself);
    m_pImportantStrip->setParent(m_w.rootWidget);
    m_pImportantStrip->setStyleSheet(QStringLiteral("background-color:rgba(8,15,15,80);"));
    if (m_bStripHidden)
        m_pImportantStrip->hide();

    // 15.
    loadImportantTags();

    // 16.
    setWindowTitle(QStringLiteral("Vantrel"));
    // Closing the frame deletes it. This is why showReview checks whether the frame still exists
    // after its modal loop.
    setAttribute(Qt::WA_DeleteOnClose);
    // This first check only learns whether a review is offered. PlayOver asks again with the flag
    // cleared, and that check may show the review.
    m_bReviewRecordOnly = true;
    m_bReviewShown = false;
    CheckIsShowComment();
    m_bNotesOn = true;
    m_pRateTip = new QRateChangeTip(this);
    m_pRateTip->hide();

    // 17. The primary form's popups float over the frame.
    if (m_variant.primary) {
        // In the primary form these popups are children of the frame, so they can float over the
        // grid.
        m_w.streamControl->setParent(this);
        m_w.audioSlider->setParent(this);
        m_w.speedControl->setParent(this);
    }

    // 18.
    ZLOG << QStringLiteral("初始化 %1 完成！").arg(QString::fromLatin1(m_variant.className)) << " --- ThreadID:"
         << QThread::currentThreadId();
}

// The alive mark is cleared first, then timers, the replay thread and the player stop before any
// object is deleted.
ReplayFrameBase::~ReplayFrameBase()
{
    m_iAlive = 0;
    m_tickTimer.stop();
    if (m_pHeartbeatTimer)
        m_pHeartbeatTimer->stop();
    if (m_pReplayThread && m_pReplayThread->isRunning()) {
        m_pReplayThread->quit();
        m_pReplayThread->wait();
    }
    if (m_pPlayer)
        m_pPlayer->stop();

    // The strip is deleted explicitly. stopTagLoader waits for the tag worker to end before
    // deleting it.
    delete m_pImportantStrip;
    m_pImportantStrip = nullptr;
    stopTagLoader();

    if (m_pNetClient) {
        // Every client signal to this frame is disconnected, so nothing is delivered to a frame
        // being destroyed.
        disconnect(m_pNetClient, nullptr, this, nullptr);
        disconnect(m_pOssUpload, &QOssUploadFile::SigPutFileOver, m_pNetClient, &QHttpClient::SigScreenshot);
    }
    // The replay thread goes before the client, so that nothing is emitted
    // into a deleted request worker; the client ends its own worker.
    delete m_pReplayThread;
    m_pReplayThread = nullptr;
    delete m_pNetClient;
    m_pNetClient = nullptr;

    // The heartbeat timer and the loading movie are children of the frame but are deleted here
    // explicitly, and their pointers are cleared.
    delete m_pHeartbeatTimer;
    m_pHeartbeatTimer = nullptr;
    if (m_pLoadingMovie) {
        m_pLoadingMovie->stop();
        delete m_pLoadingMovie;
        m_pLoadingMovie = nullptr;
    }
}

// Builds the layout and then runs start-up: initView must come before initViewData, because it
// creates the forum view and the heartbeat timer that initViewData connects. The tick timer starts
// last.
void ReplayFrameBase::init()
{
    // Layout: 1 to 13.
    setupForm();
    setMouseTracking(true);
    m_w.rootWidget->setMouseTracking(true);
    // A pointer moving over the video brings the control bar back. Qt drops a
    // move without buttons at the first widget under the pointer that does not
    // track the mouse, so the centre overlay (the end panel, 300x180 in the
    // middle of the picture, and the right-column toggle) tracks it too and
    // passes the move on to the frame.
    for (QWidget *overlay : m_w.mainWidget->findChildren<QWidget *>())
        overlay->setMouseTracking(true);

    m_pImportantStrip = new ScrollWidgetW(this);
    if (m_bStripHidden)
        m_pImportantStrip->hide();

    // The side panel has a fixed size and holds the tag and note buttons. Each button is square,
    // icon-only and transparent, and sits centred between two equal stretches with an 8 px gap.
    m_pSidePanel = new QWidget(this);
    m_pSidePanel->setMouseTracking(true);
    m_pSidePanel->setFixedSize(m_variant.sidePanel);
    auto *sideBox = new QVBoxLayout(m_pSidePanel);
    const QSize buttonSize(m_variant.sideButton, m_variant.sideButton);
    const struct
    {
        QToolButton *button;
        const char *text;
        const char *icon;
    } sideButtons[] = {{&m_btnTags, "重点标记", m_variant.tagsIcon}, {&m_btnNote, "记笔记", m_variant.noteIcon}};
    for (const auto &side : sideButtons) {
        side.button->setParent(m_pSidePanel);
        side.button->move(0, 0);
        side.button->setText(tr(side.text));
        side.button->setStyleSheet(QStringLiteral("background-color: transparent;border-radius:50"));
        side.button->setIcon(QIcon(themed(side.icon)));
        side.button->setIconSize(buttonSize);
        side.button->setFixedSize(buttonSize);
        side.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    sideBox->addStretch(10);
    sideBox->addWidget(&m_btnTags);
    sideBox->addSpacing(8);
    sideBox->addWidget(&m_btnNote);
    sideBox->addStretch(10);
    // The tag button starts hidden. initViewData makes it visible only when tags are allowed.
    m_btnTags.hide();
    m_pSidePanel->show();

    QGridLayout *grid = m_w.mainlayout;
    // The row stretches add up to 15 parts, so row 1 takes 7/15 of the spare height. In both forms
    // the two minimum column widths add up to 1280 (1054+226 or 1035+245).
    const int rowStretch[] = {1, 7, 2, 4, 1};
    for (int row = 0; row < 5; ++row)
        grid->setRowStretch(row, rowStretch[row]);
    grid->setColumnStretch(0, 86);
    grid->setColumnStretch(1, 20);
    const bool primaryClass = m_pContext->m_lessonInfo->teach_type == QLatin1String("2");
    grid->setColumnMinimumWidth(0, primaryClass ? 1054 : 1035);
    grid->setColumnMinimumWidth(1, primaryClass ? 226 : 245);
    m_w.rightWidget->setStyleSheet(primaryClass
                                       ? QStringLiteral("min-width:200px;max-width:340px;background:transparent;")
                                       : QStringLiteral("min-width:232px;max-width:354px;background:transparent;"));
    grid->addWidget(m_w.reportGeneration, 2, 0);
    // The first placement keeps the teacher video and hides the time widgets. After start-up the
    // widgets are placed again, hiding the teacher video for teach mode 1, and the time widgets
    // are shown.
    placeWidgets(false);
    m_bHideTimeWidgets = true;
    showTimeWidgets();
    grid->addWidget(m_w.mainWidget, 0, 0, -1, 1);
    // The engine's video widget is lowered under its siblings, so the overlays in the same grid
    // cells stay visible.
    if (m_pPlayer && m_pPlayer->m_curPlayer && m_pPlayer->m_curPlayer->widget())
        m_pPlayer->m_curPlayer->widget()->lower();
    // In the ordinary form the three replay type buttons start hidden. initViewData shows those
    // whose video exists.
    if (!m_variant.primary) {
        m_w.btnAssistantO->hide();
        m_w.btnMajor->hide();
        m_w.btnAssistantT->hide();
    }

    // Start-up.
    initView();
    initViewData();
    connect(m_w.invShowHidenBtn, &QPushButton::clicked, this, [this] {
        m_w.notificationWidget->hide();
        m_w.usrVideoWidget->show();
    });
    initRemoteSource();
    m_w.playAndPauseBtn->setProperty("status", QStringLiteral("pause"));
    applyControlBarStyles();
    // Marks the quality that initViewData settled on.
    markQualityButton(m_lastPlayInfo.rateIndex);
    m_w.speedControlBtn->setText(QStringLiteral("1.0x"));
    placeWidgets(m_pContext->m_lessonInfo->teach_mode == 1);
    m_bHideTimeWidgets = false;
    showTimeWidgets();
    connect(&m_btnNote, &QToolButton::clicked, this, &ReplayFrameBase::handleNoteBtnClick);
    connect(&m_btnTags, &QToolButton::clicked, this, &ReplayFrameBase::handleTagsBtnClick);
    // Tag pictures arrive queued. handleGoBack disconnects this signal before it stops the tag
    // worker.
    connect(m_pNetClient, &QHttpClient::SigImportantImageEvent, this, &ReplayFrameBase::handleTagPicture,
            Qt::QueuedConnection);
    getChatImg();
    connect(&m_tickTimer, &QTimer::timeout, this, &ReplayFrameBase::handleTimerEvent);
    m_tickTimer.start(kTickMs);
}

// Several widgets share one cell. The player covers all rows of column 0, the controls and strip
// overlay rows 0, 3 and 4, and the right column spans column 1. The secondary popups start hidden:
// the primary form hides its volume widget, the other form its audio slider.
void ReplayFrameBase::placeWidgets(bool hideTeacherVideo)
{
    QGridLayout *grid = m_w.mainlayout;
    grid->addWidget(m_w.player, 0, 0, -1, 1);
    grid->addWidget(m_w.topControlWidget, 0, 0, 1, 1);
    grid->addWidget(m_pImportantStrip, 3, 0, 1, 1, Qt::AlignBottom);
    grid->addWidget(m_w.videoContrl, 4, 0, 1, 1);
    grid->addWidget(m_w.rightWidget, 0, 1, -1, 1);
    grid->addWidget(m_w.audioStreamWidget, 3, 0, 1, 1);
    grid->addWidget(m_pSidePanel, 3, 0, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    if (hideTeacherVideo)
        m_w.teachVideo->hide();
    m_w.notificationWidget->hide();
    m_w.usrVideoWidget->hide();
    m_w.widRate->hide();
    (m_variant.primary ? m_w.widVolum : m_w.audioSlider)->hide();
    m_w.widSpeed->hide();
    m_w.streamControl->show();
}

// While the time widgets are hidden, the spacer expands to take their place; otherwise it is
// ignored. Invalidating the layout makes the control bar recompute its sizes now.
void ReplayFrameBase::showTimeWidgets()
{
    const bool hide = m_bHideTimeWidgets;
    m_w.timeLabel->setHidden(hide);
    m_w.seekControl->setHidden(hide);
    m_w.durationLabel->setHidden(hide);
    if (m_w.timeSpacer) {
        m_w.timeSpacer->changeSize(0, 0, hide ? QSizePolicy::Expanding : QSizePolicy::Ignored, QSizePolicy::Minimum);
        m_w.videoContrl->layout()->invalidate();
    }
}

// All four quality buttons are first styled as unselected. Index 0 marks low, 1 standard and 2
// high quality; any other index marks the source button and captions it as 3. For example, quality
// 7 gives the caption of videoRateName(3).
void ReplayFrameBase::markQualityButton(int quality)
{
    for (QPushButton *button : {m_w.srcBtn, m_w.hdBtn, m_w.sdBtn, m_w.ldBtn})
        button->setStyleSheet(PlayerStyle::rateOptionButton(button->objectName(), false));
    QPushButton *chosen = m_w.srcBtn;
    switch (quality) {
    case 0:
        chosen = m_w.ldBtn;
        break;
    case 1:
        chosen = m_w.sdBtn;
        break;
    case 2:
        chosen = m_w.hdBtn;
        break;
    default:
        quality = 3;
        break;
    }
    m_w.streamControlBtn->setText(videoRateName(quality));
    chosen->setStyleSheet(PlayerStyle::rateOptionButton(chosen->objectName(), true));
}

// markedSpeed turns the record's speed into the speed shown for this form. Buttons missing from
// the form are skipped. If no speed matches, the 1.0x button stays marked.
void ReplayFrameBase::markSpeedButton(const LastPlayInfoSt &record)
{
    const struct
    {
        QPushButton *button;
        double speed;
    } speeds[] = {{m_w.speed0_8, 0.8}, {m_w.speed1_0, 1.0}, {m_w.speed1_2, 1.2}, {m_w.speed1_5, 1.5}, {m_w.speed2_0, 2.0}};
    const double speed = ReplayLogic::markedSpeed(record.speed, m_variant.primary);
    QPushButton *chosen = m_w.speed1_0;
    for (const auto &entry : speeds) {
        if (!entry.button)
            continue;
        entry.button->setStyleSheet(PlayerStyle::rateOptionButton(entry.button->objectName(), false));
        if (qFuzzyCompare(entry.speed, speed))
            chosen = entry.button;
    }
    chosen->setStyleSheet(PlayerStyle::rateOptionButton(chosen->objectName(), true));
}

// The video width comes from the frame width, the teach mode, the replay type, whether the right
// column is shown and whether the lesson is primary class (teach_type "2").
void ReplayFrameBase::fitVideoWidth()
{
    if (!m_pPlayer || !m_pPlayer->m_curPlayer || !m_pPlayer->m_curPlayer->widget())
        return;
    QWidget *video = m_pPlayer->m_curPlayer->widget();
    video->setFixedWidth(ReplayLogic::videoWidth(width(), m_iTeachMode, m_iReplayType, m_bRightColumnShown,
                                                 m_pContext->m_lessonInfo->teach_type == QLatin1String("2")));
}

// m_bCtrlShown is the state before the toggle. When it is true, the bar and, if tags are allowed,
// both side buttons are hidden, and the strip is shown unless it is kept hidden. The flag is then
// flipped.
void ReplayFrameBase::toggleControlBar()
{
    m_w.videoContrl->setHidden(m_bCtrlShown);
    if (m_bTagsBtnAllowed) {
        m_btnNote.setHidden(m_bCtrlShown);
        m_btnTags.setHidden(m_bCtrlShown);
        if (!m_bStripHidden)
            m_pImportantStrip->setHidden(!m_bCtrlShown);
    }
    m_bCtrlShown = !m_bCtrlShown;
}

// The forum page fills the web view's grid with a 5 px top margin. The heartbeat timer is also
// created here.
void ReplayFrameBase::initView()
{
    setObjectName(QStringLiteral("playerdialog"));
    m_pForumLayout = new QGridLayout;
    const QString host = m_pContext->confValue(QStringLiteral("RemoteHost"));
    const QString forum = m_pContext->confValue(QStringLiteral("Forum"));
    ZLOG << "initView URL :" << host + forum;
    const QString url = ReplayLogic::forumAddress(host, forum);
    m_pForumView = new QCefWebView(url, this);
    m_pForumLayout->addWidget(m_pForumView, 0, 0, -1, -1);
    m_pForumLayout->setContentsMargins(0, 5, 0, 0);
    m_w.webViewWidget->setLayout(m_pForumLayout);
    m_pHeartbeatTimer = new QTimer(this);
}

void ReplayFrameBase::initViewData()
{
    // Connections 13 to 33, as far as their handlers exist yet.
    connect(m_pForumView, &QCefWebView::loadFinished, this, &ReplayFrameBase::handleForumLoadFinish);
    connect(m_w.BtnRightCtr, &QPushButton::clicked, this, &ReplayFrameBase::handleRightCtr);
    connect(m_w.playAndPauseBtn, &QPushButton::clicked, this, &ReplayFrameBase::handlePlayPause);
    connect(m_w.audioBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleAudioShow);
    // The volume slider runs from 0 to 100. It starts at 100 until the settings' volume is applied
    // further down.
    m_w.volumSlider->setRange(0, 100);
    m_w.volumSlider->setValue(100);
    connect(m_w.volumSlider, &QSlider::sliderReleased, this, &ReplayFrameBase::handleVolum);
    connect(m_w.volumSlider, &QSlider::valueChanged, this, &ReplayFrameBase::handleVolumChange);
    connect(m_w.streamControlBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleStreamControllShow);
    connect(m_w.srcBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleSourceStream);
    connect(m_w.hdBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleHDStream);
    connect(m_w.ldBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleLDStream);
    connect(m_w.sdBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleSDStream);
    connect(m_w.speedControlBtn, &QPushButton::clicked, this, &ReplayFrameBase::handleSpeedControllShow);
    const struct
    {
        QPushButton *button;
        void (ReplayFrameBase::*slot)();
    } speeds[] = {{m_w.speed1_0, &ReplayFrameBase::handleSpeed10}, {m_w.speed1_5, &ReplayFrameBase::handleSpeed15},
                  {m_w.speed2_0, &ReplayFrameBase::handleSpeed20}, {m_w.speed1_2, &ReplayFrameBase::handleSpeed12},
                  {m_w.speed0_8, &ReplayFrameBase::handleSpeed08}};
    // Speed buttons missing from this form are skipped.
    for (const auto &speed : speeds) {
        if (speed.button)
            connect(speed.button, &QPushButton::clicked, this, speed.slot);
    }
    connect(m_w.fullScreenBtn, &QPushButton::clicked, this, &ReplayFrameBase::signalFullScreen);
    // The jump button sets the timeline's jump flag and then seeks to the recorded position.
    connect(m_w.pbtnJump, &QPushButton::clicked, this, [this] {
        m_timeline.setJumpFlag();
        SeekPosPlay(m_lastPlayInfo.position, QString());
    });
    connect(m_w.BtnCloseSkip, &QPushButton::clicked, m_w.widgetSkipP, &QWidget::hide);
    connect(m_w.btnPlayAgain, &QPushButton::clicked, this, &ReplayFrameBase::handlePlayAgain);
    m_pHeartbeatTimer->setInterval(m_timings.heartbeatMs);
    connect(m_pHeartbeatTimer, &QTimer::timeout, this, &ReplayFrameBase::handleHeartbeat);
    connect(m_pListener, &JsMessageListenerImpl::signalSnapshot, this, &ReplayFrameBase::handleSnapshot);
    connect(m_pListener, &JsMessageListenerImpl::signalNoteOver, this, &ReplayFrameBase::handleNoteOver);
    connect(m_pListener, &JsMessageListenerImpl::signlaLessonAsset, this, &ReplayFrameBase::handleLessonAsset);
    connect(m_pListener, &JsMessageListenerImpl::signalPreview, this, &ReplayFrameBase::handlePreview);
    if (m_variant.primary)
        connect(m_pListener, &JsMessageListenerImpl::signalAnswerResult, this, &ReplayFrameBase::handleAnswerResult);
    connectVariant();
    if (m_pPlayer) {
        connect(m_pPlayer, &Player::started, this, &ReplayFrameBase::handleStarted);
        connect(m_pPlayer, &Player::opened, this, &ReplayFrameBase::handleOpened);
        connect(m_pPlayer, &Player::positionChanged, this, &ReplayFrameBase::handlePosition);
        connect(m_pPlayer, &Player::playerstatuschange, this, &ReplayFrameBase::handlemediaStatusChanged);
        connect(m_pPlayer, &Player::buffing, this, &ReplayFrameBase::handlebufferProgressChanged);
    }
    connect(m_w.seekControl, &InheritedSlider::SigMouseInCircular, this, &ReplayFrameBase::handleShowImgByType);
    // While the slider is dragged, the player ignores position updates, so they do not move the
    // handle. handlePlayAgain clears the flag too.
    connect(m_w.seekControl, &QSlider::sliderMoved, this, [this] {
        if (m_pPlayer)
            m_pPlayer->m_ignorePosition = true;
    });
    connect(m_w.seekControl, &QSlider::sliderReleased, this, &ReplayFrameBase::handleSeekReleased);

    // 2.
    m_w.btnReportGen->hide();
    m_w.widSpeed->hide();
    m_btnTags.setVisible(m_bTagsBtnAllowed);
    m_btnNote.show();
    m_pImportantStrip->hide();

    // 3.
    QVideoData videoData = m_pContext->m_lessonInfo->getVideoData();
    // Without videos an error dialog is shown and the rest of this method is skipped, so no stream
    // is chosen and no playback is started here.
    if (videoData.video_count <= 0) {
        ZLOG << "没有回放数据";
        QMsgDlg dialog;
        dialog.setMsgText(QStringLiteral("网络异常，没有重播数据"));
        dialog.exec();
        return;
    }

    // 4.
    if (!m_variant.primary) {
        // Each video shows the button of its replay type. Stages of other types show nothing.
        for (const auto &video : qAsConst(videoData.videos)) {
            switch (ReplayLogic::replayTypeOfKey(video->teaching_stage)) {
            case 0:
                m_w.btnMajor->show();
                break;
            case 1:
                m_w.btnAssistantO->show();
                break;
            case 2:
                m_w.btnAssistantT->show();
                break;
            default:
                break;
            }
        }
        // With exactly two videos, both assistant buttons carry the same caption.
        if (videoData.video_count == 2) {
            m_w.btnAssistantO->setText(QStringLiteral("辅导回放"));
            m_w.btnAssistantT->setText(QStringLiteral("辅导回放"));
        }
    }

    // 5.
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const int courseId = lesson->course_id.toInt();
    const int lessonId = lesson->lesson_id.toInt();
    m_bSpeedChosen = false;
    m_lastPlayInfo.position = 0;
    m_iCurPos = 0;
    if (m_variant.primary) {
        m_w.widgetSkipP->hide();
        m_bTipShown = false;
    }

    // 6., 7.
    m_lastPlayInfo.rateIndex = m_pContext->getRate();
    // A saved record is looked up by course and lesson.
    const LastPlayInfoSt *record = ReplayLogic::findPlayRecord(m_pContext->m_playRecords, courseId, lessonId);
    if (record) {
        // 8.
        m_timeline.setJumpFlag();
        double duration = 0;
        // The duration comes from choosing the streams of the first video whose type matches the
        // record's kind. It stays 0 when none matches.
        for (const auto &video : qAsConst(videoData.videos)) {
            if (ReplayLogic::replayTypeOfKey(video->teaching_stage) == record->videoKind) {
                duration = selectPlayStreams(video->play_urls);
                break;
            }
        }
        // The record's speed is not restored: playback resumes at 1.0.
        m_lastPlayInfo.speed = 1.0;
        m_lastPlayInfo.rateIndex = record->rateIndex;
        m_lastPlayInfo.volume = record->volume;
        m_lastPlayInfo.videoKind = record->videoKind;
        m_lastPlayInfo.courseId = courseId;
        m_lastPlayInfo.lessonId = lessonId;
        m_iReplayType = record->videoKind;
        // At most three replay slots are copied. For example, a video_count of 5 copies 3, and a
        // count of 0 or below copies none.
        const int copies = qBound(0, videoData.video_count, 3);
        for (int i = 0; i < copies; ++i)
            m_lastPlayInfo.replayPositions[i] = record->replayPositions[i];
        bool found = false;
        const qint64 saved = ReplayLogic::savedPosition(*record, record->videoKind, &found);
        // When the record has no position for its kind, start falls back to m_iCurPos, which was
        // reset to 0 above.
        const qint64 start = found ? saved : m_iCurPos;
        m_lastPlayInfo.position = start;
        m_iCurPos = start;
        // For the ordinary form, a record of kind 0 whose position is resumable reaches neither
        // call, so no teacher replay is started here. Other records start it once or twice.
        if (!ReplayLogic::resumable(start, duration))
            handleReplayTeacher(&videoData);
        else
            ZLOG << "上次位置：" << start << " --- " << ReplayLogic::resumeLimitMs(duration);
        if (m_variant.primary || record->videoKind != 0)
            handleReplayTeacher(&videoData);
    } else {
        // 9.
        handleReplayTeacher(&videoData);
    }

    // 10.
    m_lastPlayInfo.rateIndex = ReplayLogic::fallbackQuality(m_lastPlayInfo.rateIndex, m_vecQuality);
    // 11. The settings' volume wins over the record's.
    m_lastPlayInfo.volume = m_pContext->getSound();
    // The settings' volume is also applied to the slider.
    m_w.volumSlider->setValue(m_lastPlayInfo.volume);
    // 12.
    handlePlayByRate();
    // 13.
    markSpeedButton(m_lastPlayInfo);
    if (!m_variant.primary) {
        markReplayTypeButton(m_iReplayType);
        updateReplayTypeCaption();
        // 14.
        m_w.widgetSkipP->hide();
        m_bTipShown = false;
    }
    m_w.btnPlayAgain->hide();
    m_w.widgetTeIn->hide();
    m_w.BtnRightCtr->hide();
    if (m_w.btnOut)
        m_w.btnOut->hide();

    // 15.
    if (lesson->teach_mode == 1) {
        m_w.MajorName->setText(lesson->lesson_major_teacher_info.teacher_name);
        m_w.MajorFlowerNum->setText(videoData.major_teacher);
        m_w.BtnRightCtr->show();
        if (!m_variant.primary)
            m_w.widgetTeIn->show();
    } else if (lesson->teach_mode == 2 && !m_variant.primary && m_iReplayType == 0) {
        m_w.flowerNum->setText(videoData.major_teacher);
        m_w.teacherName->setText(lesson->lesson_major_teacher_info.teacher_name);
    }
    ZLOG << "initViewData 完成";
}

// The effects list is requested with the lesson query. Its reply goes to handleRemoteSource, and
// UniqueConnection keeps repeated calls from adding a second handler.
void ReplayFrameBase::initRemoteSource()
{
    const QString url = m_pContext->confValue(QStringLiteral("Effects"));
    ZLOG << "进入 initRemoteSource" << url;
    const QUrlQuery query = m_pContext->m_lessonInfo->ToLessonQuery();
    m_pNetClient->http()->startThread();
    emit m_pNetClient->http()->SigGet(m_pContext->token(), url, query, NetType::RemoteSource);
    connect(m_pNetClient, &QHttpClient::SigRemoteSource, this, &ReplayFrameBase::handleRemoteSource,
            Qt::UniqueConnection);
    ZLOG << "initRemoteSource 完成";
}

// A status other than 200 or a failed parse ends here without downloads. Otherwise each resource
// fetches its animation and its audio under its uuid.
void ReplayFrameBase::handleRemoteSource(QByteArray byNetRes, int, int)
{
    QSpecialEffects effects;
    effects.AnalyzeJosnToEntity(QString::fromUtf8(byNetRes));
    if (effects.status_code != 200) {
        ZLOG << "远程资源下载失败！ ";
        return;
    }
    if (effects.parse_failed) {
        ZLOG << "远程资源信息解析失败！ ";
        return;
    }
    // The name, the extension and the address come from the server: the
    // context's effect download keeps every file inside the effects folder
    // and fetches only http(s) addresses.
    for (const QEffectResource &resource : qAsConst(effects.data)) {
        m_pContext->downloadEffectFile(resource.gif_url, resource.uuid);
        m_pContext->downloadEffectFile(resource.audio_url, resource.uuid);
    }
}

// Once the forum page has loaded, the web view is given the token.
void ReplayFrameBase::handleForumLoadFinish()
{
    if (m_pForumView)
        m_pForumView->loadToken();
}

void ReplayFrameBase::handleUpdateCurrentTime(int) {}

// The lesson query is posted as decoded text. Its reply comes back as SigChatImg, connected only
// once.
void ReplayFrameBase::getChatImg()
{
    ZLOG << "enter GetChatImg";
    const QString url = m_pContext->confValue(QStringLiteral("getChatImg"));
    const QString body = m_pContext->m_lessonInfo->ToLessonQuery().toString(QUrl::PrettyDecoded);
    m_pNetClient->http()->startThread();
    m_pNetClient->http()->PostWatchLog(m_pContext->token(), url, body, NetType::ChatImg);
    connect(m_pNetClient, &QHttpClient::SigChatImg, this, &ReplayFrameBase::handleChatImg, Qt::UniqueConnection);
    ZLOG << "leave GetChatImg";
}

// With no address configured, no request is made and m_bReviewOffered keeps its value. The reply
// goes to handleCheckReview.
void ReplayFrameBase::CheckIsShowComment()
{
    const QString url = m_pContext->confValue(QStringLiteral("checkIsShowComment"));
    ZLOG << "检查是否需要显示课程评价 -- 接口路径:" << url;
    if (url.isEmpty())
        return;
    const QJsonObject body = QCommentShow::ForLesson(*m_pContext->m_lessonInfo);
    m_pNetClient->http()->startThread();
    emit m_pNetClient->http()->SigPost(m_pContext->token(), url, body, NetType::CheckReview);
}

void ReplayFrameBase::handleCheckReview(QByteArray byNetRes, int, int)
{
    ZLOG << "检查是否需要显示课程评价 -- 请求结果:" << byNetRes;
    QCommentShow reply;
    reply.AnalyzeJosnToEntity(QJsonDocument::fromJson(byNetRes).object());
    if (reply.status_code != 200) {
        ZLOG << "检查是否需要显示课程评价 -- 错误信息:" << reply.message;
        return;
    }
    // Only an is_show of "1" counts as offered.
    m_bReviewOffered = reply.is_show == QLatin1String("1");
    // The check at construction only learns whether the review is offered;
    // the one at the end of the lecture shows it. A leave or replay already
    // in its own modal step is not interrupted by a second review.
    if (!m_bReviewOffered || m_bReviewRecordOnly || m_bReviewShown || m_bModalBusy)
        return;
    showReview();
}

// m_bModalBusy blocks other reviews while the dialog runs its own event loop. The dialog lives in
// an inner scope, so it is gone before the check. If the frame was deleted meanwhile, the QPointer
// is null and false is returned without touching any member. Otherwise the review counts as shown
// and true is returned.
bool ReplayFrameBase::showReview()
{
    m_bModalBusy = true;
    QPointer<ReplayFrameBase> self(this);
    {
        Review review;
        review.exec();
    }
    if (!self)
        return false;
    m_bReviewShown = true;
    m_bModalBusy = false;
    return true;
}

// Any earlier loader is stopped first. The stage sent is that of the first video matching the
// current replay type, or empty if none matches. The reply arrives as SigImportantTagsEvent to
// handleTagsReply.
void ReplayFrameBase::loadImportantTags()
{
    stopTagLoader();
    QString type;
    const QVideoData videoData = m_pContext->m_lessonInfo->getVideoData();
    for (const auto &video : videoData.videos) {
        if (ReplayLogic::replayTypeOfKey(video->teaching_stage) == m_iReplayType) {
            type = video->teaching_stage;
            break;
        }
    }
    m_pTagsThread = new TagLoader(m_pNetClient, &m_tags, m_pContext->token(),
                                  m_pContext->confValue(QStringLiteral("ImportantTags")),
                                  m_pContext->m_lessonInfo->ToLessonQuery(), type);
    m_pTagsThread->start(QThread::InheritPriority);
}

// This does nothing without a loader, so it may be called again. A running worker is asked to stop
// and waited for before it is deleted.
void ReplayFrameBase::stopTagLoader()
{
    if (!m_pTagsThread)
        return;
    if (m_pTagsThread->isRunning()) {
        m_pTagsThread->stop();
        m_pTagsThread->wait();
    }
    delete m_pTagsThread;
    m_pTagsThread = nullptr;
}

// The reply is parsed into m_tags and handed on to handleTagsGot. The error code is only logged.
void ReplayFrameBase::handleTagsReply(QByteArray byNetRes, int iErr, int)
{
    const QJsonObject reply = QJsonDocument::fromJson(byNetRes).object();
    ZLOG << "重点标记请求结果：" << reply << iErr;
    m_tags.AnalyzeJosnToEntity(reply);
    handleTagsGot();
}

} // namespace zorv
