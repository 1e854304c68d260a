#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace kavolo::test {

// Routes of a replay: the lesson's time line (conf.json key TimeLineData) and
// the data of one recorded event (RecEventData).
//
//   server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(1, "5000", "77")}));
//   server.setRoute(SchoolReplayRoutes::eventData({{2, SchoolReplayRoutes::closeConnection()}}, 50));
class SchoolReplayRoutes
{
public:
    static QString timeLinePath();
    static QString eventDataPath();

    // One time-line item; the server sends the times and ids as texts.
    static QJsonObject item(int eventType, const QString &videoMillisecond, const QString &eventObjectId);
    // {"status_code":200,"message":"ok","data":[items]}
    static QJsonObject timeLineBody(const QJsonArray &items);
    // The time line answered after delayMs.
    static SchoolRoute timeLine(const QJsonArray &items, int delayMs = 0);

    // The event data, answered by the request's event_type: a type found in
    // byType gets that reply, any other the default body, which names the
    // event back ({"status_code":200,"message":"ok","data":{"event_type":N,
    // "event_object_id":"id"}}). Every reply waits at least delayMs.
    static SchoolRoute eventData(const QMap<int, SchoolReply> &byType = {}, int delayMs = 0);
    static QJsonObject eventBody(int eventType, const QString &eventObjectId);
    // A reply that drops the connection instead of answering.
    static SchoolReply closeConnection();

    // Event records as the server keeps them, wrapped as eventData replies:
    // a red packet from 王老师; a single-choice answer sheet with options A, B
    // and C (A right, 30 s to answer); an effect shown to one pupil.
    static QJsonObject redPacketBody(const QString &redPacketId);
    static QJsonObject answerSheetBody(const QString &answerSheetId);
    static QJsonObject effectBody(const QString &uuid, const QString &gifUrl, const QString &audioUrl,
                                  const QString &studentUserId);

    // What the pupil's own actions get: an opened red packet (RecOpenRedPacket,
    // `points` points) and a first answer to a sheet (ReplayAnswerSheet,
    // `points` points).
    static SchoolRoute openRedPacket(int points);
    static SchoolRoute answerSheet(int points);
};

} // namespace kavolo::test
