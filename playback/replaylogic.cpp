/*
 * Implements the replay frames' widget-free rules as free functions that work only on their
 * arguments. Stream selection maps a format's entries to per-quality addresses through
 * qualityOfDefinition, and fallbackQuality then picks the starting quality from the offered list.
 * Play records, saved positions and resumeLimitMs decide whether playback resumes. The remaining
 * functions turn plain sizes, times and lesson data into layout numbers, marker and popup
 * rectangles, heartbeat bodies, tag texts and picture queries.
 */
#include "playback/replaylogic.h"

#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "entity/qheartbeat.h"
#include "entity/qlessoninfoent.h"
#include "entity/qvideodata.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <algorithm>
#include <iterator>

namespace zorv {
namespace ReplayLogic {

int qualityOfDefinition(const QString &definition)
{
    // Upper-casing makes the match case-insensitive, so "hd" and "Hd" both give 2.
    const QString upper = definition.toUpper();
    if (upper == QLatin1String("LLD") || upper == QLatin1String("LD"))
        return 0;
    if (upper == QLatin1String("LSD") || upper == QLatin1String("SD"))
        return 1;
    if (upper == QLatin1String("HD") || upper == QLatin1String("LHD"))
        return 2;
    if (upper == QLatin1String("OD") || upper == QLatin1String("NORMAL"))
        return 3;
    return -1;
}

StreamChoice selectStream(int format, const QPlayUrlMap *streams)
{
    StreamChoice choice;
    // A null map or a missing key returns the default choice: empty urls, no qualities and format
    // -1.
    if (!streams || !streams->contains(format))
        return choice;
    const QList<QPlayUrl> entries = streams->value(format);
    if (entries.isEmpty())
        return choice;
    for (const QPlayUrl &entry : entries) {
        // Every entry carries the video's length; the last one counts.
        choice.duration = entry.duration.toDouble();
        const int quality = qualityOfDefinition(entry.definition);
        // An unknown definition is skipped, but it has already set duration above.
        if (quality < 0)
            continue;
        // A repeated definition overwrites the earlier address, yet its index is appended to
        // qualities again.
        choice.urls[quality] = entry.play_url;
        choice.qualities.append(quality);
    }
    // format stays -1 unless at least one entry had a known definition.
    if (!choice.qualities.isEmpty())
        choice.format = format;
    return choice;
}

StreamChoice selectPlayStreams(const QPlayUrlMap &streams)
{
    StreamChoice choice;
    // choice is overwritten on each pass, so if no format offers a quality, the result is the last
    // format tried (format -1, possibly a nonzero duration).
    for (auto it = streams.constBegin(); it != streams.constEnd(); ++it) {
        choice = selectStream(it.key(), &streams);
        if (!choice.qualities.isEmpty())
            break;
    }
    return choice;
}

int fallbackQuality(int saved, const QVector<int> &offered)
{
    if (offered.isEmpty() || offered.contains(saved))
        return saved;
    // Walking down from 3 makes the highest offered quality win, e.g. saved 3 with offered {0, 2}
    // gives 2.
    for (int quality = 3; quality >= 0; --quality) {
        if (offered.contains(quality))
            return quality;
    }
    // Reached only when offered holds no index from 0 to 3, e.g. {5}.
    return saved;
}

const LastPlayInfoSt *findPlayRecord(const QVector<LastPlayInfoSt> &records, int courseId, int lessonId)
{
    // The returned pointer points into records, so it stays usable only while that vector is left
    // unchanged.
    for (const LastPlayInfoSt &record : records) {
        if (record.courseId == courseId && record.lessonId == lessonId)
            return &record;
    }
    return nullptr;
}

qint64 savedPosition(const LastPlayInfoSt &record, int replayType, bool *found)
{
    for (const ReplayPositionSt &entry : record.replayPositions) {
        // The first entry of the requested type wins; later duplicates are ignored.
        if (entry.kind == replayType) {
            if (found)
                *found = true;
            return entry.position;
        }
    }
    if (found)
        *found = false;
    return 0;
}

qint64 resumeLimitMs(double durationSeconds)
{
    // Example: 120.5 s gives 120500 - 1000 = 119500 ms. A duration of 0 gives -1000, so no
    // position is resumable.
    return static_cast<qint64>(std::trunc(durationSeconds * 1000.0)) - 1000;
}

bool resumable(qint64 positionMs, double durationSeconds)
{
    return positionMs < resumeLimitMs(durationSeconds);
}

QString forumAddress(const QString &remoteHost, const QString &forumPath)
{
    // Host and path are joined with no separator, so any slash must already be in one of them.
    return ServerContext::appendTimeParam(remoteHost + forumPath, QStringLiteral("zotimerv"));
}

bool isPrimaryClass(const QString &teachType)
{
    return teachType == QLatin1String("2");
}

QString teacherVideoKey(int replayType)
{
    // Any type other than 1 or 2 maps to major_first, which replayTypeOfKey turns back into 0.
    switch (replayType) {
    case 1:
        return QStringLiteral("assistant_first");
    case 2:
        return QStringLiteral("assistant_second");
    default:
        return QStringLiteral("major_first");
    }
}

QString teachingStageOf(int replayType)
{
    return replayType == 2 ? QStringLiteral("2") : QStringLiteral("1");
}

int replayTypeOfKey(const QString &key)
{
    if (key == QLatin1String("major_first"))
        return 0;
    if (key == QLatin1String("assistant_first"))
        return 1;
    if (key == QLatin1String("assistant_second"))
        return 2;
    return -1;
}

qint64 reopenPosition(qint64 positionMs, qint64 durationMs)
{
    constexpr qint64 kNearEndMs = 30000;
    qint64 position = positionMs;
    // Example: 590000 ms of 600000 leaves 10000 ≤ 30000, so the reopen starts at 560000. A
    // position past the end also counts, since the difference is then negative.
    if (durationMs - positionMs <= kNearEndMs)
        position -= kNearEndMs;
    // Clamping keeps an early failure at the start, e.g. 10000 of 20000 gives 0 instead of -20000.
    return qMax<qint64>(0, position);
}

double contextSpeed(double speed)
{
    // Only an upper bound applies; slower speeds pass through unchanged.
    return speed > 2.0 ? 2.0 : speed;
}

double markedSpeed(double speed, bool primary)
{
    static const double kOrdinary[] = {1.0, 1.5, 2.0};
    static const double kPrimary[] = {0.8, 1.0, 1.2, 1.5, 2.0};
    // Only the ordinary frame clamps, so a primary speed of 0.5 matches no entry and marks 1.0.
    if (!primary)
        speed = qBound(1.0, speed, 2.0);
    const double *begin = primary ? kPrimary : kOrdinary;
    const double *end = primary ? std::end(kPrimary) : std::end(kOrdinary);
    for (const double *offered = begin; offered != end; ++offered) {
        if (qFuzzyCompare(*offered, speed))
            return *offered;
    }
    return 1.0;
}

int videoAreaHeight(int height)
{
    // Integer division truncates: 720 gives 177, while 700 gives 172, which is raised to 177.
    const int area = height * 266 / 1080;
    return area <= 176 ? 177 : area;
}

int notificationHeight(int height)
{
    return height * 60 / 1080;
}

QString notificationStyle(int height)
{
    // The radius is half the strip height, e.g. 30 px for a height of 1080.
    return QStringLiteral("max-width:348px;max-height:60px;background:rgba(254,177,15,1);opacity:1;border-radius:") +
           QString::number(height * 60 / 2160) + QStringLiteral("px;");
}

int rightColumnWidth(int width)
{
    return width * 240 / 1040;
}

int videoWidth(int width, int teachMode, int replayType, bool rightColumnShown, bool primary)
{
    double factor = 1.0;
    if (teachMode == 1 && replayType == 0 && rightColumnShown)
        factor = primary ? 0.823 : 0.815;
    return static_cast<int>(width * factor);
}

int markerX(int sliderWidth, qint64 durationMs, qint64 markerMs, int flagWidth)
{
    // Guards the division below; -1 tells callers not to place the flag.
    if (durationMs <= 0)
        return -1;
    // Example: slider 500, duration 100000, marker 25000, flag 10 gives 5 + 125 = 130.
    return flagWidth / 2 + static_cast<int>(std::trunc(double(sliderWidth) / double(durationMs) * double(markerMs)));
}

QRect markerTipRect(const MarkerTipGeometry &g, qint64 markerMs, bool primary)
{
    // An empty or inverted range would divide by zero or less.
    if (g.sliderMaximum <= g.sliderMinimum)
        return QRect();
    // f is the marker's share of the slider range; a marker outside the range gives f below 0 or
    // above 1.
    const double f = double(markerMs - g.sliderMinimum) / double(g.sliderMaximum - g.sliderMinimum);
    int x = 0;
    int y = 0;
    if (primary) {
        x = static_cast<int>(std::trunc((g.sliderWidth - 15) * f)) + g.flagWidth / 2 + 21 + g.sliderX;
        y = g.frameBottom - g.controlBarHeight - g.picture.height();
    } else {
        x = static_cast<int>(std::trunc((g.sliderWidth - 10) * f)) + g.flagWidth / 2 + 5 + g.sliderX;
        y = g.frameBottom - 10 - g.sliderHeight - g.playButtonHeight;
    }
    return QRect(QPoint(x, y), QPoint(x + g.picture.width(), y + g.picture.height()));
}

QRect popupRect(const QRect &button, const QRect &popup, const QRect &qualityButton, const QRect &playButton,
                int frameHeight, bool keepTop)
{
    // The absolute value shifts left by half the width difference whichever is wider, e.g. button
    // x 100, width 40 and popup width 60 give 100 - 10 + 16 = 106.
    const int x1 = button.x() - qAbs(button.width() - popup.width()) / 2 + 16;
    const int x2 = x1 + popup.width();
    const int y2 = frameHeight - playButton.height() + (playButton.height() - qualityButton.height()) / 2;
    const int y1 = keepTop ? popup.y() : y2 - 200;
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

QJsonObject heartbeatBody(const QLessonInfoEnt &lesson, qint64 positionMs, int replayType, qint64 nowSecs)
{
    QHeartbeat body;
    body.lesson_id = lesson.lesson_id;
    body.student_lesson_token = lesson.student_lesson_token;
    body.student_course_id = lesson.student_course_id;
    body.batch_id = static_cast<int>(nowSecs);
    // Whole seconds are truncated, e.g. 1999 ms gives 1.
    body.video_second = static_cast<int>(positionMs / 1000);
    const QVideoData videos = lesson.getVideoData();
    for (const auto &video : videos.videos) {
        // The first video whose key maps to replayType supplies the stage; unknown keys map to -1
        // and match no non-negative type.
        if (replayTypeOfKey(video->teaching_stage) == replayType) {
            body.teaching_stage_type = video->teaching_stage;
            break;
        }
    }
    return body.ToJson();
}

int snapshotWidth(int pictureWidth, int teachMode, int replayType)
{
    if (teachMode == 1 && replayType == 0)
        return pictureWidth;
    // Truncates, e.g. a 1000 px picture gives 810.
    return static_cast<int>(pictureWidth * 0.81);
}

int snapshotTime(qint64 playTimeMs)
{
    // Adding 500 rounds half up for non-negative times: 1499 gives 1 and 1500 gives 2.
    return static_cast<int>((playTimeMs + 500) / 1000);
}

int watchedPercent(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return 0;
    // Example: 45000 of 60000 gives 75. A position past the end yields more than 100.
    return static_cast<int>(float(positionMs) / float(durationMs) * 100.0f);
}

QString tagText(const QString &content)
{
    // size() counts UTF-16 code units, not visible characters.
    if (content.size() <= 10)
        return content;
    return content.left(9) + QStringLiteral("...");
}

QString tagTime(int seconds)
{
    // Only values below 10 get a leading zero, so 6000 s becomes "100:00".
    auto two = [](int value) { return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value); };
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}

bool isPictureUrl(const QString &url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrlQuery pictureQuery(const QString &url, const QUrlQuery &lessonQuery, int index)
{
    // The lesson query goes only to school hosts; every request gets the index, so its reply can
    // be matched.
    QUrlQuery query = isSchoolUrl(QUrl(url)) ? lessonQuery : QUrlQuery();
    query.addQueryItem(QStringLiteral("index"), QString::number(index));
    return query;
}

} // namespace ReplayLogic
} // namespace zorv
