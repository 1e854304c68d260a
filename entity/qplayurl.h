#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace zorv {

// One stream address of a live room or a recorded video.
class QPlayUrl
{
public:
    QString play_url;
    QString definition;
    QString duration;
    QString format;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// Protocol numbers under which stream addresses are kept.
enum PlayProtocol { PlayProtocolRtmp = 0, PlayProtocolFlv = 1, PlayProtocolMp4 = 2, PlayProtocolM3u8 = 3 };

// Stream addresses by protocol number, each list in the order the server sent it.
using QPlayUrlMap = QMap<int, QList<QPlayUrl>>;

// Reads the `rtmp`, `flv`, `mp4` and `m3u8` arrays of a `play_info`, `pull_info`
// or `play_url` object; a protocol whose array is missing or empty gets no entry.
QPlayUrlMap readPlayUrls(const QJsonObject &object);

} // namespace zorv
