#pragma once

#include "core/effectname.h"
#include "entity/qplayurl.h"
#include "include/proinclude/player/zorvplayerstatus.h"

#include <QJsonObject>
#include <QRect>
#include <QUrlQuery>
#include <QString>
#include <QVector>

namespace zorv {

struct LastPlayInfoSt;
class QLessonInfoEnt;

// The widget-free rules of the replay frames: which stream format and
// addresses a teacher video offers, which quality starts, whether a saved
// position is resumed, where the forum page lies and which effect resources
// may be stored.
namespace ReplayLogic {

// The qualities one stream format offers. urls[i] is the address of quality i
// ("" when not offered; a later entry of the same quality wins); qualities
// lists the indexes in the order the entries came (twice for a doubled
// definition); duration is the `duration` of the format's last entry, in s.
struct StreamChoice
{
    QString urls[4];
    QVector<int> qualities;
    double duration = 0;
    // The format the addresses came from, -1 when none offers a quality.
    int format = -1;
};

// The quality index of a stream definition (case-insensitive): LLD/LD 0,
// LSD/SD 1, HD/LHD 2, OD/NORMAL 3; -1 for any other text.
int qualityOfDefinition(const QString &definition);

// One format of a stream map (empty choice without entries under the key).
StreamChoice selectStream(int format, const QPlayUrlMap *streams);
// The formats in ascending order; the first that offers a quality is taken.
// Without one, the result is that of the last format looked at.
StreamChoice selectPlayStreams(const QPlayUrlMap &streams);

// The saved quality when offered, else the highest offered one; unchanged
// when nothing is offered.
int fallbackQuality(int saved, const QVector<int> &offered);

// The first play record of this course and lesson, or null.
const LastPlayInfoSt *findPlayRecord(const QVector<LastPlayInfoSt> &records, int courseId, int lessonId);

// The position saved for a teacher video in a record; `found` tells whether
// an entry of that type exists.
qint64 savedPosition(const LastPlayInfoSt &record, int replayType, bool *found = nullptr);

// Whether a saved position is worth resuming in a video of `durationSeconds`:
// it must lie before the video's last second.
bool resumable(qint64 positionMs, double durationSeconds);
// The exclusive limit of resumable positions: trunc(D x 1000) - 1000.
qint64 resumeLimitMs(double durationSeconds);

// The forum page: RemoteHost directly followed by Forum, then the time
// parameter zotimerv (after "&" when the address has a "?").
QString forumAddress(const QString &remoteHost, const QString &forumPath);

// Effect resources are stored as Effects/<uuid>.<ext> by the one rule all
// effect readers and writers share.
using zorv::isSafeEffectName;
using zorv::effectExtension;

// The primary-class frame serves a lesson whose teach_type is exactly "2".
bool isPrimaryClass(const QString &teachType);

// Teacher-video keys and the teaching stage of their time line.
QString teacherVideoKey(int replayType);
QString teachingStageOf(int replayType);
int replayTypeOfKey(const QString &key);

// Player statuses: a reopen after a failure goes 30000 ms back when the
// failure came within 30000 ms of the end, never before the start.
qint64 reopenPosition(qint64 positionMs, qint64 durationMs);

// The speed the context keeps as the current one: at most 2.0.
double contextSpeed(double speed);
// The speed whose option button is marked: the ordinary frame counts speeds
// below 1.0 as 1.0 and above 2.0 as 2.0; a speed the frame does not offer
// marks 1.0.
double markedSpeed(double speed, bool primary);

// Layout of a frame of `height` x `width`.
// Teacher and pupil video areas: h x 266 / 1080, at least 177.
int videoAreaHeight(int height);
// The notification strip: h x 60 / 1080 high, rounded by h x 60 / 2160.
int notificationHeight(int height);
QString notificationStyle(int height);
// The right column in normal mode: w x 240 / 1040.
int rightColumnWidth(int width);
// The video widget: narrowed beside the shown right column during the
// lecture of a teach_mode 1 lesson (0.815, primary 0.823), else the frame.
int videoWidth(int width, int teachMode, int replayType, bool rightColumnShown, bool primary);

// Where a marker's flag lies on the progress slider: half the flag picture
// plus the marker's share of the slider. -1 (not placed) while the duration
// is not known.
int markerX(int sliderWidth, qint64 durationMs, qint64 markerMs, int flagWidth);

// The hover picture of a marker, by the slider's geometry within its parent
// (sliderX, sliderWidth, sliderHeight, range), the frame's bottom edge and the
// variant: ordinary x = trunc((w - 10) f) + w0/2 + 5 + sx,
// y = B - 10 - slider height - play button height; primary
// x = trunc((w - 15) f) + w0/2 + 21 + sx, y = B - control bar height - picture
// height. A null rectangle for an empty slider range.
struct MarkerTipGeometry
{
    int sliderX = 0;
    int sliderWidth = 0;
    int sliderHeight = 0;
    int sliderMinimum = 0;
    int sliderMaximum = 0;
    int flagWidth = 0;
    int frameBottom = 0;
    int playButtonHeight = 0;
    int controlBarHeight = 0;
    QSize picture;
};
QRect markerTipRect(const MarkerTipGeometry &geometry, qint64 markerMs, bool primary);

// A primary-class popup over its button B (popup P, quality button S, play
// button K, frame height H): x1 = B.x - |B.w - P.w| / 2 + 16, width P.w,
// bottom y2 = H - K.h + (K.h - S.h) / 2; the volume and speed popups are 200
// high above it, the quality popup keeps its top.
QRect popupRect(const QRect &button, const QRect &popup, const QRect &qualityButton, const QRect &playButton,
                int frameHeight, bool keepTop);

// The viewing heartbeat: the lesson frames' shared rule. None goes out while
// the engine is paused or the last status is one of -1, 0, 1, 3, 4, 10, 11,
// 12, 15, 17, 18.
using zorv::heartbeatDue;
// The body: the lesson's ids and token as texts, batch_id (the time in s),
// video_second (the position in whole s) and the teaching_stage of the
// lesson's video of `replayType` ("" when it has none).
QJsonObject heartbeatBody(const QLessonInfoEnt &lesson, qint64 positionMs, int replayType, qint64 nowSecs);

// The note snapshot: the whole picture during the lecture of a teach_mode 1
// lesson, else its left 81 %.
int snapshotWidth(int pictureWidth, int teachMode, int replayType);
// The note's time in s for the position last told to the page, rounded.
int snapshotTime(qint64 playTimeMs);

// How much of the lecture was watched, in whole percent (single precision,
// truncated); 0 for a duration of 0 or less.
int watchedPercent(qint64 positionMs, qint64 durationMs);
// Leaving offers the review above this.
constexpr int kReviewPercent = 80;

// A key-moment tag's strip text (at most 10 characters, else 9 and "...")
// and its time, "mm:ss" with minutes that may pass 99.
QString tagText(const QString &content);
QString tagTime(int seconds);

// Pictures of tags, chat and previews come over http and https only.
bool isPictureUrl(const QString &url);
// The query of a picture request: the lesson query (with the lesson's token)
// only for the school's own hosts, and the picture's index for its reply.
QUrlQuery pictureQuery(const QString &url, const QUrlQuery &lessonQuery, int index);

} // namespace ReplayLogic
} // namespace zorv
