/*
 * Reads stream addresses: QPlayUrl takes four text fields from one object, and readPlayUrls walks
 * the four protocol arrays in a fixed order, reading each element into a QPlayUrl and appending it
 * under that protocol's number.
 */
#include "entity/qplayurl.h"

#include "entity/qbaseentity.h"

#include <QJsonArray>

namespace zorv {

void QPlayUrl::AnalyzeJosnToEntity(const QJsonObject &object)
{
    play_url = jsonValueToString(object.value(QStringLiteral("play_url")));
    definition = jsonValueToString(object.value(QStringLiteral("definition")));
    duration = jsonValueToString(object.value(QStringLiteral("duration")));
    format = jsonValueToString(object.value(QStringLiteral("format")));
}

QPlayUrlMap readPlayUrls(const QJsonObject &object)
{
    // The order of protocols and of addresses within one is kept: callers try
    // them front to back.
    static const struct {
        const char *key;
        int protocol;
    } kArrays[] = {
        {"rtmp", PlayProtocolRtmp},
        {"flv", PlayProtocolFlv},
        {"mp4", PlayProtocolMp4},
        {"m3u8", PlayProtocolM3u8},
    };

    QPlayUrlMap urls;
    for (const auto &entry : kArrays) {
        const QJsonArray array = jsonValueToArray(object.value(QLatin1String(entry.key)));
        for (const QJsonValue &element : array) {
            QPlayUrl url;
            url.AnalyzeJosnToEntity(jsonValueToObject(element));
            // operator[] creates a protocol's list on its first element, so an empty array adds no
            // key; e.g. two `flv` elements and nothing else give one key, 1, holding two entries
            // in server order.
            urls[entry.protocol].append(url);
        }
    }
    return urls;
}

} // namespace zorv
