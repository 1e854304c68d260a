/*
 * Builds the lesson view: it connects the page listener and request client, creates the player
 * facade and picks its engine, then lays the video and the play type's one frame into a 3 x 3
 * grid. The course mode (1, 2 or 3) decides which frame is made and which of its signals reach the
 * view; any other mode shows only the video. Full-screen, screen-type and right-panel requests are
 * then passed on to whichever frames exist. DeletePlayer retires the frames with deferred
 * deletion, and the destructor deletes any retired frame before the facade those frames use.
 */
#include "lesson/videoform.h"

#include "classroom/classroomresources.h"
#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_progresswnd.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/qplaysound.h"
#include "classroom/questionframe.h"
#include "classroom/redpacketdialog.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "common/layoutwidget.h"
#include "common/soundout.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "lesson/recordplayerframe.h"
#include "live/liveplayerframe.h"
#include "playback/liverecplayerframe.h"
#include "playback/liverecprimaryclass.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"
#include "services/syswininfo.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace zorv {

namespace {
// Column and row weights of the grid; the last row holds the control bar.
const QString kColumnStretch = QStringLiteral("518,518,244");
const QString kRowStretch = QStringLiteral("1,1,1");
// The constructor pins row 2 to this many pixels through fixedRowHeights, so the control bar keeps
// its height while the other rows follow their weights.
constexpr int kControlRowHeightPx = 60;
// The video spans the left two columns beside the right-hand panel, else all.
constexpr int kNarrowColumns = 2;
// Column spans used by the right-panel handlers: two leaves the third column free for the frame's
// panel, three covers the whole width.
constexpr int kWideColumns = 3;

// Hex text of an object's address, used only in log lines; a null pointer gives "0".
QString pointerText(const QObject *object)
{
    return QString::number(reinterpret_cast<quintptr>(object), 16);
}
} // namespace

// The view's form: no children, only the window's own settings.
class VideoForm::Form
{
public:
    // Keeps any object name the caller already set and only fills in a default. connectSlotsByName
    // runs after the settings, with the view as its only object.
    void setupUi(QWidget *view)
    {
        if (view->objectName().isEmpty())
            view->setObjectName(QStringLiteral("VideoForm"));
        view->resize(400, 300);
        view->setMouseTracking(true);
        view->setAutoFillBackground(false);
        view->setStyleSheet(QStringLiteral("background:transparent;"));
        view->setWindowTitle(QStringLiteral("Vantrel"));
        QMetaObject::connectSlotsByName(view);
    }
};

// Order matters here: the request client is created and connected before initRemoteSource sends
// its request, so the reply reaches SltRemoteSource. The facade's engine is chosen before the grid
// is built, because videoWidget reads it.
VideoForm::VideoForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Form)
    , m_context(ServerContext::instance())
    , m_listener(JsMessageListenerImpl::instance())
{
    m_playType = 1;
    ZLOG << "初始化VideoForm !" << QThread::currentThreadId();

    m_httpClient = new QHttpClient;
    connectListener();
    connectHttp();

    setMinimumSize(1280, 720);
    setMouseTracking(true);

    // The page sounds' player, made now and handed a file when a page asks.
    m_playSound = new QPlaySound;
    m_playSound->m_player = SoundOut::create(SoundOut::Kind::Media);
    m_backWidget = new QWidget(this);

    // Mode 0 is used when the context has no lesson info. That mode falls to the switch's default,
    // so no frame is made.
    m_playType = m_context->m_lessonInfo ? m_context->m_lessonInfo->course_mode : 0;
    ZLOG << "获取播放方式: " << m_playType;

    ui->setupUi(this);

    m_player = new Player(this);
    m_player->m_isLive = (m_playType == 1);
    // Only mode 1 counts as live, while modes 1 to 3 keep the last frame. Mode 0 sets both flags
    // false.
    m_player->m_keepFrame = (m_playType == 1 || m_playType == 2 || m_playType == 3);

    initRemoteSource();

    // Engine 0 is used only for live play when the context returns no player; every other case
    // takes engine 1. For example, mode 2 or a live lesson with a context player both use index 1.
    if (m_player->m_isLive && !m_context->getPlayer())
        m_player->m_curPlayer = m_player->m_players.value(0);
    else
        m_player->m_curPlayer = m_player->m_players.value(1);
    // Keep-frame is set before init, so the engine starts with that setting.
    m_player->m_curPlayer->setKeepFrame(m_player->m_keepFrame);
    m_player->m_curPlayer->init();

    m_layoutWidget = new LayoutWidget(this);
    m_layoutWidget->setMouseTracking(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_layoutWidget);
    // The column weights sum to 1280, the minimum width set above. The first two columns are meant
    // for the video and the third for the right-hand panel.
    m_layoutWidget->setStretch(kColumnStretch, kRowStretch);
    m_layoutWidget->fixedRowHeights.insert(2, kControlRowHeightPx);
    // The back widget and the video start by spanning all three rows and columns. The right-panel
    // handlers later narrow the video to two columns.
    m_layoutWidget->addWidget(m_backWidget, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
    m_layoutWidget->addWidget(videoWidget(), 0, 0, 3, 3, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    switch (m_playType) {
    case 1: {
        // The team contest's team lookup is requested only in live mode.
        requestPKMyTeamID();
        m_liveFrame = new LivePlayerFrame(m_player);
        m_layoutWidget->addWidget(m_liveFrame.data(), 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
        // A raw pointer taken from the guarded member, so the connect calls below get the concrete
        // frame type.
        LivePlayerFrame *frame = m_liveFrame;
        connect(frame, &LivePlayerFrame::sigClose, this, &VideoForm::SltClose);
        connect(frame, &LivePlayerFrame::signalFullScreen, this, &VideoForm::SigFullScreen);
        // The view's go-home signal is forwarded into the frame, which handles going back itself.
        connect(this, &VideoForm::SigGoHome, frame, &LivePlayerFrame::handleGoBack);
        connect(frame, &LivePlayerFrame::SigSetTitleText, this, &VideoForm::SigTitleText);
        connect(frame, &LivePlayerFrame::SigCloseClassTest, this, &VideoForm::handleCloseClassTest);
        connect(frame, &LivePlayerFrame::signalShowTest, this, &VideoForm::handleShowTest);
        connect(frame, &LivePlayerFrame::SigGetquestionEvent, this, &VideoForm::SltGetquestionEvent);
        connect(frame, &LivePlayerFrame::SigGetH5Event, this, &VideoForm::handleH5Courseware);
        connect(frame, &LivePlayerFrame::HideRightCtrl, this, &VideoForm::liveRightCtrl);
        break;
    }
    case 2: {
        m_recordFrame = new RecordPlayerFrame(m_player);
        RecordPlayerFrame *frame = m_recordFrame;
        connect(frame, &RecordPlayerFrame::signalShowQuestion, this, &VideoForm::handleAnswerSheet);
        connect(frame, &RecordPlayerFrame::signalFullScreen, this, &VideoForm::SigFullScreen);
        connect(frame, &RecordPlayerFrame::signalClose, this, &VideoForm::SltClose);
        connect(this, &VideoForm::SigGoHome, frame, &RecordPlayerFrame::handleGoBack);
        connect(frame, &RecordPlayerFrame::SigSetTitleText, this, &VideoForm::SigTitleText);
        connect(frame, &RecordPlayerFrame::signalShowTest, this, &VideoForm::handleShowTest);
        connect(frame, &RecordPlayerFrame::HideRightCtrl, this, &VideoForm::recordRightCtrl);
        m_layoutWidget->addWidget(frame, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
        break;
    }
    case 3: {
        // A teach type of "2" selects the primary-class replay frame; any other value selects the
        // general replay frame.
        const bool primaryClass = m_context->m_lessonInfo->teach_type == QLatin1String("2");
        // Both replay frame types expose the same signal and slot names. The generic lambda
        // deduces Frame from its argument, so one body wires either type into the grid and the
        // view.
        auto wire = [this](auto *frame) {
            using Frame = std::remove_pointer_t<decltype(frame)>;
            m_layoutWidget->addWidget(frame, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
            connect(frame, &Frame::signalFullScreen, this, &VideoForm::SigFullScreen);
            connect(frame, &Frame::signalQuestion, this, &VideoForm::handleQuestion);
            connect(this, &VideoForm::SigGoHome, frame, &Frame::handleGoBack);
            connect(frame, &Frame::SigSetTitleText, this, &VideoForm::SigTitleText);
            connect(frame, &Frame::signalShowTest, this, &VideoForm::handleShowTest);
            connect(frame, &Frame::SidAnswersheetData, this, &VideoForm::handleReliveAnwsersheet);
            connect(frame, &Frame::SidRedpacketData, this, &VideoForm::handleReliveRedpacket);
            connect(frame, &Frame::HideRightCtrl, this, &VideoForm::replayRightCtrl);
            connect(frame, &Frame::SigH5CourseRecEvent, this, &VideoForm::handleH5CourseRecEvent);
        };
        if (primaryClass) {
            m_priReplayFrame = new LiveRecPrimaryClass(m_player);
            wire(m_priReplayFrame.data());
        } else {
            m_replayFrame = new LiveRecPlayerFrame(m_player);
            wire(m_replayFrame.data());
        }
        break;
    }
    default:
        // A public course is never shown here: the video alone.
        break;
    }

    // Sent after m_playType holds its final value, so the tracked event reports the mode that was
    // actually used.
    sendSysInfo();
    // Once the lesson window is up (after this constructor and its show): the
    // first dialogs of the lesson then find their pictures and their quiz
    // window ready.
    QTimer::singleShot(0, this, [this] {
        warmClassroomPictures();
        prepareQuizWindow();
    });

    setWindowTitle(QStringLiteral("Vantrel"));
    ZLOG << "初始化VideoForm 完成!";
}

VideoForm::~VideoForm()
{
    ZLOG << tr("进入析构");
    // DeletePlayer clears the guarded frame pointers and records the frames in m_retiredFrames,
    // which the loop below deletes.
    DeletePlayer();

    // Only a home window that exists: the teardown never builds one.
    if (m_context->m_homeWidget)
        emit m_context->lessonWindowEnded(nullptr);

    // A sound that is still playing is stopped before its player object is deleted.
    if (m_playSound) {
        if (m_playSound->m_player && m_playSound->m_player->isPlaying())
            m_playSound->Stop();
        delete m_playSound;
        m_playSound = nullptr;
    }
    delete ui;
    ui = nullptr;
    delete m_httpClient;
    m_httpClient = nullptr;
    // These guarded pointers are null for a dialog that was already destroyed elsewhere, so the
    // checks skip it.
    if (m_pkDialog)
        delete m_pkDialog.data();
    if (m_pkGetPoints)
        delete m_pkGetPoints.data();
    if (m_pkProgress)
        delete m_pkProgress.data();
    if (m_pkResult)
        delete m_pkResult.data();

    // The frames use the facade: the ones whose deferred deletion has not run
    // go first. Then the facade, which owns the engines; the library engine is
    // itself the video widget in the grid, so it must go before the widget
    // tree would delete it a second time.
    for (const QPointer<QWidget> &frame : qAsConst(m_retiredFrames))
        delete frame.data();
    m_retiredFrames.clear();
    delete m_player;
    m_player = nullptr;
    ZLOG << "完成析构";
}

// Returns the first existing frame in this order: live, replay, primary replay, record. The result
// is null in mode 0 and after DeletePlayer.
QWidget *VideoForm::frame() const
{
    if (m_liveFrame)
        return m_liveFrame;
    if (m_replayFrame)
        return m_replayFrame;
    if (m_priReplayFrame)
        return m_priReplayFrame;
    return m_recordFrame;
}

QWidget *VideoForm::videoWidget() const
{
    // Null when there is no facade or no chosen engine. Callers such as the right-panel handlers
    // check for null before using it.
    return m_player && m_player->m_curPlayer ? m_player->m_curPlayer->widget() : nullptr;
}

// Wires the shared page listener to the view. The answer-sheet request and the question request
// both go to handleGetQuestion.
void VideoForm::connectListener()
{
    JsMessageListenerImpl *l = m_listener;
    connect(l, &JsMessageListenerImpl::signalQuestion, this, &VideoForm::handleQuestion);
    connect(l, &JsMessageListenerImpl::signalGetQuestion, this, &VideoForm::handleGetQuestion);
    connect(l, &JsMessageListenerImpl::signalQuestionEnd, this, &VideoForm::handleQuestionEnd);
    connect(l, &JsMessageListenerImpl::signalGetAnswerSheet, this, &VideoForm::handleGetQuestion);
    connect(l, &JsMessageListenerImpl::signalClose, this, &VideoForm::handleWebClose);
    connect(l, &JsMessageListenerImpl::signalPlaySound, this, &VideoForm::handlePlaySound);
    connect(l, &JsMessageListenerImpl::signalMinTest, this, &VideoForm::handleMinTest);
    connect(l, &JsMessageListenerImpl::signlaLessonAsset, this, &VideoForm::handlelLessonAsset);
    connect(l, &JsMessageListenerImpl::signalAnswerSheet, this, &VideoForm::handleAnswerSheet);
    connect(l, &JsMessageListenerImpl::signalSign, this, &VideoForm::handleSign);
    connect(l, &JsMessageListenerImpl::signalAddVote, this, &VideoForm::handleAddVote);
    connect(l, &JsMessageListenerImpl::signalRedPackets, this, &VideoForm::handleRedPackets);
    connect(l, &JsMessageListenerImpl::signalSpecialEffect, this, &VideoForm::handleSpecialEffect);
    connect(l, &JsMessageListenerImpl::signalPKStart, this, &VideoForm::handlePKStart);
    connect(l, &JsMessageListenerImpl::signalPKEnd, this, &VideoForm::handlePKEnd);
    connect(l, &JsMessageListenerImpl::signalPKintegral, this, &VideoForm::handlePKintegral);
    connect(l, &JsMessageListenerImpl::signalPKEventclose, this, &VideoForm::handlePKEventclose);
    connect(l, &JsMessageListenerImpl::signalQuestionAnswered, this, &VideoForm::handleQuestionAnswered);
    connect(l, &JsMessageListenerImpl::signalH5Courseware, this, &VideoForm::handleH5Courseware);
    connect(l, &JsMessageListenerImpl::signalCloseH5Courseware, this, &VideoForm::handleH5CourseClose);
}

void VideoForm::connectHttp()
{
    // Each reply of the request client is sent to the matching handler; handlePKMyTeamID receives
    // the team lookup made in live mode.
    connect(m_httpClient, &QHttpClient::SigRemoteSource, this, &VideoForm::SltRemoteSource);
    connect(m_httpClient, &QHttpClient::SigPKMyTeamID, this, &VideoForm::handlePKMyTeamID);
    connect(m_httpClient, &QHttpClient::SigPKresult, this, &VideoForm::handlePKresult);
    connect(m_httpClient, &QHttpClient::SigPKendresult, this, &VideoForm::handlePKendresult);
}

void VideoForm::sendSysInfo()
{
    // Reports the play mode and the OS version as one list property of a "sysInfo" event.
    QTrackData track;
    track.eventName = QStringLiteral("sysInfo");
    track.properties.setList(QStringLiteral("SysWinInfo"),
                             {QStringLiteral("PlayType:") + QString::number(m_playType),
                              QStringLiteral("SystemType:") + SysWinInfo::GetOsVersion()});
    QSensorsManger::instance()->track(track);
}

void VideoForm::initRemoteSource()
{
    const QString url = m_context->confValue(QStringLiteral("Effects"));
    ZLOG << "进入 initRemoteSource url:" << url;
    // The request thread is started before the GET is emitted, so the request is handled; its
    // reply returns through SigRemoteSource.
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigGet(m_context->token(), url, QUrlQuery(), NetType::RemoteSource);
    ZLOG << " initRemoteSource 完成";
}

void VideoForm::SltClose()
{
    ZLOG << "进入CLOSE";
    emit SigClose();
    ZLOG << "完成CLOSE";
}

bool VideoForm::IsInLiveQuiz()
{
    return m_inLiveQuiz;
}

// True only in live mode, and only while the live frame's test dialog exists and is not hidden.
bool VideoForm::IsShowMinTest()
{
    return m_liveFrame && m_liveFrame->m_pMinTestDlg && !m_liveFrame->m_pMinTestDlg->isHidden();
}

void VideoForm::handleFullScreen()
{
    handleFullScreen(true);
}

// Ignored while a quiz, H5 or class-test window is up. Every existing frame gets the same state,
// read from the context; only the record frame also receives bSur.
void VideoForm::handleFullScreen(bool bSur)
{
    ZLOG << "进入 handleFullScreen 。";
    if (m_inLiveQuiz)
        return;
    const bool full = m_context->m_screenState == ScreenFull;
    if (m_replayFrame)
        m_replayFrame->setFullScreen(full);
    if (m_priReplayFrame)
        m_priReplayFrame->setFullScreen(full);
    if (m_recordFrame)
        m_recordFrame->setFullScreen(full, bSur);
    if (m_liveFrame)
        m_liveFrame->setFullScreen(full);
    ZLOG << "handleFullScreen 完成。";
}

void VideoForm::handleScreenType()
{
    if (m_inLiveQuiz)
        return;
    ZLOG << "直播对象：" << pointerText(m_liveFrame) << " -- 回放对象：" << pointerText(m_replayFrame)
         << " -- 重播对象：" << pointerText(m_recordFrame);
    const int state = m_context->m_screenState;
    // Only the normal and maximized states are acted on: maximized sets full to true and normal
    // sets it to false. Any other screen state, full screen included, returns without change.
    if (state != ScreenNormal && state != ScreenMaximized)
        return;
    const bool full = state == ScreenMaximized;
    if (m_replayFrame)
        m_replayFrame->setFullScreen(full);
    if (m_recordFrame)
        m_recordFrame->setFullScreen(full, false);
    if (m_liveFrame)
        m_liveFrame->setFullScreen(full);
    if (m_priReplayFrame)
        m_priReplayFrame->setFullScreen(full);
}

void VideoForm::handleWebClose()
{
    ZLOG << "进入 handleWebClose.";
    // Every frame plays through the view's facade.
    const bool anyFrame = m_replayFrame || m_priReplayFrame || m_liveFrame || m_recordFrame;
    // The engine is resumed only when some frame exists; only the two replay frames refresh their
    // play buttons.
    if (anyFrame && m_player && m_player->m_curPlayer)
        m_player->m_curPlayer->resume();
    if (m_replayFrame)
        m_replayFrame->updatePlayButton();
    if (m_priReplayFrame)
        m_priReplayFrame->updatePlayButton();
    ZLOG << "handleWebClose 完成";
    // Cleared whether or not a frame existed, so full-screen and screen-type requests work again.
    m_inLiveQuiz = false;
}

void VideoForm::DeletePlayer()
{
    // The pointers are copied before the guards are nulled, so a second call finds nothing to
    // retire, including one made from a frame's own slot.
    const QList<QWidget *> frames{m_liveFrame.data(), m_replayFrame.data(), m_recordFrame.data(),
                                  m_priReplayFrame.data()};
    m_liveFrame = nullptr;
    m_replayFrame = nullptr;
    m_recordFrame = nullptr;
    m_priReplayFrame = nullptr;
    for (QWidget *frame : frames) {
        if (!frame)
            continue;
        frame->hide();
        m_retiredFrames.append(frame);
        // Deferred deletion lets a frame that called this from its own slot return safely before
        // it is destroyed.
        frame->deleteLater();
    }
}

void VideoForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    emit SigMouseDoubleClick();
    // Goes through the same full-screen path as the frames, with bSur set to true.
    handleFullScreen(true);
}

void VideoForm::liveRightCtrl(bool visible, bool seatModel)
{
    narrowVideoArea = visible;
    if (QWidget *video = videoWidget())
        m_layoutWidget->setWidgetSpan(video, visible && !seatModel ? kNarrowColumns : kWideColumns);
    if (m_questionFrame)
        m_layoutWidget->setWidgetSpan(m_questionFrame.data(), visible ? kNarrowColumns : kWideColumns);
    m_layoutWidget->updateLayout();
}

void VideoForm::recordRightCtrl(bool visible, bool seatModel)
{
    Q_UNUSED(seatModel)
    narrowVideoArea = visible;
    if (QWidget *video = videoWidget())
        m_layoutWidget->setWidgetSpan(video, visible ? kNarrowColumns : kWideColumns);
}

void VideoForm::replayRightCtrl(bool visible, bool seatModel)
{
    narrowVideoArea = visible;
    QWidget *video = videoWidget();
    if (!video)
        return;
    // The replay video is removed and added again with a new span instead of using setWidgetSpan.
    // It comes back centred rather than with the left alignment it had at construction.
    m_layoutWidget->removeWidget(video);
    m_layoutWidget->addWidget(video, 0, 0, 3, visible && !seatModel ? kNarrowColumns : kWideColumns, 0, 0,
                              Qt::AlignCenter);
}

} // namespace zorv
