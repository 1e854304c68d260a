#pragma once

#include "entity/qplayurl.h"

#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>

namespace zorv {

// One recorded teacher video.
class QPlayInfo
{
public:
    // Place of a video among the lesson's videos; stages the client does not
    // know sort after the known ones.
    enum StageRank { RankMajorFirst = 0, RankAssistantFirst = 1, RankAssistantSecond = 2, RankUnknown = 3 };

    QString duration;
    QString video_id;
    QString last_watch_second;
    QString last_watch_timestamp;
    QString teaching_stage;
    QPlayUrlMap play_urls;
    QString teaching_stage_btn;
    bool empty = true;
    int stage_rank = RankUnknown;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    // Reads the `play_url` object into play_urls.
    void AnlyzeVideoInfo(QJsonObject object);
};

// The teacher videos of a recorded or replayed lesson (at most three, ordered
// by teaching stage) and the replay's flower counts.
//
// Copies share their video entries: a replay frame may keep a copy while the
// lesson record reads a new reply, and its entries stay valid.
class QVideoData
{
public:
    static constexpr int kMaxVideos = 3;

    QVideoData();

    bool empty = true;
    int video_count = 0;
    QString major_teacher;
    QString assistant_teacher;
    QList<QSharedPointer<const QPlayInfo>> videos;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    // Forgets the videos (copies keep theirs) and marks the record empty.
    void clearVideos();
};

} // namespace zorv
