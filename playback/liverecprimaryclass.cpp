#include "liverecprimaryclass.h"

#include "playbackresources.h"
#include "ui_liverecprimaryclass.h"

namespace zorv {

namespace {

ReplayVariant primaryVariant()
{
    ReplayVariant variant;
    variant.primary = true;
    variant.className = "LiveRecPrimaryClass";
    variant.sidePanel = QSize(86, 192);
    variant.sidePanelFull = QSize(101, 292);
    variant.sideButton = 56;
    variant.tagsIcon = "imtTagsPri";
    variant.noteIcon = "NotePri";
    return variant;
}

} // namespace

LiveRecPrimaryClass::LiveRecPrimaryClass(Player *player, QWidget *)
    : ReplayFrameBase(player, primaryVariant())
    , m_ui(new Ui::LiveRecPrimaryClass)
{
    construct();
}

LiveRecPrimaryClass::~LiveRecPrimaryClass()
{
    delete m_ui;
}

void LiveRecPrimaryClass::setupForm()
{
    initPlaybackResources();
    m_ui->setupUi(this);
    Ui::LiveRecPrimaryClass &ui = *m_ui;
    m_w.rootWidget = ui.rootWidget;
    m_w.mainlayout = ui.mainlayout;
    m_w.player = ui.player;
    m_w.topControlWidget = ui.topControlWidget;
    m_w.reportGeneration = ui.reportGeneration;
    m_w.mainWidget = ui.mainWidget;
    m_w.rightWidget = ui.rightWidget;
    m_w.teachVideo = ui.teachVideo;
    m_w.notificationWidget = ui.notificationWidget;
    m_w.usrVideoWidget = ui.usrVideoWidget;
    m_w.webViewWidget = ui.webViewWidget;
    m_w.invShowHidenBtn = ui.invShowHidenBtn;
    m_w.videoContrl = ui.videoContrl;
    m_w.playAndPauseBtn = ui.playAndPauseBtn;
    m_w.timeLabel = ui.timeLabel;
    m_w.seekControl = ui.seekControl;
    m_w.durationLabel = ui.durationLabel;
    m_w.audioBtn = ui.audioBtn;
    m_w.streamControlBtn = ui.streamControlBtn;
    m_w.speedControlBtn = ui.speedControlBtn;
    m_w.fullScreenBtn = ui.fullScreenBtn;
    m_w.audioStreamWidget = ui.audioStreamWidget;
    m_w.audioSlider = ui.audioSlider;
    m_w.widVolum = ui.widVolum;
    m_w.volumSlider = ui.volumSlider;
    m_w.streamControl = ui.streamControl;
    m_w.widRate = ui.widRate;
    m_w.srcBtn = ui.srcBtn;
    m_w.hdBtn = ui.hdBtn;
    m_w.sdBtn = ui.sdBtn;
    m_w.ldBtn = ui.ldBtn;
    m_w.speedControl = ui.speedControl;
    m_w.widSpeed = ui.widSpeed;
    m_w.speed0_8 = ui.speed0_8;
    m_w.speed1_0 = ui.speed1_0;
    m_w.speed1_2 = ui.speed1_2;
    m_w.speed1_5 = ui.speed1_5;
    m_w.speed2_0 = ui.speed2_0;
    m_w.btnReportGen = ui.btnReportGen;
    m_w.widgetSkipP = ui.widgetSkipP;
    m_w.label_lastTime = ui.label_lastTime;
    m_w.pbtnJump = ui.pbtnJump;
    m_w.BtnCloseSkip = ui.BtnCloseSkip;
    m_w.btnPlayAgain = ui.btnPlayAgain;
    m_w.btnOut = ui.btnOut;
    m_w.endPanel = ui.widget_10;
    m_w.videoLoading = ui.videoLoading;
    m_w.BtnRightCtr = ui.BtnRightCtr;
    m_w.widgetTeIn = ui.widgetTeIn;
    m_w.MajorName = ui.MajorName;
    m_w.MajorFlowerNum = ui.MajorFlowerNum;
}

void LiveRecPrimaryClass::connectVariant()
{
    connect(m_ui->btnOut, &QPushButton::clicked, this, &LiveRecPrimaryClass::handleGoBack);
}

} // namespace zorv
