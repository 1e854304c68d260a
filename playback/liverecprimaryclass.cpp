/*
 * Builds the primary-class replay frame on the shared replay base. Its variant marks the frame
 * primary, with larger side-panel sizes and its own icons. setupForm hands the form's widgets to
 * the base, including the two extra speeds, the leave button and the end panel. connectVariant
 * wires that leave button to the base's go-back handler.
 */
#include "playback/liverecprimaryclass.h"

#include "playback/playbackresources.h"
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
    takeSharedWidgets(m_w, ui);
    m_w.speed0_8 = ui.speed0_8;
    m_w.speed1_2 = ui.speed1_2;
    m_w.btnOut = ui.btnOut;
    m_w.endPanel = ui.widget_10;
}

void LiveRecPrimaryClass::connectVariant()
{
    connect(m_ui->btnOut, &QPushButton::clicked, this, &LiveRecPrimaryClass::handleGoBack);
}

} // namespace zorv
