#include "liverecplayerframe.h"

#include "playbackresources.h"
#include "replaystyles.h"
#include "ui_liverecplayerframe.h"

namespace zorv {

namespace {

ReplayVariant ordinaryVariant()
{
    ReplayVariant variant;
    variant.primary = false;
    variant.className = "LiveRecPlayerFrame";
    variant.sidePanel = QSize(67, 154);
    variant.sidePanelFull = QSize(82, 254);
    variant.sideButton = 37;
    variant.tagsIcon = "imtTags";
    variant.noteIcon = "note";
    return variant;
}

} // namespace

LiveRecPlayerFrame::LiveRecPlayerFrame(Player *player, QWidget *)
    : ReplayFrameBase(player, ordinaryVariant())
    , m_ui(new Ui::LiveRecPlayerFrame)
{
    construct();
}

LiveRecPlayerFrame::~LiveRecPlayerFrame()
{
    delete m_ui;
}

void LiveRecPlayerFrame::setupForm()
{
    initPlaybackResources();
    m_ui->setupUi(this);
    Ui::LiveRecPlayerFrame &ui = *m_ui;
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
    // The spacer that follows timeLabel in the control bar.
    const int timeIndex = ui.bottomlayout->indexOf(ui.timeLabel);
    for (int i = timeIndex + 1; i >= 0 && i < ui.bottomlayout->count(); ++i) {
        if (QSpacerItem *spacer = ui.bottomlayout->itemAt(i)->spacerItem()) {
            m_w.timeSpacer = spacer;
            break;
        }
    }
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
    m_w.speed1_0 = ui.speed1_0;
    m_w.speed1_5 = ui.speed1_5;
    m_w.speed2_0 = ui.speed2_0;
    m_w.widRePlayType = ui.widRePlayType;
    m_w.btnRePlayType = ui.btnRePlayType;
    m_w.btnMajor = ui.btnMajor;
    m_w.btnAssistantO = ui.btnAssistantO;
    m_w.btnAssistantT = ui.btnAssistantT;
    m_w.btnReportGen = ui.btnReportGen;
    m_w.widgetSkipP = ui.widgetSkipP;
    m_w.label_lastTime = ui.label_lastTime;
    m_w.pbtnJump = ui.pbtnJump;
    m_w.BtnCloseSkip = ui.BtnCloseSkip;
    m_w.btnPlayAgain = ui.btnPlayAgain;
    m_w.endPanel = ui.label_Over;
    m_w.videoLoading = ui.videoLoading;
    m_w.BtnRightCtr = ui.BtnRightCtr;
    m_w.widgetTeIn = ui.widgetTeIn;
    m_w.MajorName = ui.MajorName;
    m_w.MajorFlowerNum = ui.MajorFlowerNum;
    m_w.teacherName = ui.teacherName;
    m_w.flowerNum = ui.flowerNum;
}

void LiveRecPlayerFrame::connectVariant()
{
    connect(m_ui->btnRePlayType, &QPushButton::clicked, this, &LiveRecPlayerFrame::handelRePlayType);
    connect(m_ui->btnAssistantO, &QPushButton::clicked, this, &LiveRecPlayerFrame::handleRePlayAssistantOne);
    connect(m_ui->btnMajor, &QPushButton::clicked, this, &LiveRecPlayerFrame::handleRePlayMajor);
    connect(m_ui->btnAssistantT, &QPushButton::clicked, this, &LiveRecPlayerFrame::handleRePlayAssistantTwo);
    m_ui->btnRePlayType->setStyleSheet(rePlayTypeButtonStyle(m_ui->btnRePlayType->objectName()));
}

void LiveRecPlayerFrame::handelRePlayType()
{
    if (m_ui->widRePlayType->isHidden()) {
        m_ui->widRePlayType->show();
        m_btnTags.hide();
        m_btnNote.hide();
    } else {
        m_ui->widRePlayType->hide();
        m_btnTags.setVisible(m_bTagsBtnAllowed);
        m_btnNote.show();
    }
    m_ui->widRate->hide();
    m_ui->widSpeed->hide();
    m_ui->audioSlider->hide();
    m_bRatePanelOpen = false;
}

void LiveRecPlayerFrame::handleRePlayMajor()
{
    switchTeacherVideo(MajorFirst);
}

void LiveRecPlayerFrame::handleRePlayAssistantOne()
{
    switchTeacherVideo(AssistantFirst);
}

void LiveRecPlayerFrame::handleRePlayAssistantTwo()
{
    switchTeacherVideo(AssistantSecond);
}

} // namespace zorv
