// The replay frame's layout: sizes that follow the window, full screen with
// the cursor-driven control bar, the popup panels, the control-bar styles and
// the time-line markers with the hover picture.
#include "playback/replayframebase.h"

#include "common/inheritedslider.h"
#include "common/scrollwidgetw.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/playerstyle.h"
#include "include/proinclude/player/qplayerbase.h"
#include "playback/replaystyles.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace zorv {

void ReplayFrameBase::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first; then the title is sent again on every resize.
    QFrame::resizeEvent(event);
    // Dereferenced without a check: the lesson info must be set before the first resize.
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    emit SigSetTitleText(lesson->lesson_name_custom_show);
    if (m_pContext->m_screenState == ScreenFull) {
        ZLOG << "FULLSCREEN" << width() << m_w.webViewWidget->width() << m_w.rightWidget->width();
        // In full screen teach type "2" gets no margins and every other type a 10 pixel right
        // margin.
        if (lesson->teach_type == QLatin1String("2"))
            m_w.mainlayout->setContentsMargins(0, 0, 0, 0);
        else
            m_w.mainlayout->setContentsMargins(0, 0, 10, 0);
    } else {
        ZLOG << "NORMAlL" << width() << m_w.webViewWidget->width();
        m_w.mainlayout->setContentsMargins(0, 0, 0, 0);
        // Only the right column's width follows the frame width; its height stays.
        m_w.rightWidget->resize(ReplayLogic::rightColumnWidth(width()), m_w.rightWidget->height());
    }
    ZLOG << "RESIZE RESIZE RESIZE ";
    // Heights come from the event's new size; both video widgets share one height from
    // ReplayLogic::videoAreaHeight, and the notification bar's style and height follow the same
    // value.
    const int h = event->size().height();
    const int area = ReplayLogic::videoAreaHeight(h);
    m_w.teachVideo->setFixedHeight(area);
    m_w.usrVideoWidget->setFixedHeight(area);
    m_w.notificationWidget->setStyleSheet(ReplayLogic::notificationStyle(h));
    m_w.notificationWidget->setFixedHeight(ReplayLogic::notificationHeight(h));
    // The video width is fitted last, once the heights are set.
    fitVideoWidth();
}

void ReplayFrameBase::setFullScreen(bool on)
{
    // Stored as 1 or 0 before the styles are rebuilt, since applyControlBarStyles reads it to pick
    // the full-screen button style.
    m_bFullScreen = on ? 1 : 0;
    m_publicPlayer.m_watching = on;
    applyControlBarStyles();
    // applyControlBarStyles resets every quality option to unselected, so the current quality is
    // marked again afterwards.
    markQualityButton(m_lastPlayInfo.rateIndex);
    if (m_pSidePanel)
        m_pSidePanel->setFixedSize(on ? m_variant.sidePanelFull : m_variant.sidePanel);
    // Only the primary variant closes all popups on each switch.
    if (m_variant.primary)
        closePopupsExcept(-1);
}

void ReplayFrameBase::SltEnter(bool)
{
    // The bool is ignored; both forms behave alike.
    SltEnter();
}

void ReplayFrameBase::SltEnter()
{
    // The bar's visibility is taken before anything is shown, so the last check sees whether the
    // bar was already up when the cursor came in.
    const bool barWasVisible = m_w.videoContrl->isVisible();
    // A hidden strip with the tags button allowed and no audio stream widget shown brings back the
    // bar and tags.
    if (m_bStripHidden && m_bTagsBtnAllowed && !m_w.audioStreamWidget->isVisible()) {
        m_w.videoContrl->show();
        m_btnTags.show();
    }
    if (!m_w.videoContrl->isVisible()) {
        // With the bar still hidden, an open important strip closes the popups instead of bringing
        // up the bar.
        if (m_pImportantStrip->isVisible()) {
            closePopupsExcept(-1);
        } else {
            m_w.videoContrl->show();
            if (m_bTagsBtnAllowed)
                m_btnTags.show();
            m_btnNote.show();
        }
    }
    if (barWasVisible && m_pImportantStrip->isVisible())
        closePopupsExcept(-1);
    setCursor(Qt::ArrowCursor);
}

void ReplayFrameBase::SltLeave(bool)
{
    SltLeave();
}

void ReplayFrameBase::SltLeave()
{
    // The rate panel flag is cleared here and again in handleLeave; the cursor is blanked before
    // the controls hide.
    m_bRatePanelOpen = false;
    setCursor(Qt::BlankCursor);
    handleLeave();
}

void ReplayFrameBase::handleEnter(bool bysignal)
{
    // From a signal, m_bCtrlShown is set false before toggleControlBar, while handleLeave sets it
    // true before the same call.
    if (bysignal) {
        m_bCtrlShown = false;
        toggleControlBar();
        m_btnNote.show();
    } else if (m_pImportantStrip->isVisible()) {
        closePopupsExcept(-1);
    }
    setCursor(Qt::ArrowCursor);
}

void ReplayFrameBase::handleEnter()
{
    handleEnter(true);
}

void ReplayFrameBase::handleLeave(bool)
{
    handleLeave();
}

void ReplayFrameBase::handleLeave()
{
    // Hides the note button, the strip, the variant's volume or audio and replay-type popups, and
    // the rate and speed popups, and sets m_bCtrlShown true before toggling the bar.
    m_btnNote.hide();
    m_bCtrlShown = true;
    toggleControlBar();
    m_pImportantStrip->hide();
    if (m_variant.primary) {
        m_w.widVolum->hide();
    } else {
        m_w.audioSlider->hide();
        m_w.widRePlayType->hide();
    }
    m_w.widRate->hide();
    m_w.widSpeed->hide();
    m_bRatePanelOpen = false;
}

void ReplayFrameBase::mouseMoveEvent(QMouseEvent *event)
{
    // Any move restores the arrow cursor; the side panel, bar and buttons come back only when no
    // popup is open.
    if (m_bTagsBtnAllowed && m_w.audioStreamWidget->isHidden()) {
        m_w.videoContrl->show();
        m_btnTags.show();
    }
    if (m_pImportantStrip->isVisible()) {
        closePopupsExcept(-1);
    } else {
        bool popupOpen = m_w.widVolum->isVisible() || m_w.widRate->isVisible() || m_w.widSpeed->isVisible();
        // widRePlayType may be null, so it is checked before use.
        if (m_w.widRePlayType)
            popupOpen = popupOpen || m_w.widRePlayType->isVisible();
        if (!popupOpen) {
            m_pSidePanel->show();
            m_w.videoContrl->show();
            m_btnNote.show();
            if (m_bTagsBtnAllowed)
                m_btnTags.show();
        }
    }
    setCursor(Qt::ArrowCursor);
    QFrame::mouseMoveEvent(event);
}

void ReplayFrameBase::leaveEvent(QEvent *event)
{
    // Only the normal screen state hides the controls when the cursor leaves the frame.
    if (event->type() == QEvent::Leave && m_pContext->m_screenState == ScreenNormal)
        handleLeave();
    QFrame::leaveEvent(event);
}

// shown is the popup's current state: true hides it and brings back the buttons, false shows it
// and hides tags and note. The strip hides either way.
void ReplayFrameBase::toggleSpeedPopup(bool shown)
{
    if (shown) {
        m_w.widSpeed->hide();
        if (m_bTagsBtnAllowed)
            m_btnTags.show();
        m_btnNote.show();
    } else {
        m_w.widSpeed->show();
        m_btnTags.hide();
        m_btnNote.hide();
    }
    m_pImportantStrip->hide();
}

// keep names the popup left open: 0 volume, 1 rate, 2 speed, 3 replay type; -1 closes all, and a
// value outside -1 to 3 does nothing. In the primary variant 3 also closes all. Example: keep 1
// hides volume, speed and replay type and leaves rate open.
void ReplayFrameBase::closePopupsExcept(int keep)
{
    if (keep < -1 || keep > 3)
        return;
    const bool all = keep == -1 || (m_variant.primary && keep == 3);
    if (all || keep != 0) {
        m_w.audioSlider->hide();
        if (m_variant.primary)
            m_w.widVolum->hide();
    }
    if (all || keep != 1)
        m_w.widRate->hide();
    if (all || keep != 2)
        m_w.widSpeed->hide();
    if ((all || keep != 3) && m_w.widRePlayType)
        m_w.widRePlayType->hide();
}

// Rebuilds the control-bar style sheets from each widget's object name and current state: the play
// button's status property, the volume value and the full-screen flag. Quality and speed options
// are all reset to unselected, and markSpeedButton then marks the current speed.
void ReplayFrameBase::applyControlBarStyles()
{
    auto name = [](QWidget *widget) { return widget->objectName(); };
    m_w.playAndPauseBtn->setStyleSheet(
        PlayerStyle::playButton(name(m_w.playAndPauseBtn), m_w.playAndPauseBtn->property("status").toString()));
    m_w.audioBtn->setStyleSheet(PlayerStyle::audioButton(name(m_w.audioBtn), m_w.volumSlider->value()));
    if (m_w.btnRePlayType)
        m_w.btnRePlayType->setStyleSheet(rePlayTypeButtonStyle(name(m_w.btnRePlayType)));
    m_w.streamControlBtn->setStyleSheet(PlayerStyle::rateMenuButton(name(m_w.streamControlBtn)));
    m_w.speedControlBtn->setStyleSheet(PlayerStyle::rateMenuButton(name(m_w.speedControlBtn)));
    m_w.fullScreenBtn->setStyleSheet(PlayerStyle::fullScreenButton(
        name(m_w.fullScreenBtn), m_bFullScreen == 1 ? QStringLiteral("full") : QStringLiteral("NotFull")));
    for (const char *transparent : {"widget_4", "audioBtn_3"}) {
        if (QWidget *widget = findChild<QWidget *>(QString::fromLatin1(transparent)))
            widget->setStyleSheet(PlayerStyle::transparentButton(name(widget)));
    }
    // panelSheet and containerSheet are out-parameters, refilled by each popup helper in turn.
    QString panelSheet;
    QString containerSheet;
    PlayerStyle::volumePopup(panelSheet, name(m_w.widVolum), name(m_w.audioSlider), containerSheet);
    m_w.widVolum->setStyleSheet(panelSheet);
    m_w.audioSlider->setStyleSheet(containerSheet);
    m_w.volumSlider->setStyleSheet(PlayerStyle::volumeSlider(name(m_w.volumSlider)));
    if (m_w.widRePlayType) {
        if (QWidget *container = findChild<QWidget *>(QStringLiteral("widget_6"))) {
            // The popup helper takes width and height by reference.
            int width = 69;
            int height = 108;
            PlayerStyle::popupPanel(width, height, panelSheet, name(m_w.widRePlayType), name(container),
                                    containerSheet);
            m_w.widRePlayType->setStyleSheet(panelSheet);
            container->setStyleSheet(containerSheet);
        }
    }
    PlayerStyle::ratePopup(panelSheet, name(m_w.widRate), name(m_w.streamControl), containerSheet);
    m_w.widRate->setStyleSheet(panelSheet);
    m_w.streamControl->setStyleSheet(containerSheet);
    PlayerStyle::ratePopup(panelSheet, name(m_w.widSpeed), name(m_w.speedControl), containerSheet);
    m_w.widSpeed->setStyleSheet(panelSheet);
    m_w.speedControl->setStyleSheet(containerSheet);
    if (m_w.btnMajor) {
        m_w.btnAssistantO->setStyleSheet(rePlayTypeOptionStyle(name(m_w.btnAssistantO), m_iReplayType == 1));
        m_w.btnMajor->setStyleSheet(rePlayTypeOptionStyle(name(m_w.btnMajor), m_iReplayType == 0));
        m_w.btnAssistantT->setStyleSheet(rePlayTypeOptionStyle(name(m_w.btnAssistantT), m_iReplayType == 2));
    }
    for (QPushButton *option : {m_w.srcBtn, m_w.hdBtn, m_w.sdBtn, m_w.ldBtn})
        option->setStyleSheet(PlayerStyle::rateOptionButton(name(option), false));
    for (QPushButton *option : {m_w.speed2_0, m_w.speed1_5, m_w.speed1_0, m_w.speed1_2, m_w.speed0_8}) {
        if (option)
            option->setStyleSheet(PlayerStyle::rateOptionButton(name(option), false));
    }
    markSpeedButton(m_lastPlayInfo);
}

namespace {

// Only these three event types are drawn as flags on the slider; hover pictures exist for other
// types too.
bool isPlacedMarker(int eventType)
{
    return eventType == 2 || eventType == 3 || eventType == 5;
}

// Markers match by type and video time, not identity, so copies held elsewhere still match the
// stored ones.
bool sameMarker(const PlayBackStc &a, const PlayBackStc &b)
{
    return a.eventType == b.eventType && a.videoMillisecond == b.videoMillisecond;
}

} // namespace

void ReplayFrameBase::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Nothing is drawn while the control bar is hidden.
    if (m_w.videoContrl->isHidden())
        return;
    paintMarkerTip(m_hoverMarker);

    // Without a marker image the flag width is 0, so positions are not offset by it.
    const int flagWidth = m_w.seekControl->markerImage().isNull() ? 0 : m_w.seekControl->markerImage().width();
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    const qint64 duration = engine ? engine->duration() : 0;
    bool placed = false;
    bool moved = false;
    // Each placed marker's x is recomputed from the slider width and engine duration; only a
    // changed x counts as a move.
    for (PlayBackStc &marker : m_timeline.markers()) {
        if (!isPlacedMarker(marker.eventType))
            continue;
        // Without a known duration a marker has no place yet.
        const int x = ReplayLogic::markerX(m_w.seekControl->width(), duration, marker.videoMillisecond, flagWidth);
        if (x < 0)
            continue;
        placed = true;
        if (marker.markerX != x) {
            marker.markerX = x;
            moved = true;
        }
    }
    // The slider repaints only when a flag moved: a repaint for every frame
    // paint would keep an idle window painting without end.
    if (placed && (moved || m_w.seekControl->playBackList().isEmpty())) {
        m_w.seekControl->setPlayBackList(m_timeline.markers());
        m_w.seekControl->update();
    }
}

// Types 1 and 6 have pictures only in the primary variant; an empty image means no tip is drawn.
QImage ReplayFrameBase::markerPicture(int eventType) const
{
    switch (eventType) {
    case 1:
        return m_variant.primary ? m_imgRedPacket : QImage();
    case 2:
        return m_imgAnswerCard;
    case 3:
        return m_imgLessonTest;
    case 5:
        return m_imgH5;
    case 6:
        return m_variant.primary ? m_imgPK : QImage();
    default:
        return QImage();
    }
}

QRect ReplayFrameBase::markerTipRect(const PlayBackStc &marker) const
{
    // Gathers slider and frame geometry and the picture size, then ReplayLogic::markerTipRect
    // places the tip for the marker's time; a null rect means there is nowhere to draw.
    ReplayLogic::MarkerTipGeometry g;
    const InheritedSlider *slider = m_w.seekControl;
    g.sliderX = slider->x();
    g.sliderWidth = slider->width();
    g.sliderHeight = slider->height();
    g.sliderMinimum = slider->minimum();
    g.sliderMaximum = slider->maximum();
    g.flagWidth = slider->markerImage().isNull() ? 0 : slider->markerImage().width();
    g.frameBottom = geometry().bottom();
    g.playButtonHeight = m_w.playAndPauseBtn->height();
    g.controlBarHeight = m_w.videoContrl->height();
    g.picture = markerPicture(marker.eventType).size();
    return ReplayLogic::markerTipRect(g, marker.videoMillisecond, m_variant.primary);
}

void ReplayFrameBase::paintMarkerTip(const PlayBackStc &marker)
{
    const QImage picture = markerPicture(marker.eventType);
    // A marker without a picture (none under the mouse, or a kind the frame
    // has no picture for) draws nothing.
    if (picture.isNull())
        return;
    const QRect rect = markerTipRect(marker);
    if (rect.isNull())
        return;
    QPainter painter(this);
    // Every stored marker matching the hovered one records the rect, which handleShowImgByType
    // later repaints, and gets the picture drawn.
    for (PlayBackStc &entry : m_timeline.markers()) {
        if (!sameMarker(entry, marker))
            continue;
        entry.imageRect = rect;
        painter.drawImage(rect.topLeft(), picture);
    }
}

void ReplayFrameBase::handleShowImgByType(PlayBackStc playbackStc)
{
    // Hovering the same marker again does nothing, so no repaint is asked for.
    if (sameMarker(playbackStc, m_hoverMarker))
        return;
    // Repaint where the old picture was and where the new one goes; nothing
    // else, and not from the paint code itself.
    for (const PlayBackStc &entry : qAsConst(m_timeline.markers())) {
        if (sameMarker(entry, m_hoverMarker) && !entry.imageRect.isNull())
            update(entry.imageRect.adjusted(0, 0, 1, 1));
    }
    // The hovered marker changes before its rect is computed; the new picture is painted by the
    // next paintEvent.
    m_hoverMarker = playbackStc;
    if (!markerPicture(playbackStc.eventType).isNull()) {
        const QRect rect = markerTipRect(playbackStc);
        if (!rect.isNull())
            update(rect.adjusted(0, 0, 1, 1));
    }
}

} // namespace zorv
