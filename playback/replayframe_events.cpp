// The replay frame's time line at work: position updates, the slider seek,
// the trigger of the recorded events and what the frame does with the data
// of each replayed event (signals to the lesson view, or an effect overlay).
#include "playback/replayframebase.h"

#include "cefview/qcefwebview.h"
#include "classroom/seffectdialog.h"
#include "classroom/seffectdialogpri.h"
#include "common/commonhelper.h"
#include "common/inheritedslider.h"
#include "common/qmsgdlg.h"
#include "common/qsoundex.h"
#include "context/qthemepath.h"
#include "core/logging.h"
#include "entity/qanswerdata.h"
#include "entity/qeffecteventdata.h"
#include "entity/qeffectinfo.h"
#include "entity/qh5eventdata.h"
#include "entity/qlessontesteventdata.h"
#include "entity/qredpacketeventdata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "playback/creplaythread.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QThread>

namespace zorv {

namespace {

// The end of the video is this close: the replay is over.
constexpr qint64 kEndMarginMs = 1000;

// One row per effect that gets a text tip: the uuid an effect record must match, the tip pattern
// for the ordinary and for the primary variant, and the two words passed with the pattern to
// QPublicPlayer::getContextById.
struct EffectTip
{
    const char *uuid;
    const char *ordinary;
    const char *primary;
    const char *pupilWord;
    const char *praiseWord;
};

// Searched by uuid in handleSpecialEffect; an effect whose uuid has no row here is still shown,
// only with an empty tip.
const EffectTip kEffectTips[] = {
    {"praise", "老师给 %1 一个大大的 %2！", "老师给%1一个大大的%2！", "你", "赞"},
    {"awesome", "%1棒棒哒！", "%1棒棒哒！", "宝贝", ""},
    {"very_impressive", "%1真厉害！", "%1真厉害！", "宝贝", ""},
    {"good_answer", "%1答得不错哦～", "%1答得不错哦～", "宝贝", ""},
    {"send_flower", "老师送%1小花花", "老师送%1小花花", "你", ""},
};

} // namespace

// Dispatches each reply from the resource thread by operation type: 0 goes to the time line, 1 to
// HandleRedPaData, 2 to the answer sheet, 3 to the lesson test, 4 to the effect and 5 to the H5
// course handler; any other type is dropped.
void ReplayFrameBase::SltResThread(int iOpType, const QString &strData)
{
    // An empty reply is dropped before it is logged, so no handler ever receives an empty string.
    if (strData.isEmpty())
        return;
    ZLOG << "iOpType:" << iOpType << "---- " << strData;
    switch (iOpType) {
    case 0:
        HandleTimeLineData(strData);
        break;
    case 1:
        HandleRedPaData(strData);
        break;
    case 2:
        handleAnswerSheetResult(strData);
        break;
    case 3:
        HandleLessonData(strData);
        break;
    case 4:
        handleEffectResult(strData);
        break;
    case 5:
        HandleH5CourseData(strData);
        break;
    default:
        break;
    }
}

// exec runs a modal loop, so the caller's next step waits until the user closes the box.
void ReplayFrameBase::showFailure(const QString &text)
{
    QMsgDlg dialog;
    dialog.setMsgText(text);
    dialog.exec();
}

void ReplayFrameBase::HandleTimeLineData(const QString &text)
{
    // A failed time line keeps the markers there were.
    if (!m_timeline.HandleTimeLineData(text))
        showFailure(ReplayTimeline::timeLineFailedText());
}

// pauseOrResume toggles, so it is called only when the engine reports paused; calling it while
// playing would pause instead. A missing player or engine does nothing.
void ReplayFrameBase::resumeIfPaused()
{
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (engine && engine->isPaused()) {
        m_pPlayer->pauseOrResume();
        updatePlayButton();
    }
}

// Returns true, after resuming, when the event must be skipped: only the non-primary variant at a
// speed other than 1.0. Resuming undoes the pause handlePosition may have made at the marker.
// Example: ordinary variant at 1.5 resumes and returns true; at 1.0 it returns false and the event
// is handled.
bool ReplayFrameBase::skippedForSpeed()
{
    if (m_variant.primary || m_pContext->m_playSpeed == 1.0)
        return false;
    resumeIfPaused();
    return true;
}

void ReplayFrameBase::HandleRedPaData(const QString &text)
{
    if (skippedForSpeed())
        return;
    QRedPacketEventData record;
    record.AnalyzeJosnToEntity(text);
    // A status other than 200 reports the failure in a modal box and stops here.
    if (record.status_code != 200) {
        showFailure(QStringLiteral("红包数据获取失败."));
        return;
    }
    ZLOG << "------------------------------------红包已经数据已经来了--------------------------- data:" << text;
    // An empty packet has nothing to show, so playback resumes at once.
    if (record.is_empty) {
        QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
        ZLOG << "------------------------------------红包已经被抢过了--------------------------- isPaused:"
             << (engine && engine->isPaused());
        resumeIfPaused();
        return;
    }
    handleRedPackets(record.ToJson());
}

void ReplayFrameBase::handleAnswerSheetResult(const QString &text)
{
    if (skippedForSpeed())
        return;
    QAnswerData record;
    record.AnalyzeJosnToEntity(text);
    if (record.status_code != 200) {
        showFailure(QStringLiteral("答题卡数据获取失败."));
        return;
    }
    // A successful reply without data does nothing further.
    if (record.has_data)
        handleAnswerSheet(record.ToJson());
}

void ReplayFrameBase::HandleLessonData(const QString &text)
{
    ZLOG << "进入课堂测试数据处理:" << text;
    // The speed is logged before the skip check, so a skipped reply still leaves its speed in the
    // log.
    if (!m_variant.primary && m_pContext->m_playSpeed != 1.0)
        ZLOG << "speed:" << m_pContext->m_playSpeed;
    if (skippedForSpeed())
        return;
    QLessonTestEventData record;
    record.AnalyzeJosnToEntity(text);
    if (record.status_code != 200) {
        showFailure(QStringLiteral("课堂测数据获取失败."));
        return;
    }
    // Emitted whenever the status is 200; this kind has no has_data check.
    emit signalQuestion(record.ToJson());
}

void ReplayFrameBase::handleEffectResult(const QString &text)
{
    if (skippedForSpeed())
        return;
    QEffectEventData record;
    record.AnalyzeJosnToEntity(text);
    if (record.status_code != 200) {
        showFailure(QStringLiteral("特效数据获取失败."));
        return;
    }
    if (record.has_data)
        handleSpecialEffect(record.ToJson());
}

void ReplayFrameBase::HandleH5CourseData(const QString &text)
{
    // The raw reply is logged as a JSON object before the speed check, so skipped replies are
    // logged too.
    ZLOG << QJsonDocument::fromJson(text.toUtf8()).object();
    if (skippedForSpeed())
        return;
    QH5EventData record;
    record.AnalyzeJosnToEntity(text);
    if (record.status_code != 200) {
        showFailure(QStringLiteral("H5数据获取失败."));
        return;
    }
    if (record.has_data)
        emit SigH5CourseRecEvent(record.ToJson());
}

bool ReplayFrameBase::handleRedPackets(QJsonValue value)
{
    ZLOG << "handleRedPackets 进入 --- " << value;
    // The forum view travels with the data so the receiver knows which web view it belongs to.
    emit SidRedpacketData(value, m_pForumView);
    ZLOG << "handleRedPackets 完成";
    return true;
}

bool ReplayFrameBase::handleAnswerSheet(QJsonValue value)
{
    // A value that is not an object becomes an empty object, which is then sent as indented JSON
    // text.
    const QJsonObject sheet = value.toObject();
    ZLOG << "进入 handleAnswerSheet : " << QString::fromUtf8(QJsonDocument(sheet).toJson(QJsonDocument::Compact));
    emit SidAnswersheetData(QString::fromUtf8(QJsonDocument(sheet).toJson(QJsonDocument::Indented)), m_pForumView);
    ZLOG << "handleAnswerSheet 完成";
    return true;
}

// Builds one effect overlay and shows it over the video. Non-object values and names that fail the
// checks are logged and dropped; every path returns true.
bool ReplayFrameBase::handleSpecialEffect(QJsonValue value)
{
    ZLOG << "进入 handleSpecialEffect : " << value << "  ---  type:" << value.type();
    if (!value.isObject()) {
        ZLOG << " handleSpecialEffect 完成";
        return true;
    }
    QEffectInfo info;
    info.AnalyzeJosnToEntity(value.toObject());
    // The files were stored as <uuid>.<ext> by the one effect-name rule; a
    // name that does not pass it names no file of ours.
    if (!ReplayLogic::isSafeEffectName(info.uuid)) {
        ZLOG << "特效名称无效，不显示：" << info.uuid;
        return true;
    }
    // The sound name comes from effectFileName on the uuid and audio URL; an audio URL that yields
    // no name drops the whole effect rather than playing it silent.
    const QString soundName = info.audio_url.isEmpty() ? QString() : effectFileName(info.uuid, info.audio_url);
    if (!info.audio_url.isEmpty() && soundName.isEmpty()) {
        ZLOG << "特效声音名称无效，不显示：" << info.audio_url;
        return true;
    }
    const QDir effects(m_pContext->m_effectsDir);
    QString picture;
    // Primary variant: the png in the effects directory, falling back to the theme resource for
    // the uuid when that file is missing. Ordinary variant: the gif in the effects directory, with
    // no fallback. Example: uuid "praise" gives praise.png or praise.gif.
    if (m_variant.primary) {
        picture = effects.filePath(info.uuid + QStringLiteral(".png"));
        if (!QFileInfo::exists(picture))
            picture = QThemePath::instance()->resourcePath(info.uuid, QStringLiteral("png"));
    } else {
        picture = effects.filePath(info.uuid + QStringLiteral(".gif"));
    }
    const QString sound = soundName.isEmpty() ? QString() : effects.filePath(soundName);

    QString tip;
    // The first row whose uuid matches supplies the pattern for this variant; with no match the
    // tip stays empty.
    for (const EffectTip &kind : kEffectTips) {
        if (info.uuid != QLatin1String(kind.uuid))
            continue;
        tip = QPublicPlayer::getContextById(info, QString::fromUtf8(m_variant.primary ? kind.primary : kind.ordinary),
                                            QString::fromUtf8(kind.pupilWord), QString::fromUtf8(kind.praiseWord),
                                            info.type);
        break;
    }
    ZLOG << picture << " : " << sound;

    // Both dialog kinds take the same steps: the picture only when the record has a gif URL, the
    // sound only when a file name was made, and the tip, which may be empty.
    QWidget *overlay = nullptr;
    if (m_variant.primary) {
        auto *effect = new SEffectDialogPri(this);
        if (!info.gif_url.isEmpty())
            effect->setEffectFile(picture);
        // The primary dialog's sound object is checked before use, so setSource is never called on
        // a null pointer.
        if (!sound.isEmpty() && effect->sound) {
            effect->sound->setSource(sound);
            effect->sound->setVolume(0.5);
        }
        effect->tipText = tip;
        overlay = effect;
    } else {
        auto *effect = new SEffectDialog(this);
        if (!info.gif_url.isEmpty())
            effect->setGifPath(picture);
        if (!sound.isEmpty())
            effect->setSoundPath(sound);
        effect->tipText = tip;
        overlay = effect;
    }
    // Fixed at 600 by 600 before scaling, then put in the main grid at row 0, column 0, spanning
    // down to the last row and centred, so it sits over the video area.
    setScaledFixedSize(overlay, QSize(600, 600));
    overlay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_w.mainlayout->addWidget(overlay, 0, 0, -1, 1, Qt::AlignCenter);
    ZLOG << "--- text" << tip << "  --- value:" << value;
    // The overlay was built as one of the two classes; the cast calls that class's own start
    // before the overlay is shown and raised.
    if (auto *effect = qobject_cast<SEffectDialogPri *>(overlay))
        effect->start();
    else if (auto *effect = qobject_cast<SEffectDialog *>(overlay))
        effect->start();
    overlay->show();
    overlay->raise();
    ZLOG << " handleSpecialEffect 完成";
    return true;
}

void ReplayFrameBase::hanldeCloseQues()
{
    // The paused state is logged before resumeIfPaused, which resumes only a paused engine.
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    ZLOG << "__player->isPaused() : " << (engine && engine->isPaused())
         << "-----------------------------------------------------------";
    resumeIfPaused();
}

// Nothing is sent without the forum view, nor when the time line gives an empty message for this
// position.
void ReplayFrameBase::sendPlayTime(qint64 ms)
{
    if (!m_pForumView)
        return;
    const QString message = m_timeline.playTimeMessage(ms);
    if (!message.isEmpty())
        m_pForumView->sendJsonToWeb(message);
}

void ReplayFrameBase::sendPlaySeek(qint64 ms)
{
    if (m_pForumView)
        m_pForumView->sendJsonToWeb(ReplayTimeline::playSeekMessage(ms));
}

// Queues one request per marker, passing the event type in two places, and starts the thread only
// if it is not running already.
void ReplayFrameBase::requestEvent(const PlayBackStc &marker)
{
    m_pReplayThread->addRequest(marker.eventType, marker.eventObjectId, marker.eventType,
                                ReplayLogic::teacherVideoKey(0), QStringLiteral("1"));
    if (!m_pReplayThread->isRunning())
        m_pReplayThread->start(QThread::InheritPriority);
}

// Positions are dropped while the player ignores them, when they repeat the current one, are
// negative, come before the engine has a duration, or arrive in any state but playing.
void ReplayFrameBase::handlePosition(qlonglong value)
{
    QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr;
    if (!m_pPlayer || m_pPlayer->m_ignorePosition || value == m_iCurPos || value < 0 || !engine ||
        engine->duration() <= 0 || m_iPlayerStatus != PS_Playing)
        return;
    // While a resume seek is pending, the positions before its target are
    // the old ones still coming in.
    if (m_bSeekPending && value <= m_iLastPos)
        return;
    // A pending seek ends on the first later position once the seek has opened.
    if (m_bSeekPending && m_bSeekOpened)
        m_bSeekPending = false;
    // The stored position is clamped to the known duration, while the label and slider show the
    // raw value.
    m_iCurPos = qMin<qint64>(value, m_iDuration);
    m_w.timeLabel->setText(Player::formatTime(value, m_variant.primary));
    m_w.seekControl->setValue(static_cast<int>(value));

    // Each marker the time line reports as due gets its event requested; the play button is
    // refreshed whether or not a pause happened.
    const ReplayTimeline::Firing firing = m_timeline.checkPlayBackEvents(m_iCurPos);
    if (!firing.markers.isEmpty()) {
        // One pause for the whole scan: the facade's pause is a toggle.
        if (firing.pause)
            m_pPlayer->pauseOrResume();
        updatePlayButton();
        for (const PlayBackStc &marker : firing.markers)
            requestEvent(marker);
    }
    // Only replay type 0 sends the play time to the web view.
    if (m_iReplayType == 0)
        sendPlayTime(m_iCurPos);

    const qint64 duration = engine->duration();
    ZLOG << "===== Pos:" << value << " --- CurPos:" << m_iCurPos << " --- duration:" << duration
         << " --- m_bOver:" << m_bOver << " -- m_iLastPos:" << m_iLastPos;
    // Within one second of the end the replay counts as over: duration 60000 and position 59200
    // leave 800, which is at most 1000, so PlayOver runs.
    if (duration - m_iCurPos <= kEndMarginMs) {
        ZLOG << "播放即将完成:" << duration - m_iCurPos << duration << value;
        PlayOver();
    }
}

void ReplayFrameBase::handleSeekReleased()
{
    ZLOG << "handleSeekReleased 进入  -- " << QThread::currentThreadId();
    qint64 target = m_w.seekControl->value();
    m_iCurPos = target;
    // A positive target seeks the engine and stores the target and result on the player; the web
    // view hears of the seek only when seek returns 0.
    if (target > 0) {
        if (QPlayerBase *engine = m_pPlayer ? m_pPlayer->m_curPlayer : nullptr) {
            int unused = 0;
            const int result = engine->seek(target, unused);
            m_pPlayer->m_seekTarget = target;
            m_pPlayer->m_targetReached = result;
            if (result == 0)
                sendPlaySeek(target);
        }
    } else {
        // A target of 0 clears the player's seek state and calls handlePlayByRate instead of
        // seeking.
        if (m_pPlayer) {
            m_pPlayer->m_seekTarget = 0;
            m_pPlayer->m_targetReached = 0;
        }
        handlePlayByRate();
        sendPlaySeek(0);
    }
    // The time line is told of the jump and its play-back flags reset, and position updates are
    // allowed again before the new time goes out.
    m_timeline.setJumpFlag();
    m_w.timeLabel->setText(Player::formatTime(target, m_variant.primary));
    m_w.seekControl->setValue(static_cast<int>(target));
    if (m_pPlayer)
        m_pPlayer->m_ignorePosition = false;
    m_timeline.resetPlayBackFlags();
    sendPlayTime(target);
    ZLOG << "handleSeekReleased 完成 --- currentPos:" << target;
}

} // namespace zorv
