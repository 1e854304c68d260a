// The recorded-lesson frame: form, construction, play-record restore, effect
// resources, closing and going back.
#include "lesson/recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "cefview/qcefwebview.h"
#include "common/commonhelper.h"
#include "common/layoutwidget.h"
#include "context/qthemepath.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qspecialeffects.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "lesson/frame/lessonresources.h"
#include "playback/creplaythread.h"
#include "playback/playbackresources.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QGridLayout>
#include <QJsonDocument>
#include <QMovie>
#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

// connectSignals starts the heartbeat timer at this period and also sends one heartbeat at once,
// so the first goes out at start and the rest every 15 s.
constexpr int kHeartbeatIntervalMs = 15000;
// Below this the saved position is not worth a jump: the lesson starts over.
constexpr qint64 kMinResumeMs = 1000;
// Fixed height of row 2 of the frame's layout, the row that holds videoContrl.
constexpr int kBarHeightPx = 60;
// Tag of the first timeline request that the constructor queues on the replay thread.
const QString kMajorFirst = QStringLiteral("major_first");

} // namespace

RecordPlayerFrame::RecordPlayerFrame(Player *player, QWidget *parent)
    : QFrame(parent)
    , m_jsListener(JsMessageListenerImpl::instance())
    , m_context(ServerContext::instance())
    , m_ossUpload(QOssUploadFile::instance())
    , m_lastTickMs(QDateTime::currentMSecsSinceEpoch())
{
    initLessonResources();
    initPlaybackResources();
    ZLOG << "初始化 RecordPlayerFrame!";
    m_needCheckReview = true;
    // These defaults hold until restorePlayRecord: normal speed, the LD rate, full volume and the
    // start of the media. The three replay positions start at 0, with index 0, 1 and 2.
    m_playRecord.speed = 1.0;
    m_playRecord.rateIndex = VR_LD;
    m_playRecord.volume = 100;
    m_playRecord.position = 0;
    for (int i = 0; i < 3; ++i)
        m_playRecord.replayPositions[i] = ReplayPositionSt{0, i};
    m_playRecord.matchCourseOnly = 0;

    // Lets PlayBackStc values travel through queued signal connections.
    qRegisterMetaType<PlayBackStc>("PlayBackStc");
    m_player = player;
    // The request client has no Qt parent; the destructor deletes it.
    m_requestClient = new QHttpClient;

    // Forwards one signal to another: a finished upload re-emits the client's SigScreenshot, which
    // reaches handleScreenshot. The queued connection delivers it from the event loop rather than
    // inside the upload's own emit.
    connect(m_ossUpload, &QOssUploadFile::SigPutFileOver, m_requestClient, &QHttpClient::SigScreenshot,
            Qt::QueuedConnection);
    connect(m_requestClient, &QHttpClient::SigScreenshot, this, &RecordPlayerFrame::handleScreenshot);
    connect(m_requestClient, &QHttpClient::SigNextLession, this, &RecordPlayerFrame::handleNextLessInfo);
    // The choice between the next-lesson and the picked-lesson reply is made
    // when the reply comes, not at construction.
    connect(m_requestClient, &QHttpClient::SigLessonInfo, this, &RecordPlayerFrame::handelLessonInfo);
    connect(m_requestClient, &QHttpClient::SigCheckReview, this, &RecordPlayerFrame::handleCheckReview);
    connect(m_requestClient, &QHttpClient::SigRecEventData, this, &RecordPlayerFrame::handleRecEventData);
    connect(m_requestClient, &QHttpClient::SigHeartbeat, this, &RecordPlayerFrame::handlePostHeartbeat);
    connect(m_requestClient, &QHttpClient::SigRemoteSource, this, &RecordPlayerFrame::handleRemoteSource);

    // initFrame needs m_requestClient and the context. It ends by requesting the effect resources,
    // whose reply relies on the SigRemoteSource connection made just above.
    initFrame();

    m_answerCardImage.load(QThemePath::instance()->resourcePath(QStringLiteral("answercard"), QStringLiteral("png")),
                           "png");
    m_lessonTestImage.load(QThemePath::instance()->resourcePath(QStringLiteral("lessontest"), QStringLiteral("png")),
                           "png");

    connect(&m_publicPlayer, &QPublicPlayer::SigEnter, this, &RecordPlayerFrame::handleEnter);
    connect(&m_publicPlayer, &QPublicPlayer::SigLeave, this, &RecordPlayerFrame::SltLeave);

    // The replay thread is a child of the frame and gets its first request before it starts.
    // Timeline data comes back through SltResThread.
    m_replayThread = new CRePlayThread(this);
    connect(m_replayThread, &CRePlayThread::SigTimeLineData, this, &RecordPlayerFrame::SltResThread);
    m_replayThread->addRequest(0, 0, 0, kMajorFirst, QStringLiteral("1"));
    m_replayThread->start(QThread::InheritPriority);

    m_reviewCheckAtStart = true;
    m_reviewShown = false;
    CheckIsShowComment();

    ui->audioSlider->hide();
    ui->streamControl->hide();
    ui->speedControl->hide();
    ui->seekControl->m_showMarks = true;

    m_loadingMovie = new QMovie(this);
    m_loadingMovie->setFileName(QThemePath::instance()->resourcePath(QStringLiteral("VideoLoading"),
                                                                     QStringLiteral("gif")));
    m_loadingMovie->setScaledSize(QSize(180, 180));
    ui->videoLoading->setMovie(m_loadingMovie);
    m_loadingMovie->start();
    ui->videoContrl->show();

    setWindowTitle(QStringLiteral("Vantrel"));
    ZLOG << "初始化 RecordPlayerFrame 完成!";
}

// The timers stop first so no tick reaches a frame being torn down. The replay thread is quit and
// waited for before QObject cleanup deletes it, because destroying a running QThread aborts the
// program.
RecordPlayerFrame::~RecordPlayerFrame()
{
    m_publicPlayer.handleStopTimer();
    if (m_heartbeatTimer)
        m_heartbeatTimer->stop();
    if (m_replayThread && m_replayThread->isRunning()) {
        m_replayThread->quit();
        m_replayThread->wait();
    }
    if (m_player)
        m_player->stop();
    delete m_requestClient;
    m_requestClient = nullptr;
    // Its signals are cut before deletion so its destruction cannot call back into this frame.
    if (m_minTestDlg) {
        disconnect(m_minTestDlg, nullptr, this, nullptr);
        delete m_minTestDlg;
    }
    delete m_heartbeatTimer;
    m_heartbeatTimer = nullptr;
    delete ui;
}

void RecordPlayerFrame::initFrame()
{
    // The LayoutWidget fills the whole frame with no margins. The designer widgets are then placed
    // on its cells with the stretches, offsets and alignments below.
    m_layoutWidget = new LayoutWidget(this);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_layoutWidget, 0, 0, -1, -1);
    grid->setContentsMargins(0, 0, 0, 0);

    m_hostWidget = this;
    ui = new Ui_RecordPlayerFrame;
    ui->setupUi(this);
    applyScaledSizes();

    m_layoutWidget->setStretch(QStringLiteral("520,520,240"), QStringLiteral("1,1,1"));
    m_layoutWidget->fixedRowHeights.insert(2, kBarHeightPx);

    const Qt::Alignment centre = Qt::AlignCenter;
    m_layoutWidget->addWidget(ui->replayWidget, 0, 0, 2, 2, 0, 0, centre);
    m_layoutWidget->addWidget(ui->videoLoading, 0, 0, 2, 2, 0, 0, centre);
    m_layoutWidget->addWidget(ui->btnReportGen, 0, 2, 1, 1, 0, 0, centre);
    m_layoutWidget->addWidget(ui->JumpWidget, 1, 0, 1, 1, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_layoutWidget->addWidget(ui->audioSlider, 1, 1, 1, 1, -179, 0, Qt::AlignRight | Qt::AlignBottom);
    m_layoutWidget->addWidget(ui->streamControl, 1, 1, 1, 1, -114, 0, Qt::AlignRight | Qt::AlignBottom);
    m_layoutWidget->addWidget(ui->speedControl, 1, 1, 1, 1, -48, 0, Qt::AlignRight | Qt::AlignBottom);
    m_layoutWidget->addWidget(ui->videoContrl, 2, 0, 1, 2, 0, 0, centre);
    m_layoutWidget->addWidget(ui->rightWidget, 0, 2, 3, 1, 0, 0, centre);
    m_layoutWidget->addWidget(ui->BtnCtlRight, 0, 0, 2, 2, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_layoutWidget->addWidget(ui->NoteBtn, 1, 1, 1, 1, -15, 0, Qt::AlignRight | Qt::AlignBottom);

    ui->JumpWidget->setFixedSize(400, 100);
    // Lowering the player's widget keeps the overlays placed on the frame above the picture.
    if (m_player && m_player->m_curPlayer && m_player->m_curPlayer->widget())
        m_player->m_curPlayer->widget()->lower();

    QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("Expand"));
    connect(ui->BtnCtlRight, &QPushButton::clicked, this, &RecordPlayerFrame::handleRightCtrl);

    // The right column is folded before and after initView and connectSignals. showTimeControls
    // runs once with m_initializing set and once after it is cleared. The context's m_lessonInfo
    // must be set before the frame is built, because initView, restorePlayRecord and the second
    // prepareRightColumn all read it.
    prepareRightColumn(2);
    m_initializing = true;
    showTimeControls();
    initView();
    connectSignals();

    prepareRightColumn(m_context->m_lessonInfo->teach_mode);
    m_initializing = false;
    showTimeControls();

    connect(ui->invShowHidenBtn, &QPushButton::clicked, this, [this] {
        ui->notificationWidget->hide();
        ui->usrVideoWidget->show();
    });

    requestRemoteSource();
}

void RecordPlayerFrame::applyScaledSizes()
{
    setScaledFixedSize(ui->BtnCtlRight, QSize(26, 52));
    setScaledFixedSize(ui->BtnCloseSkip, QSize(30, 30));
    setScaledFixedSize(ui->widget_8, QSize(344, 40));
    setScaledFixedSize(ui->label_lastTime, QSize(250, 40));
    setScaledFixedSize(ui->pbtnJump, QSize(89, 36));
    setScaledFixedSize(ui->streamControl, QSize(48, 120));
    setScaledFixedSize(ui->audioSlider, QSize(37, 120));
    setScaledFixedSize(ui->speedControl, QSize(48, 120));
    setScaledFixedSize(ui->volumSlider, QSize(17, 95));
    setScaledFixedSize(ui->btnReportGen, QSize(176, 46));
    setScaledFixedSize(ui->videoLoading, QSize(180, 180));
    setScaledFixedSize(ui->btnPlayAgain, QSize(100, 30));
    setScaledFixedSize(ui->btnPlayNext, QSize(100, 30));
    setScaledFixedSize(ui->replayWidget, QSize(176, 146));
    for (QWidget *button : {static_cast<QWidget *>(ui->srcBtn), static_cast<QWidget *>(ui->hdBtn),
                            static_cast<QWidget *>(ui->sdBtn), static_cast<QWidget *>(ui->ldBtn),
                            static_cast<QWidget *>(ui->speed2_0), static_cast<QWidget *>(ui->speed1_5),
                            static_cast<QWidget *>(ui->speed1_0), static_cast<QWidget *>(ui->speedControlBtn),
                            static_cast<QWidget *>(ui->streamControlBtn)})
        setScaledFixedSize(button, QSize(60, 42));
    setScaledFixedSize(ui->audioBtn, QSize(42, 42));
    setScaledFixedSize(ui->fullScreenBtn, QSize(27, 27));
    setScaledFixedSize(ui->playAndPauseBtn, QSize(27, 27));
    setScaledFixedSize(ui->NoteBtn, QSize(37, 37));
}

void RecordPlayerFrame::initView()
{
    ui->videoLoading->show();
    setObjectName(QStringLiteral("playerdialog"));
    m_webLayout = new QGridLayout;

    // The page address is the configured RemoteHost and LessonList joined with the lesson id, with
    // a "zotimerv" time parameter appended. The view fills webViewWidget with no margins.
    QString url = m_context->confValue(QStringLiteral("RemoteHost")) + m_context->confValue(QStringLiteral("LessonList"))
                  + m_context->m_lessonInfo->lesson_id;
    ZLOG << "initView URL :" << url;
    url = ServerContext::appendTimeParam(url, QStringLiteral("zotimerv"));

    m_lessonView = new QCefWebView(url, this);
    m_webLayout->addWidget(m_lessonView, 0, 0, -1, -1);
    m_webLayout->setContentsMargins(0, 0, 0, 0);
    ui->webViewWidget->setLayout(m_webLayout);

    ui->gridLayout_Jmp->addWidget(ui->BtnCloseSkip, 0, 1, 1, 1, Qt::AlignRight);

    // The heartbeat timer is created here but connected and started only in connectSignals, so
    // connectSignals must run after initView.
    m_heartbeatTimer = new QTimer(this);
}

void RecordPlayerFrame::connectSignals()
{
    connect(m_lessonView, &QCefWebView::loadFinished, this, &RecordPlayerFrame::handleForumLoadFinish);
    connect(m_jsListener, &JsMessageListenerImpl::signalSelectLesson, this, &RecordPlayerFrame::handleSelectLesson);
    connect(ui->playAndPauseBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handlePlayPause);
    connect(ui->audioBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleAudioShow);
    // The range is 0 to 100 and the slider starts full. The value is set before valueChanged is
    // connected, so this first setting triggers no handler. Later, releasing the slider calls
    // handleVolum, and every change of value, including the one restorePlayRecord makes, calls
    // handleVolumChange.
    ui->volumSlider->setRange(0, 100);
    ui->volumSlider->setValue(100);
    connect(ui->volumSlider, &QSlider::sliderReleased, this, &RecordPlayerFrame::handleVolum);
    connect(ui->volumSlider, &QSlider::valueChanged, this, &RecordPlayerFrame::handleVolumChange);
    connect(ui->streamControlBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleStreamControllShow);
    connect(ui->srcBtn, &QRadioButton::clicked, this, &RecordPlayerFrame::handleSourceStream);
    connect(ui->hdBtn, &QRadioButton::clicked, this, &RecordPlayerFrame::handleHDStream);
    connect(ui->ldBtn, &QRadioButton::clicked, this, &RecordPlayerFrame::handleLDStream);
    connect(ui->sdBtn, &QRadioButton::clicked, this, &RecordPlayerFrame::handleSDStream);
    connect(ui->speedControlBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleSpeedControllShow);
    connect(ui->speed1_0, &QRadioButton::clicked, this, &RecordPlayerFrame::handleSpeed10);
    connect(ui->speed1_5, &QRadioButton::clicked, this, &RecordPlayerFrame::handleSpeed15);
    connect(ui->speed2_0, &QRadioButton::clicked, this, &RecordPlayerFrame::handleSpeed20);
    connect(m_jsListener, &JsMessageListenerImpl::signalSnapshot, this, &RecordPlayerFrame::handleSnapshot);
    connect(m_jsListener, &JsMessageListenerImpl::signalNoteOver, this, &RecordPlayerFrame::handleNoteOver);
    connect(ui->btnPlayAgain, &QPushButton::clicked, this, &RecordPlayerFrame::handlePlayAgain);
    connect(ui->fullScreenBtn, &QPushButton::clicked, this, &RecordPlayerFrame::signalFullScreen);
    // After the popup slots above, so the note button sees the popups' new state.
    connect(ui->audioBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleNoteBtn);
    connect(ui->streamControlBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleNoteBtn);
    connect(ui->speedControlBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleNoteBtn);
    connect(ui->NoteBtn, &QPushButton::clicked, this, &RecordPlayerFrame::handleNoteClick);

    connect(m_heartbeatTimer, &QTimer::timeout, this, &RecordPlayerFrame::handleHeartbeat);
    m_heartbeatTimer->start(kHeartbeatIntervalMs);
    handleHeartbeat();
    ui->btnReportGen->hide();
    ui->btnPlayNext->hide();
    ui->btnPlayAgain->hide();
    ui->speedControl->hide();

    connect(ui->btnPlayNext, &QPushButton::clicked, this, &RecordPlayerFrame::handleNextLess);
    if (m_player) {
        connect(m_player, &Player::started, this, &RecordPlayerFrame::handleStarted);
        connect(m_player, &Player::positionChanged, this, &RecordPlayerFrame::handlePosition);
        connect(m_player, &Player::stopped, this, &RecordPlayerFrame::handleStopped);
    }
    connect(ui->seekControl, &QSlider::sliderMoved, this, [this] {
        if (m_player)
            m_player->m_ignorePosition = true;
    });
    connect(ui->seekControl, &QSlider::sliderReleased, this, &RecordPlayerFrame::handleSeekReleased);
    if (m_player) {
        connect(m_player, &Player::opened, this, &RecordPlayerFrame::handleOpened);
        connect(m_player, &Player::playerstatuschange, this, &RecordPlayerFrame::handlemediaStatusChanged);
        connect(m_player, &Player::buffing, this, &RecordPlayerFrame::handlebufferProgressChanged);
        // An open that ended (stopped, failed, finished) can no longer take a
        // delayed jump: the next jump opens the media anew.
        connect(m_player, &Player::playerstatuschange, this, [this](zorvPlayerStatus status) {
            if (status == PS_Stopped || status == PS_End || status == PS_EndOfMedia || status == PS_InvalidMedia)
                m_openingUrl.clear();
        });
    }
    connect(ui->seekControl, &InheritedSlider::SigMouseInCircular, this, &RecordPlayerFrame::handleShowImgByType);

    // restorePlayRecord comes last because its emitted click reaches the speed slots only through
    // the connections made above.
    handleSelectStream();
    restorePlayRecord();
}

void RecordPlayerFrame::restorePlayRecord()
{
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    const int courseId = lesson->course_id.toInt();
    const int lessonId = lesson->lesson_id.toInt();
    m_speedFactor = 1.0f;
    // The server keeps the resume point in seconds (the heartbeat sends
    // seconds too); the play record and the engine count milliseconds.
    bool isNumber = false;
    const qint64 lastWatchSeconds = lesson->last_watch_second.toLongLong(&isNumber);
    // Example: "95" becomes 95000 ms, while an empty or non-numeric value gives 0.
    m_playRecord.position = isNumber ? lastWatchSeconds * 1000 : 0;
    m_playRecord.rateIndex = m_context->getRate();
    // A local record for the same course and lesson overrides the server's position and the stored
    // rate. Only the first match is used, and speed is reset to 1.0.
    for (const LastPlayInfoSt &record : qAsConst(m_context->m_playRecords)) {
        if (record.courseId == courseId && record.lessonId == lessonId) {
            m_playRecord.position = record.position;
            m_playRecord.rateIndex = record.rateIndex;
            m_playRecord.volume = record.volume;
            m_playRecord.speed = 1.0;
            m_playRecord.courseId = courseId;
            m_playRecord.lessonId = lessonId;
            break;
        }
    }

    SureRate();

    // The volume always ends up as the context's stored sound level, replacing any record's
    // volume. The slider passes it on through handleVolumChange when it differs from 100.
    m_playRecord.volume = m_context->getSound();
    ui->volumSlider->setValue(m_playRecord.volume);

    // selectInitialRate resets m_iCurPos to 0, so the resume below sets it again afterwards.
    selectInitialRate();

    QRadioButton *speedButton = ui->speed1_0;
    if (qFuzzyCompare(m_playRecord.speed, 1.5))
        speedButton = ui->speed1_5;
    else if (qFuzzyCompare(m_playRecord.speed, 2.0))
        speedButton = ui->speed2_0;
    // Emitting clicked runs the connected speed slot as if the user had clicked, without changing
    // the radio button's checked state.
    emit speedButton->clicked(false);

    ui->JumpWidget->hide();

    // Example: a saved 95000 ms jumps to 95 s, while 500 ms is below kMinResumeMs and the lesson
    // starts from 0. Without a player nothing is resumed.
    if (m_playRecord.position >= kMinResumeMs && m_player) {
        SeekPosPlay(m_playRecord.position);
        // Reports from before the jump belong to the start of the media.
        m_player->m_seekTarget = m_playRecord.position;
        m_player->m_targetReached = 0;
        resetPlayBackFired();
        m_jumped = true;
        m_iCurPos = m_playRecord.position;
    }
}

// Runs the rate handler that matches the record and copies that radio button's play_url onto the
// rate button. VR_LD, VR_SD and VR_HD pick their own buttons; any other value falls back to the
// source stream.
void RecordPlayerFrame::selectInitialRate()
{
    m_iCurPos = 0;
    QAbstractButton *button = nullptr;
    switch (m_playRecord.rateIndex) {
    case VR_LD:
        handleLDStream();
        button = ui->ldBtn;
        break;
    case VR_SD:
        handleSDStream();
        button = ui->sdBtn;
        break;
    case VR_HD:
        handleHDStream();
        button = ui->hdBtn;
        break;
    default:
        handleSourceStream();
        button = ui->srcBtn;
        break;
    }
    ui->streamControlBtn->setProperty("play_url", button->property("play_url"));
}

void RecordPlayerFrame::startRequestWorker()
{
    // The request client's HTTP worker thread is started before anything is sent;
    // requestRemoteSource calls this first.
    m_requestClient->http()->startThread();
}

void RecordPlayerFrame::requestRemoteSource()
{
    startRequestWorker();
    // Asks for the effects list with the user token and the lesson query. The reply comes back to
    // handleRemoteSource with the RemoteSource kind.
    emit m_requestClient->http()->SigGet(m_context->token(), m_context->confValue(QStringLiteral("Effects")),
                                         m_context->m_lessonInfo->ToLessonQuery(), RemoteSource);
}

void RecordPlayerFrame::handleRemoteSource(QByteArray byNetRes, int, int)
{
    // Replies with a status other than 200, or that failed to parse, are dropped. Otherwise the
    // GIF and the audio of each effect are downloaded under that effect's uuid.
    QSpecialEffects effects;
    effects.AnalyzeJosnToEntity(QString::fromUtf8(byNetRes));
    if (effects.status_code != 200 || effects.parse_failed)
        return;
    for (const QEffectResource &resource : qAsConst(effects.data)) {
        // Saved as Effects/<uuid>.<ext> only when both parts keep the name rule.
        m_context->downloadEffectFile(resource.gif_url, resource.uuid);
        m_context->downloadEffectFile(resource.audio_url, resource.uuid);
    }
}

// Every finished load of the lesson page calls loadToken on the view again.
void RecordPlayerFrame::handleForumLoadFinish()
{
    qDebug() << "handleForumLoadFinish";
    if (m_lessonView)
        m_lessonView->loadToken();
}

// The web view is closed and deleted only later, so a call made from one of its own signals does
// not delete it under itself. Setting it to null makes a second call skip it. m_hostWidget is this
// frame, so its parent widget is what gets closed.
void RecordPlayerFrame::handleClose()
{
    if (m_lessonView) {
        m_lessonView->close();
        m_lessonView->deleteLater();
        m_lessonView = nullptr;
    }
    if (m_player)
        m_player->stop();
    if (auto *parent = m_hostWidget ? m_hostWidget->parentWidget() : nullptr)
        parent->close();
}

void RecordPlayerFrame::handleGoBack()
{
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    // The saved position is the engine's own, or 0 without an engine. It reaches the context
    // through updatePlayRecord before anything is stopped.
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    m_playRecord.volume = ui->volumSlider->value();
    m_playRecord.position = engine ? engine->position() : 0;
    m_playRecord.courseId = lesson->course_id.toInt();
    m_playRecord.lessonId = lesson->lesson_id.toInt();
    m_context->updatePlayRecord(m_playRecord);

    if (m_player) {
        // The status, buffering, start, position and stop connections are cut before the stop, so
        // the stop's notifications no longer reach this frame.
        disconnect(m_player, &Player::playerstatuschange, this, nullptr);
        disconnect(m_player, &Player::buffing, this, nullptr);
        disconnect(m_player, &Player::started, this, nullptr);
        disconnect(m_player, &Player::positionChanged, this, nullptr);
        disconnect(m_player, &Player::stopped, this, nullptr);
        m_player->stop();
    }
    m_heartbeatTimer->stop();

    // A media of unknown length counts as not watched at all.
    const int watchedPercent =
        m_duration > 0 ? static_cast<int>(static_cast<float>(m_iCurPos) / static_cast<float>(m_duration) * 100) : 0;
    // Example: 48000 of 60000 ms gives 80, and the review opens if m_showReview is set and
    // m_reviewShown is not. 47999 gives 79.998, truncated to 79, so it does not open.
    if (!m_reviewShown && m_showReview && watchedPercent >= 80) {
        // The review's modal loop runs the whole client: the lesson window (and
        // this frame with it) may be closed meanwhile, by a second start say.
        const QPointer<RecordPlayerFrame> self(this);
        Review review;
        review.exec();
        if (!self)
            return;
    }

    // m_goingBack is set before handleClose closes the parent window, and the home window is asked
    // for last.
    hide();
    m_goingBack = true;
    handleClose();
    m_context->goBackHome();
}

// Connected to the player's stopped signal and cut again in handleGoBack; it does nothing.
void RecordPlayerFrame::handleStopped() {}

void RecordPlayerFrame::prepareRightColumn(int teachMode)
{
    // A recorded lesson has no speaking seat, whatever the lesson's teaching
    // mode: both preparations fold the seat's panels away.
    Q_UNUSED(teachMode)
    hideSeatPanels();
}

} // namespace zorv
