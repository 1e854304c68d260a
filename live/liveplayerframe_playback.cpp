// The live-lesson frame's playback: the pull URL of each quality, the first
// quality, the quality buttons and the control bar's styles; the pop-ups,
// volume, player signals, play check and refresh.
#include "liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "logging.h"
#include "player.h"
#include "playerstyle.h"
#include "qlessoninfoent.h"
#include "qlivedata.h"
#include "servercontext.h"

#include <QPushButton>

namespace zorv {

namespace {

// The quality a stream definition stands for (compared upper-cased), -1 for
// one the frame does not know.
int rateOfDefinition(const QString &definition)
{
    const QString upper = definition.toUpper();
    if (upper == QLatin1String("LLD") || upper == QLatin1String("LD"))
        return VR_LD;
    if (upper == QLatin1String("LSD") || upper == QLatin1String("SD"))
        return VR_SD;
    if (upper == QLatin1String("HD") || upper == QLatin1String("LHD"))
        return VR_HD;
    if (upper == QLatin1String("NORMAL") || upper == QLatin1String("OD"))
        return VR_Source;
    return -1;
}

QString rateName(int rate)
{
    switch (rate) {
    case VR_LD:
        return QStringLiteral("流畅");
    case VR_SD:
        return QStringLiteral("标清");
    case VR_HD:
        return QStringLiteral("高清");
    default:
        return QStringLiteral("原画");
    }
}

} // namespace

void LivePlayerFrame::Play(const QString &url, VideoRateEM rate)
{
    if (url.isEmpty())
        return;
    if (m_pPlayer) {
        QString playing = url;
        m_pPlayer->stop();
        m_pPlayer->play(playing);
        ui->streamControlBtn->setProperty("play_url", url);
    }
    m_bPopupShown = false;
    closeQualityPopup();
    m_pContext->setRate(rate);
    SetRateBtnStyle(rate);
    ui->audioStreamWidget->hide();
}

void LivePlayerFrame::loadPlayUrls()
{
    const QLiveData *live = m_pContext->m_lessonInfo->live_data;
    if (!live)
        return;
    QList<int> keys = live->play_urls.keys();
    std::sort(keys.begin(), keys.end());
    for (int key : qAsConst(keys)) {
        selectStream(static_cast<video_info_key_em>(key), live->play_urls);
        if (!m_vecRates.isEmpty())
            break;
    }
}

void LivePlayerFrame::selectStream(const video_info_key_em &key, const QPlayUrlMap &urls)
{
    ZLOG << " 进入  selectStream:" << int(key);
    m_vecRates.clear();
    const auto found = urls.constFind(int(key));
    if (found != urls.constEnd()) {
        QPushButton *const buttons[] = {ui->ldBtn, ui->sdBtn, ui->hdBtn, ui->srcBtn};
        for (const QPlayUrl &entry : found.value()) {
            const int rate = rateOfDefinition(entry.definition);
            if (rate < 0)
                continue;
            buttons[rate]->setProperty("play_url", entry.play_url);
            if (rate == VR_Source)
                ui->streamControlBtn->setProperty("play_url", entry.play_url);
            m_vecRates.append(static_cast<VideoRateEM>(rate));
        }
    }
    ZLOG << "   selectStream 完成";
}

void LivePlayerFrame::handlePlayByRate()
{
    int rate = m_pContext->getRate();
    ZLOG << "-----------------全局播放画质---------------------" << rate;
    if (m_vecRates.contains(static_cast<VideoRateEM>(rate))) {
        ZLOG << "-----------------本视频播放画质---------------------" << rate << "----" << rateName(rate);
    } else {
        ZLOG << "-----------------全局画质不存在，在本地视频播放画质中查询---------------------" << rate;
        for (int candidate = VR_Source; candidate >= VR_LD; --candidate) {
            if (m_vecRates.contains(static_cast<VideoRateEM>(candidate))) {
                rate = candidate;
                break;
            }
        }
    }
    ZLOG << "-----------------最终确定的播放画质---------------------" << rate;
    switch (rate) {
    case VR_LD:
        handleLDStream();
        break;
    case VR_SD:
        handleSDStream();
        break;
    case VR_HD:
        handleHDStream();
        break;
    default:
        handleSourceStream();
        break;
    }
    SetRateBtnStyle(static_cast<VideoRateEM>(rate));
}

void LivePlayerFrame::handleSourceStream()
{
    const QVariant url = ui->srcBtn->property("play_url");
    ZLOG << "handleSourceStream --- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_Source);
    ui->streamControlBtn->setText(rateName(VR_Source));
}

void LivePlayerFrame::handleHDStream()
{
    const QVariant url = ui->hdBtn->property("play_url");
    ZLOG << "handleHDStream ----- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_HD);
    ui->streamControlBtn->setText(rateName(VR_HD));
}

void LivePlayerFrame::handleSDStream()
{
    const QVariant url = ui->sdBtn->property("play_url");
    ZLOG << "handleSDStream --- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_SD);
    ui->streamControlBtn->setText(rateName(VR_SD));
}

void LivePlayerFrame::handleLDStream()
{
    const QVariant url = ui->ldBtn->property("play_url");
    ZLOG << "handleLDStream ----- " << "QVariant:" << url.toString();
    Play(url.toString(), VR_LD);
    ui->streamControlBtn->setText(rateName(VR_LD));
}

void LivePlayerFrame::SetRateBtnStyle(VideoRateEM rate)
{
    QPushButton *const buttons[] = {ui->ldBtn, ui->sdBtn, ui->hdBtn, ui->srcBtn};
    for (QPushButton *button : buttons)
        button->setStyleSheet(PlayerStyle::rateOptionButton(button->objectName(), false));
    const int key = (rate >= VR_LD && rate <= VR_Source) ? int(rate) : int(VR_Source);
    ui->streamControlBtn->setText(rateName(key));
    buttons[key]->setStyleSheet(PlayerStyle::rateOptionButton(buttons[key]->objectName(), true));
}

void LivePlayerFrame::ChangeStyleSheet()
{
    ui->firstBtn->setStyleSheet(PlayerStyle::playButton(ui->firstBtn->objectName(), QStringLiteral("refresh")));
    ui->audioBtn->setStyleSheet(PlayerStyle::audioButton(ui->audioBtn->objectName(), ui->volumSlider->value()));
    ui->streamControlBtn->setStyleSheet(PlayerStyle::rateMenuButton(ui->streamControlBtn->objectName()));
    ui->BtnFullScreen->setStyleSheet(PlayerStyle::fullScreenButton(
        ui->BtnFullScreen->objectName(), m_bFullScreen ? QStringLiteral("full") : QStringLiteral("NotFull")));

    QString panelSheet;
    QString containerSheet;
    PlayerStyle::volumePopup(panelSheet, ui->widVolum->objectName(), ui->audioSlider->objectName(), containerSheet);
    ui->widVolum->setStyleSheet(panelSheet);
    ui->audioSlider->setStyleSheet(containerSheet);
    ui->volumSlider->setStyleSheet(PlayerStyle::volumeSlider(ui->volumSlider->objectName()));

    panelSheet.clear();
    containerSheet.clear();
    PlayerStyle::ratePopup(panelSheet, ui->widRate->objectName(), ui->streamControl->objectName(), containerSheet);
    ui->widRate->setStyleSheet(panelSheet);
    ui->streamControl->setStyleSheet(containerSheet);
    for (QPushButton *button : {ui->srcBtn, ui->hdBtn, ui->sdBtn, ui->ldBtn})
        button->setStyleSheet(PlayerStyle::rateOptionButton(button->objectName(), false));

    ui->widget_14->setStyleSheet(PlayerStyle::spacerWidget(ui->widget_14->objectName()));
    ui->streamControl_2->setStyleSheet(PlayerStyle::transparentButton(ui->streamControl_2->objectName()));
    ui->ldBtn_2->setStyleSheet(PlayerStyle::transparentButton(ui->ldBtn_2->objectName()));
}

// Pop-ups, volume, player signals, play check and refresh.

void LivePlayerFrame::handleStreamControllShow() {}

void LivePlayerFrame::handleAudioShow() {}

void LivePlayerFrame::handleVolumChange(int) {}

void LivePlayerFrame::handleVolum() {}

void LivePlayerFrame::handlePlayerStart() {}

void LivePlayerFrame::showSeatAvatar() {}

void LivePlayerFrame::handlePlayerStop() {}

void LivePlayerFrame::handlemediaStatusChanged(zorvPlayerStatus) {}

void LivePlayerFrame::handlebufferProgressChanged(double) {}

void LivePlayerFrame::handlePlayerStatuCheck() {}

void LivePlayerFrame::handleRefresh() {}

} // namespace zorv
