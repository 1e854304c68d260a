/*
 * Builds the JSON bodies and routes of a replay: its time line, lookups of recorded events, and
 * the replies to the pupil's own red-packet and answer-sheet actions. Every success body goes
 * through okBody, which puts the payload under data beside status_code 200 and message "ok". Paths
 * come from SchoolConf::path by their conf.json key. eventData is the only route here that picks
 * its reply per request: its handler reads event_type and event_object_id from the query string.
 */
#include "schoolserver/schoolreplayroutes.h"

#include "schoolserver/schoolconf.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace kavolo::test {

namespace {

// data may be an array or an object, so the time line's list and a single event record share the
// same envelope.
QJsonObject okBody(const QJsonValue &data)
{
    return QJsonObject{{QStringLiteral("status_code"), 200},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

} // namespace

QString SchoolReplayRoutes::timeLinePath()
{
    return SchoolConf::path(QStringLiteral("TimeLineData"));
}

QString SchoolReplayRoutes::eventDataPath()
{
    return SchoolConf::path(QStringLiteral("RecEventData"));
}

QJsonObject SchoolReplayRoutes::item(int eventType, const QString &videoMillisecond, const QString &eventObjectId)
{
    // event_type stays a JSON number, while the time and the id are sent as texts.
    return QJsonObject{{QStringLiteral("event_type"), eventType},
                       {QStringLiteral("video_millisecond"), videoMillisecond},
                       {QStringLiteral("event_object_id"), eventObjectId}};
}

QJsonObject SchoolReplayRoutes::timeLineBody(const QJsonArray &items)
{
    return okBody(items);
}

SchoolRoute SchoolReplayRoutes::timeLine(const QJsonArray &items, int delayMs)
{
    SchoolRoute route = SchoolRoute::json(timeLinePath(), timeLineBody(items));
    // The delay is set on the fixed reply after SchoolRoute::json has built it, so everything else
    // json() filled in is kept.
    route.reply.delayMs = delayMs;
    return route;
}

QJsonObject SchoolReplayRoutes::eventBody(int eventType, const QString &eventObjectId)
{
    return okBody(QJsonObject{{QStringLiteral("event_type"), eventType},
                              {QStringLiteral("event_object_id"), eventObjectId}});
}

SchoolRoute SchoolReplayRoutes::eventData(const QMap<int, SchoolReply> &byType, int delayMs)
{
    // byType and delayMs are captured by value, so the route stays usable after the caller's map
    // is gone.
    return SchoolRoute::custom(eventDataPath(), [byType, delayMs](const SchoolRequest &request) {
        const QUrlQuery query = request.urlQuery();
        // A missing or non-numeric event_type reads as 0, so a reply registered under type 0
        // answers such requests.
        const int type = query.queryItemValue(QStringLiteral("event_type")).toInt();
        // For example, ?event_type=3&event_object_id=77 with an empty byType gets data
        // {"event_type":3,"event_object_id":"77"}.
        SchoolReply reply = byType.contains(type)
                                ? byType.value(type)
                                : SchoolReply::json(eventBody(type, query.queryItemValue(QStringLiteral("event_object_id"))));
        // The longer of the two delays is kept: a route delay of 50 with a reply delay of 200
        // waits 200, and with a reply delay of 0 it waits 50.
        reply.delayMs = qMax(reply.delayMs, delayMs);
        return reply;
    });
}

QJsonObject SchoolReplayRoutes::redPacketBody(const QString &redPacketId)
{
    // No avatar address: the dialog shows the logo instead of fetching one.
    return okBody(QJsonObject{{QStringLiteral("red_packet_id"), redPacketId},
                              {QStringLiteral("teacher_name"), QStringLiteral("王老师")},
                              {QStringLiteral("teacher_avatar"), QString()}});
}

QJsonObject SchoolReplayRoutes::answerSheetBody(const QString &answerSheetId)
{
    QJsonArray options;
    // is_answer is "1" only for A, and the value of each option doubles as its name.
    for (const QString &value : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        options.append(QJsonObject{{QStringLiteral("value"), value},
                                   {QStringLiteral("name"), value},
                                   {QStringLiteral("is_answer"), value == QLatin1String("A") ? QStringLiteral("1")
                                                                                             : QStringLiteral("0")}});
    }
    return okBody(QJsonObject{{QStringLiteral("id"), answerSheetId},
                              {QStringLiteral("answer_sheet_id"), answerSheetId},
                              {QStringLiteral("question_type"), QStringLiteral("1")},
                              {QStringLiteral("answer_time"), QStringLiteral("30")},
                              {QStringLiteral("is_answered"), QStringLiteral("0")},
                              {QStringLiteral("options"), options}});
}

QJsonObject SchoolReplayRoutes::effectBody(const QString &uuid, const QString &gifUrl, const QString &audioUrl,
                                           const QString &studentUserId)
{
    // type is fixed at 2 and the pupil's name is fixed; only the uuid, the two URLs and the user
    // id vary.
    return okBody(QJsonObject{{QStringLiteral("uuid"), uuid},
                              {QStringLiteral("gif_url"), gifUrl},
                              {QStringLiteral("audio_url"), audioUrl},
                              {QStringLiteral("type"), 2},
                              {QStringLiteral("student_user_id"), studentUserId},
                              {QStringLiteral("student_name"), QStringLiteral("小明")}});
}

SchoolRoute SchoolReplayRoutes::openRedPacket(int points)
{
    // The points go out as text; for example, openRedPacket(5) answers num "5" with packet_type
    // "1".
    return SchoolRoute::json(SchoolConf::path(QStringLiteral("RecOpenRedPacket")),
                             okBody(QJsonObject{{QStringLiteral("packet_type"), QStringLiteral("1")},
                                                {QStringLiteral("num"), QString::number(points)}}));
}

SchoolRoute SchoolReplayRoutes::answerSheet(int points)
{
    // The reply always reports a first, right answer, with integral_num set to points as text.
    return SchoolRoute::json(SchoolConf::path(QStringLiteral("ReplayAnswerSheet")),
                             okBody(QJsonObject{{QStringLiteral("is_answered"), QStringLiteral("0")},
                                                {QStringLiteral("is_right"), QStringLiteral("1")},
                                                {QStringLiteral("integral_num"), QString::number(points)}}));
}

SchoolReply SchoolReplayRoutes::closeConnection()
{
    // Only failure is set; status, body and headers keep their defaults.
    SchoolReply reply;
    reply.failure = SchoolReply::Failure::Close;
    return reply;
}

} // namespace kavolo::test
