#pragma once

#include "effectname.h"
#include "qplayurl.h"

#include <QString>
#include <QVector>

namespace zorv {

struct LastPlayInfoSt;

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

} // namespace ReplayLogic
} // namespace zorv
