/*
 * Builds the routes a test server needs for lesson replay: the timeline list and an event-data
 * endpoint that answers per event type. Both reply inside the same status_code, message and data
 * envelope and can be delayed. closeConnection gives a reply that drops the connection instead.
 * Route paths come from SchoolConf's key list, looked up by key name.
 */
#include "schoolreplayroutes.h"

#include "schoolconf.h"

#include <QUrlQuery>

namespace kavolo::test {

namespace {

// Searches the keys in order and takes the first match; an unknown name gives an empty path.
QString apiPath(const QString &name)
{
    for (const SchoolConf::Key &key : SchoolConf::keys()) {
        if (key.name == name)
            return key.value;
    }
    return {};
}

// status_code is the number 200 and message is "ok"; only data changes between replies.
QJsonObject okBody(const QJsonValue &data)
{
    return QJsonObject{{QStringLiteral("status_code"), 200},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

} // namespace

QString SchoolReplayRoutes::timeLinePath()
{
    return apiPath(QStringLiteral("TimeLineData"));
}

QString SchoolReplayRoutes::eventDataPath()
{
    return apiPath(QStringLiteral("RecEventData"));
}

QJsonObject SchoolReplayRoutes::item(int eventType, const QString &videoMillisecond, const QString &eventObjectId)
{
    return QJsonObject{{QStringLiteral("event_type"), eventType},
                       {QStringLiteral("video_millisecond"), videoMillisecond},
                       {QStringLiteral("event_object_id"), eventObjectId}};
}

QJsonObject SchoolReplayRoutes::timeLineBody(const QJsonArray &items)
{
    return okBody(items);
}

// The delay goes on the reply, so the route answers late but with the same body.
SchoolRoute SchoolReplayRoutes::timeLine(const QJsonArray &items, int delayMs)
{
    SchoolRoute route = SchoolRoute::json(timeLinePath(), timeLineBody(items));
    route.reply.delayMs = delayMs;
    return route;
}

QJsonObject SchoolReplayRoutes::eventBody(int eventType, const QString &eventObjectId)
{
    return okBody(QJsonObject{{QStringLiteral("event_type"), eventType},
                              {QStringLiteral("event_object_id"), eventObjectId}});
}

// Picks the reply by the event_type query value; a missing or non-numeric value reads as 0. Types
// in byType get their stored reply, and any other type gets a body that echoes the type and
// event_object_id. The route delay is a floor: with a stored delay of 500 and delayMs 200 the wait
// is 500, and with 0 stored it is 200.
SchoolRoute SchoolReplayRoutes::eventData(const QMap<int, SchoolReply> &byType, int delayMs)
{
    return SchoolRoute::custom(eventDataPath(), [byType, delayMs](const SchoolRequest &request) {
        const QUrlQuery query = request.urlQuery();
        const int type = query.queryItemValue(QStringLiteral("event_type")).toInt();
        SchoolReply reply = byType.contains(type)
                                ? byType.value(type)
                                : SchoolReply::json(eventBody(type, query.queryItemValue(QStringLiteral("event_object_id"))));
        reply.delayMs = qMax(reply.delayMs, delayMs);
        return reply;
    });
}

// Only failure is set; the other fields keep their defaults.
SchoolReply SchoolReplayRoutes::closeConnection()
{
    SchoolReply reply;
    reply.failure = SchoolReply::Failure::Close;
    return reply;
}

} // namespace kavolo::test
