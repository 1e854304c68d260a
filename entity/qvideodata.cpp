/*
 * Parses a lesson's replay reply into at most three QPlayInfo entries, each with its play URLs and
 * teaching stage. It orders the entries by stage rank and reads the replay's flower counts.
 * Entries are built mutable and stored as shared pointers to const, so once parsed they are
 * replaced, never changed in place.
 */
#include "entity/qvideodata.h"

#include "entity/qbaseentity.h"

#include "core/logging.h"

#include <QJsonArray>

#include <utility>

namespace zorv {

void QPlayInfo::AnalyzeJosnToEntity(const QJsonObject &object)
{
    if (object.isEmpty()) {
        empty = true;
        return;
    }
    // Set before play_url is read: AnlyzeVideoInfo turns it back to true when play_url is missing
    // or empty, while the other fields are still read.
    empty = false;
    AnlyzeVideoInfo(jsonValueToObject(object.value(QStringLiteral("play_url"))));
    duration = jsonValueToString(object.value(QStringLiteral("duration")));
    video_id = jsonValueToString(object.value(QStringLiteral("video_id")));
    last_watch_second = jsonValueToString(object.value(QStringLiteral("last_watch_second")));
    last_watch_timestamp = jsonValueToString(object.value(QStringLiteral("last_watch_timestamp")));
    teaching_stage = jsonValueToString(object.value(QStringLiteral("teaching_stage")));
    teaching_stage_btn = jsonValueToString(object.value(QStringLiteral("teaching_stage_btn")));

    // An unknown stage leaves stage_rank as it was, which for a fresh QPlayInfo is RankUnknown.
    if (teaching_stage == QLatin1String("major_first"))
        stage_rank = RankMajorFirst;
    else if (teaching_stage == QLatin1String("assistant_first"))
        stage_rank = RankAssistantFirst;
    else if (teaching_stage == QLatin1String("assistant_second"))
        stage_rank = RankAssistantSecond;
}

void QPlayInfo::AnlyzeVideoInfo(QJsonObject object)
{
    // Cleared first, so a missing `play_url` leaves no URLs at all.
    play_urls.clear();
    if (object.isEmpty()) {
        empty = true;
        return;
    }
    ZLOG << object;
    play_urls = readPlayUrls(object);
}

QVideoData::QVideoData()
{
    videos.reserve(kMaxVideos);
}

void QVideoData::clearVideos()
{
    empty = true;
    video_count = 0;
    // Drops only this record's references; copies keep their entries alive.
    videos = {};
    videos.reserve(kMaxVideos);
}

void QVideoData::AnalyzeJosnToEntity(const QJsonObject &object)
{
    // Cleared first, so an empty object leaves an empty record with no videos.
    clearVideos();
    if (object.isEmpty())
        return;
    empty = false;

    const QJsonValue playInfo = object.value(QStringLiteral("play_info"));
    if (playInfo.isArray()) {
        const QJsonArray array = playInfo.toArray();
        // A play_info with 5 elements gives video_count 3, and only the first three are read.
        video_count = qMin(array.size(), kMaxVideos);
        // This return comes before the flower counts, so major_teacher and assistant_teacher keep
        // their earlier values.
        if (array.isEmpty()) {
            empty = true;
            return;
        }
        for (int i = 0; i < video_count; ++i) {
            auto info = QSharedPointer<QPlayInfo>::create();
            info->AnalyzeJosnToEntity(jsonValueToObject(array.at(i)));
            videos.append(info);
        }
    }

    // Fixed compare-and-swap steps (first/last, first/middle, middle/last):
    // the players expect the major teacher's video first, and entries of equal
    // rank are never swapped by one step.
    auto rank = [this](int i) { return videos.at(i)->stage_rank; };
    if (videos.size() == 2) {
        if (rank(1) < rank(0))
            videos.swapItemsAt(0, 1);
    } else if (videos.size() == 3) {
        // For ranks [1,2,0], the first step gives [0,2,1], the second changes nothing and the
        // third gives [0,1,2]; the three steps sort any three ranks.
        if (rank(2) < rank(0))
            videos.swapItemsAt(0, 2);
        if (rank(1) < rank(0))
            videos.swapItemsAt(0, 1);
        if (rank(2) < rank(1))
            videos.swapItemsAt(1, 2);
    }

    // Flower counts are read even when play_info is missing or not an array.
    const QJsonObject flowers = jsonValueToObject(object.value(QStringLiteral("flower_num")));
    ZLOG << "重播鲜花信息：" << flowers;
    major_teacher = jsonValueToString(flowers.value(QStringLiteral("major_teacher")));
    assistant_teacher = jsonValueToString(flowers.value(QStringLiteral("assistant_teacher")));
}

} // namespace zorv
