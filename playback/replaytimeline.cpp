#include "playback/replaytimeline.h"

#include "entity/qtimelinedata.h"
#include "playback/replaytypes.h"

namespace zorv {

namespace {

constexpr int kStatusOk = 200;

// Time-line texts are decimal numbers; anything else counts as 0.
qint64 decimalOrZero(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool isEventType(int type)
{
    return type >= RePlayOpType::RedPackets && type <= RePlayOpType::H5Course;
}

} // namespace

ReplayTimeline::ReplayTimeline(Variant variant)
    : m_variant(variant)
{
}

bool ReplayTimeline::HandleTimeLineData(const QString &text)
{
    // "Error" and other text that is not a JSON object read as an empty
    // object, whose status is not 200.
    QTimeLineData line;
    line.AnalyzeJosnToEntity(text);
    if (line.status_code != kStatusOk)
        return false;

    QVector<PlayBackStc> markers;
    const QVector<QEventItem> items = line.getEventList();
    for (const QEventItem &item : items) {
        if (!isEventType(item.event_type))
            continue;
        PlayBackStc marker;
        marker.eventType = item.event_type;
        marker.videoMillisecond = decimalOrZero(item.video_millisecond);
        marker.eventObjectId = decimalOrZero(item.event_object_id);
        marker.markerX = -100;
        marker.fired = false;
        marker.imageRect = QRect();
        markers.append(marker);
    }
    m_markers = markers;
    return true;
}

int ReplayTimeline::secondOf(qint64 ms)
{
    // The float keeps the marker and the position on the same rounding; the
    // division itself is in double, so below 2^24 ms this is ms / 1000.
    return static_cast<int>(static_cast<double>(static_cast<float>(ms)) / 1000.0);
}

ReplayTimeline::Firing ReplayTimeline::checkPlayBackEvents(qint64 position)
{
    Firing firing;
    if (position <= 0)
        return firing;

    const int second = secondOf(position);
    if (!m_jumped) {
        for (PlayBackStc &marker : m_markers) {
            if (marker.fired || secondOf(marker.videoMillisecond) != second)
                continue;
            marker.fired = true;
            firing.markers.append(marker);
            // The player's pause is a toggle: one decision per scan, or a
            // second pausing marker would resume the video again.
            if (pausesPlayer(marker.eventType, m_variant))
                firing.pause = true;
        }
    }
    m_jumped = false;
    return firing;
}

void ReplayTimeline::resetPlayBackFlags()
{
    for (PlayBackStc &marker : m_markers)
        marker.fired = false;
}

bool ReplayTimeline::pausesPlayer(int eventType, Variant variant)
{
    switch (eventType) {
    case RePlayOpType::RedPackets:
    case RePlayOpType::LessonTest:
    case RePlayOpType::H5Course:
        return true;
    case RePlayOpType::AnswerCard:
        // The primary-class answer sheet is answered while the video plays on.
        return variant == Variant::Ordinary;
    default:
        return false;
    }
}

QString ReplayTimeline::playTimeMessage(qint64 ms)
{
    if (ms == m_lastPlayTimeMs)
        return QString();
    m_lastPlayTimeMs = ms;
    return QStringLiteral("{\"oper\":\"play-time\",\"time\":%1}").arg(ms / 1000);
}

QString ReplayTimeline::playSeekMessage(qint64 ms)
{
    return QStringLiteral("{\"oper\":\"play-seek\",\"time\":%1}").arg(ms / 1000);
}

QString ReplayTimeline::timeLineFailedText()
{
    return QStringLiteral("时间轴数据获取失败.");
}

} // namespace zorv
