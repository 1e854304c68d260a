/*
 * Builds the ordinary-class replay frame on the shared replay base. The variant given to the base
 * constructor carries this frame's side-panel sizes, button size and icon names. setupForm builds
 * the form and fills the base's widget table m_w, adding the teacher-video menu, the end panel,
 * the teacher name, the flower count and the spacer after the time label. connectVariant wires
 * each menu button to one teacher-video switch.
 */
#include "playback/liverecplayerframe.h"

#include "playback/playbackresources.h"
#include "playback/replaystyles.h"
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
    // Resources are registered before setupUi because the form's pictures come from them.
    initPlaybackResources();
    m_ui->setupUi(this);
    Ui::LiveRecPlayerFrame &ui = *m_ui;
    takeSharedWidgets(m_w, ui);
    // The spacer that follows timeLabel in the control bar.
    const int timeIndex = ui.bottomlayout->indexOf(ui.timeLabel);
    // The search starts right after timeLabel. If timeLabel is not in the layout, indexOf gives
    // -1, the search starts at 0 and takes the bar's first spacer. If no spacer is found,
    // timeSpacer keeps its earlier value.
    for (int i = timeIndex + 1; i >= 0 && i < ui.bottomlayout->count(); ++i) {
        if (QSpacerItem *spacer = ui.bottomlayout->itemAt(i)->spacerItem()) {
            m_w.timeSpacer = spacer;
            break;
        }
    }
    m_w.widRePlayType = ui.widRePlayType;
    m_w.btnRePlayType = ui.btnRePlayType;
    m_w.btnMajor = ui.btnMajor;
    m_w.btnAssistantO = ui.btnAssistantO;
    m_w.btnAssistantT = ui.btnAssistantT;
    m_w.endPanel = ui.label_Over;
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
    // The menu trades places with the tags and note buttons: opening it hides both, and closing it
    // shows the note and shows tags only when they are allowed.
    if (m_ui->widRePlayType->isHidden()) {
        m_ui->widRePlayType->show();
        m_btnTags.hide();
        m_btnNote.hide();
    } else {
        m_ui->widRePlayType->hide();
        m_btnTags.setVisible(m_bTagsBtnAllowed);
        m_btnNote.show();
    }
    // Either way, the quality, speed and volume popups close and the rate panel is marked closed.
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
