#include "replaylogic.h"

#include "servercontext.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace zorv {
namespace ReplayLogic {

int qualityOfDefinition(const QString &definition)
{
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
    if (!streams || !streams->contains(format))
        return choice;
    const QList<QPlayUrl> entries = streams->value(format);
    if (entries.isEmpty())
        return choice;
    for (const QPlayUrl &entry : entries) {
        // Every entry carries the video's length; the last one counts.
        choice.duration = entry.duration.toDouble();
        const int quality = qualityOfDefinition(entry.definition);
        if (quality < 0)
            continue;
        choice.urls[quality] = entry.play_url;
        choice.qualities.append(quality);
    }
    if (!choice.qualities.isEmpty())
        choice.format = format;
    return choice;
}

StreamChoice selectPlayStreams(const QPlayUrlMap &streams)
{
    StreamChoice choice;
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
    for (int quality = 3; quality >= 0; --quality) {
        if (offered.contains(quality))
            return quality;
    }
    return saved;
}

const LastPlayInfoSt *findPlayRecord(const QVector<LastPlayInfoSt> &records, int courseId, int lessonId)
{
    for (const LastPlayInfoSt &record : records) {
        if (record.courseId == courseId && record.lessonId == lessonId)
            return &record;
    }
    return nullptr;
}

qint64 savedPosition(const LastPlayInfoSt &record, int replayType, bool *found)
{
    for (const ReplayPositionSt &entry : record.replayPositions) {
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
    return static_cast<qint64>(std::trunc(durationSeconds * 1000.0)) - 1000;
}

bool resumable(qint64 positionMs, double durationSeconds)
{
    return positionMs < resumeLimitMs(durationSeconds);
}

QString forumAddress(const QString &remoteHost, const QString &forumPath)
{
    return ServerContext::appendTimeParam(remoteHost + forumPath, QStringLiteral("zotimerv"));
}

bool isPrimaryClass(const QString &teachType)
{
    return teachType == QLatin1String("2");
}

QString teacherVideoKey(int replayType)
{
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

} // namespace ReplayLogic
} // namespace zorv
