// The live-lesson frame: construction, destruction, request wiring, the
// lesson-start analytics event and the lesson view's calls that have nothing
// to do on this frame.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "classroom/classroomresources.h"
#include "common/notedialog.h"
#include "common/widgetresources.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "lesson/frame/lessonresources.h"
#include "live/speakvideoframe.h"
#include "playback/playbackresources.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QDateTime>
#include <QGridLayout>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

// Q_INIT_RESOURCE must be used outside any namespace; the pictures sit in
// static libraries, so they are registered by hand.
static void registerLiveFrameResources()
{
    // The function-local static runs the lambda only once per process, so later frames skip the
    // resource registration.
    static const bool registered = [] {
        Q_INIT_RESOURCE(live);
        zorv::initLessonResources();
        zorv::initPlaybackResources();
        zorv::initClassroomResources();
        zorv::initCommonWidgetResources();
        return true;
    }();
    Q_UNUSED(registered)
}

namespace zorv {

LivePlayerFrame *LivePlayerFrame::s_pCurrent = nullptr;

// The parent argument is ignored and the frame starts without one.
LivePlayerFrame::LivePlayerFrame(Player *player, QWidget *parent)
    : QFrame(nullptr)
    , ui(new Ui_LivePlayerFrame)
    , m_pListener(JsMessageListenerImpl::instance())
    , m_pContext(ServerContext::instance())
    , m_llBufferTime(QDateTime::currentMSecsSinceEpoch())
    , m_pOssUpload(QOssUploadFile::instance())
{
    Q_UNUSED(parent)
    registerLiveFrameResources();
    ZLOG << "初始化 LivePlayerFrame!";

    // The request client exists and is wired before init, because init already sends requests
    // (chat pictures, remote sources) whose replies must reach this frame's slots.
    m_pClient = new QHttpClient;
    connectHttp();

    // A newly built frame always replaces any earlier current frame.
    s_pCurrent = this;
    m_pPlayer = player;

    m_picViewer.setWindowFlags(m_picViewer.windowFlags() | Qt::WindowStaysOnTopHint);
    m_picViewer.setWindowTitle(QStringLiteral("Vantrel"));

    init();

    ui->ldBtn_2->setVisible(true);
    ui->widSpace->show();

    connect(&m_publicPlayer, &QPublicPlayer::SigEnter, this, &LivePlayerFrame::SltEnter);
    connect(&m_publicPlayer, &QPublicPlayer::SigLeave, this, &LivePlayerFrame::SltLeave);

    // Together with the two lines below, this leaves the volume slider and the quality row hidden
    // at start.
    closeQualityPopup();
    ui->audioSlider->show();
    ui->audioSlider->hide();
    ui->widRate->hide();
    ChangeStyleSheet();

    QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("shrink"));
    setWindowTitle(QStringLiteral("Vantrel"));
    QPublicPlayer::setThemeButtonIcon(ui->BtnCtlRight, QStringLiteral("shrink"));

    trackBeginCourse();

    // Connected before CheckIsShowComment sends request 29. With m_bLiveOngoing set, that first
    // reply only records m_bCommentOffered.
    connect(m_pClient, &QHttpClient::SigCheckReview, this, &LivePlayerFrame::handleCheckReview);
    m_bCommentShown = false;
    m_bLiveOngoing = true;
    CheckIsShowComment();

    m_bNotesEnabled = true;
    ZLOG << "初始化 LivePlayerFrame 完成!";
}

LivePlayerFrame::~LivePlayerFrame()
{
    ZLOG << "进入 LivePlayerFrame 析构!";
    m_publicPlayer.handleStopTimer();

    // Undoes the queued forwarding set up in connectHttp before the client is deleted.
    disconnect(m_pOssUpload, &QOssUploadFile::SigPutFileOver, m_pClient, &QHttpClient::SigScreenshot);
    // A newer frame may have taken the place already; it stays current.
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
    if (m_pPlayCheckTimer)
        m_pPlayCheckTimer->stop();

    delete m_pClient;
    m_pClient = nullptr;
    deleteReportWindow();

    deleteMinTest();
    // The question toast is made before it is known to be needed; one that
    // never showed would otherwise outlive the lesson.
    delete m_pToast;

    delete ui;
    ui = nullptr;

    // The viewer shares the records: it lets go of them before they are freed.
    m_picViewer.hide();
    m_picViewer.setPixmapList({});
    // Each record owns its picture; both are freed, and the vector is then emptied so no dangling
    // pointers remain.
    for (PictureItem *item : qAsConst(m_vecChatImgs)) {
        delete item->picture;
        delete item;
    }
    m_vecChatImgs.clear();

    ZLOG << "析构 LivePlayerFrame 完成!";
}

void LivePlayerFrame::connectHttp()
{
    // Queued, so an upload's completion reaches handleScreenshot on the GUI thread, through the
    // same path as a screenshot reply from the client.
    connect(m_pOssUpload, &QOssUploadFile::SigPutFileOver, m_pClient, &QHttpClient::SigScreenshot,
            Qt::QueuedConnection);
    connect(m_pClient, &QHttpClient::SigRemoteSource, this, &LivePlayerFrame::SltRemoteSource);
    connect(m_pClient, &QHttpClient::SigScreenshot, this, &LivePlayerFrame::handleScreenshot);
    // Queued, so each chat-picture download reply is handled in a later event-loop pass.
    connect(m_pClient, &QHttpClient::SigDownloadChatImg, this, &LivePlayerFrame::SltDownloadChatImg,
            Qt::QueuedConnection);
    connect(m_pClient, &QHttpClient::SigHeartbeat, this, &LivePlayerFrame::handlePostHeartbeat);
    connect(m_pClient, &QHttpClient::SigReportStatus, this, &LivePlayerFrame::handleReportStatus);
    connect(m_pClient, &QHttpClient::SigLessonReport, this, &LivePlayerFrame::handleLessonReport);
    connect(m_pClient, &QHttpClient::SigRaiseHand, this, &LivePlayerFrame::handleRaiseHandRes);
    connect(m_pClient, &QHttpClient::SigSpkRspHeadImg, this, &LivePlayerFrame::handleSpkRspHeadImg);
    connect(m_pClient, &QHttpClient::SigGetLivePlayQuestionData, this,
            &LivePlayerFrame::handleGetLivePlayQuestionData);
}

void LivePlayerFrame::init()
{
    m_pMainWidget = this;
    ui->setupUi(this);

    // Rows stretch 1:4:4:1. The two column minimums add up to a 1280 px wide grid (1035 for the
    // video, 245 for the right panel).
    ui->mainlayout->setRowStretch(0, 1);
    ui->mainlayout->setRowStretch(1, 4);
    ui->mainlayout->setRowStretch(2, 4);
    ui->mainlayout->setRowStretch(3, 1);
    ui->mainlayout->setColumnMinimumWidth(0, 1035);
    ui->mainlayout->setColumnMinimumWidth(1, 245);
    ui->mainlayout->addWidget(ui->reportGeneration, 2, 0);

    liveSeatMode();

    // mainWidget spans rows 0 to 2 of column 0, over reportGeneration at row 2.
    // keepOverlaysAbovePicture then restores the stacking of the overlays.
    ui->mainlayout->addWidget(ui->mainWidget, 0, 0, 3, 1);
    keepOverlaysAbovePicture(ui);
    ui->notesBtn->hide();
    ui->widget_get_event->hide();

    initView();
    initViewData();
    getChatImg();

    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    // Without live data the type is 0, which ends up as m_iTeacherType 1.
    const int teacherType = lesson->live_data ? lesson->live_data->teacher_type : 0;
    ZLOG << "直播老师类型：" << teacherType;

    if (lesson->teach_mode == 1) {
        applyPlayerLayout();
        m_iTeachMode = 1;
    } else if (lesson->teach_mode == 2) {
        applyTeacherVideoLayout();
        m_iTeachMode = 2;
    }
    // A tutor stream overrides the teach mode's layout. For example, teach_mode 1 with
    // teacher_type 2 applies the player layout and then the teacher-video layout, leaving
    // m_iTeachMode 1 and m_iTeacherType 2.
    if (teacherType == 2) {
        applyTeacherVideoLayout();
        m_iTeacherType = 2;
    } else {
        m_iTeacherType = 1;
    }

    connect(ui->invShowHidenBtn, &QPushButton::clicked, this, [this]() {
        ui->notificationWidget->hide();
        ui->usrVideoWidget->show();
    });

    initRemoteSource();
    initialSvf();
}

void LivePlayerFrame::trackBeginCourse()
{
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    QTrackData track;
    track.eventName = QStringLiteral("begin_course");
    sensors::PropertiesNode &p = track.properties;
    p.setNumber(QStringLiteral("lesson_number"), lesson->lesson_num.toDouble());
    p.setNumber(QStringLiteral("total_lesson"), lesson->total_lesson_num.toDouble());
    track.setCourseProperties(*lesson);
    track.setCommonProperties();
    QSensorsManger::instance()->track(track);
}

void LivePlayerFrame::startRequestWorker()
{
    m_pClient->http()->startThread();
}

QWidget *LivePlayerFrame::audioStreamWidget() const
{
    // Returns null once the destructor has cleared ui.
    return ui ? ui->audioStreamWidget : nullptr;
}

void LivePlayerFrame::showEndDialog()
{
    // Centres the dialog on the frame in global coordinates. A frame centre of (640,360) and a
    // 400x200 dialog give a top-left corner at (440,260).
    const QPoint centre = mapToGlobal(rect().center());
    m_endDialog.move(centre - QPoint(m_endDialog.width() / 2, m_endDialog.height() / 2));
    m_endDialog.show();
    m_endDialog.raise();
}

// The lesson view owns sign-in, answer sheets, questions, red packets, special
// effects and votes; these slots are not connected on the live frame.
bool LivePlayerFrame::handleSign(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleAnswerSheet(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleQuestion(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleGetQuestion(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleQuestionAnswered(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleQuestionEnd(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleRedPackets(QJsonValue)
{
    return false;
}

bool LivePlayerFrame::handleSpecialEffect(QJsonValue)
{
    return false;
}

void LivePlayerFrame::handleAddVote(QJsonValue) {}

// Controls of the recorded frames that a live stream does not have.
void LivePlayerFrame::handleVideoStop() {}
void LivePlayerFrame::handleVideoSlider(int) {}
void LivePlayerFrame::handleVideoRefresh() {}
void LivePlayerFrame::handleStreamControll() {}
void LivePlayerFrame::handleAudioSound() {}
void LivePlayerFrame::handleUpdateCurrentTime(int) {}
void LivePlayerFrame::handleStreamControllSubmenu() {}
void LivePlayerFrame::handleAudioSlider() {}
void LivePlayerFrame::SeekPosPlay(qlonglong) {}
void LivePlayerFrame::playerResume() {}
void LivePlayerFrame::handleProcessStart() {}

// The in-class test strip: the live frame never has one, so the lesson view's
// calls about it change nothing.
void LivePlayerFrame::hanldeMinTest(QString, QString) {}

void LivePlayerFrame::deleteMinTest()
{
    if (!m_pMinTestDlg)
        return;
    // Disconnects first so no signal the strip emits while being destroyed reaches this frame. The
    // pointer is reset afterwards, so repeated calls do nothing.
    disconnect(m_pMinTestDlg, nullptr, this, nullptr);
    delete m_pMinTestDlg;
    m_pMinTestDlg = nullptr;
}

void LivePlayerFrame::showMinLessonDlg(bool) {}
void LivePlayerFrame::handleOverCountdonw(bool) {}

bool LivePlayerFrame::getMinTestDlgStatus()
{
    // False both when there is no strip and when the strip is hidden.
    return m_pMinTestDlg && !m_pMinTestDlg->isHidden();
}

void LivePlayerFrame::setMinTestDlgPos(QString) {}

int LivePlayerFrame::getCountDown()
{
    return 0;
}

void LivePlayerFrame::SetLessonTestInfo(QLessonTest test)
{
    // Stores a copy of the lesson view's record, replacing the previous one.
    m_lessonTest = test;
}

} // namespace zorv
