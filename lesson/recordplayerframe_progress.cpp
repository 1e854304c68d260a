// The recorded-lesson frame's progress: position ticks, seeking, the player
// status, lesson loading and the choice of the stream and its quality.
#include "recordplayerframe.h"
#include "ui_recordplayerframe.h"

#include "jsmessagelistenerimpl.h"
#include "logging.h"
#include "player.h"
#include "qlessoninfoent.h"
#include "qmsgdlg.h"
#include "qplayerbase.h"

#include <QDateTime>
#include <QMutexLocker>

namespace zorv {

namespace {
// A slow buffer is reported to the pages at most this often.
constexpr qint64 kSlowBufferNoticeMs = 9999;
} // namespace

void RecordPlayerFrame::handlePosition(qlonglong value)
{
    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    if (!m_player || m_player->m_ignorePosition || value == m_iCurPos || value < 0 || !engine
        || engine->duration() <= 0 || (m_playerStatus != PS_Playing && m_playerStatus != PS_BufferedMedia))
        return;

    // After a re-open, ticks up to the target are the media's first pictures.
    if (value > m_seekTarget) {
        if (m_seeking && m_opened)
            m_seeking = false;
    } else if (m_seeking) {
        return;
    }

    ui->timeLabel->setText(Player::formatTime(value, false));
    ui->seekControl->setValue(static_cast<int>(value));
    m_iCurPos = qMin<qint64>(value, m_duration);
    ZLOG << "handlePosition =========== Pos:" << value << " --- CurPos:" << m_iCurPos
         << "   ---   duration:" << engine->duration() << " --- m_bOver: " << m_bOver;
}

void RecordPlayerFrame::handleSeekReleased() {}

void RecordPlayerFrame::SeekPosPlay(qint64 pos)
{
    seekPosPlayUrl(pos, QString());
}

void RecordPlayerFrame::seekPosPlayUrl(qint64 pos, const QString &url)
{
    ui->JumpWidget->hide();
    resetPlayBackFired();

    QPlayerBase *engine = m_player ? m_player->m_curPlayer : nullptr;
    const QString target = url.isEmpty() && engine ? engine->url() : url;
    if (engine && engine->isPlaying() && url.isEmpty()) {
        engine->setPosition(pos);
    } else if (engine && !m_openingUrl.isEmpty() && m_openingUrl == target && engine->url() == target) {
        // The engine is still opening this very media: a second open would
        // be refused, so the jump waits for the media to play instead.
        m_seeking = true;
        m_seekTarget = pos;
        engine->setPosition(pos);
    } else {
        m_seeking = true;
        m_opened = false;
        m_seekTarget = pos;
        if (engine) {
            qint64 start = pos;
            engine->play(target, start);
            m_openingUrl = target;
        }
    }

    if (engine)
        engine->volume(m_playRecord.volume);
    ui->timeLabel->setText(Player::formatTime(pos, false));
    ui->seekControl->setValue(static_cast<int>(pos));
    if (m_player)
        m_player->m_ignorePosition = false;
}

void RecordPlayerFrame::handleSeekPosPlay()
{
    SeekPosPlay(m_playRecord.position);
}

void RecordPlayerFrame::handleHideSkip()
{
    ui->JumpWidget->hide();
}

void RecordPlayerFrame::handlemediaStatusChanged(zorvPlayerStatus status)
{
    if (m_kickedOut || m_goingBack)
        return;
    QMutexLocker lock(&m_statusMutex);
    m_playerStatus = status;
    ZLOG << "== " << status << "    -----m_duration:" << m_duration << " ------ m_iCurPos:" << m_iCurPos
         << "--------   Res:" << (m_duration - m_iCurPos);
    if (status == PS_Playing || status == PS_BufferedMedia) {
        ui->videoLoading->hide();
        ui->replayWidget->hide();
    } else if (status == PS_Buffering || status == PS_BufferingMedia) {
        ui->videoLoading->show();
    }
}

void RecordPlayerFrame::handlebufferProgressChanged(double ibufProg)
{
    QMutexLocker lock(&m_statusMutex);
    const bool loading = (ibufProg < 1 && m_playerStatus == PS_Playing) || m_playerStatus == PS_BufferingMedia;
    ui->videoLoading->setVisible(loading);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (ibufProg < 1 && now - m_lastTickMs > kSlowBufferNoticeMs) {
        emit m_jsListener->signalVideoTensHold();
        m_lastTickMs = now;
    }
}

void RecordPlayerFrame::playerResume()
{
    if (m_player && m_player->m_curPlayer)
        m_player->m_curPlayer->resume();
}

void RecordPlayerFrame::SltLeave()
{
    setCursor(Qt::BlankCursor);
    handleLeave();
}

void RecordPlayerFrame::handleSelectLesson(QString) {}

void RecordPlayerFrame::handelLessonInfo(QByteArray byNextLession, int isErr, int index)
{
    if (m_playNextMode)
        handlePlayNextRes(byNextLession, isErr, index);
    else
        handleNetDone(byNextLession, isErr, index);
}

void RecordPlayerFrame::handleNetDone(QByteArray, int, int) {}

void RecordPlayerFrame::handlePlayNextRes(QByteArray, int, int) {}

void RecordPlayerFrame::handleSelectStream()
{
    const QVideoData videoData = m_context->m_lessonInfo->getVideoData();
    if (videoData.video_count <= 0) {
        ZLOG << "没有播放数据";
        QMsgDlg dialog;
        dialog.setMsgText(QStringLiteral("网络异常，没有播放数据"));
        dialog.exec();
        return;
    }
    for (const auto &info : videoData.videos) {
        if (!info || info->video_id.isEmpty())
            continue;
        // Formats in ascending order (rtmp, flv, mp4, m3u8); the first one
        // that offers a known quality is the lesson's.
        for (auto it = info->play_urls.constBegin(); it != info->play_urls.constEnd(); ++it) {
            const auto key = static_cast<video_info_key_em>(it.key());
            selectStream(key, &info->play_urls);
            if (!m_rateList.isEmpty())
                break;
        }
        break;
    }
}

void RecordPlayerFrame::selectStream(const video_info_key_em &key, const QPlayUrlMap *urls)
{
    ZLOG << " 进入  selectStream:" << key;
    m_rateList.clear();
    if (urls && urls->contains(key)) {
        for (const video_info &stream : urls->value(key)) {
            const QString definition = stream.definition.toUpper();
            if (definition == QLatin1String("LLD") || definition == QLatin1String("LD")) {
                ui->ldBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_LD);
            } else if (definition == QLatin1String("LSD") || definition == QLatin1String("SD")) {
                ui->sdBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_SD);
            } else if (definition == QLatin1String("HD") || definition == QLatin1String("LHD")) {
                ui->hdBtn->setProperty("play_url", stream.play_url);
                m_rateList.append(VR_HD);
            } else if (definition == QLatin1String("OD") || definition == QLatin1String("NORMAL")) {
                ui->srcBtn->setProperty("play_url", stream.play_url);
                ui->streamControlBtn->setProperty("play_url", stream.play_url);
                ui->streamControlBtn->setText(ui->srcBtn->text());
                m_rateList.append(VR_Source);
            }
        }
    }
    ZLOG << "   selectStream 完成";
}

void RecordPlayerFrame::SureRate()
{
    if (m_rateList.contains(m_playRecord.rateIndex))
        return;
    for (int rate : {VR_Source, VR_HD, VR_SD, VR_LD}) {
        if (m_rateList.contains(rate)) {
            m_playRecord.rateIndex = rate;
            return;
        }
    }
}

void RecordPlayerFrame::handleNextLessInfo(QByteArray, int, int) {}

void RecordPlayerFrame::handleNextLess() {}

void RecordPlayerFrame::handlePlayAgain() {}

} // namespace zorv
