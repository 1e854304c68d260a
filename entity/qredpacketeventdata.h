#pragma once

#include "entity/qbaseentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zorv {

// A red-packet event. The head's lesson_id, student_lesson_token and
// student_course_id carry the fields of the request that opens the packet.
class QRedPacketEventData : public QBaseEntity
{
public:
    QString red_packet_id;
    QString teacher_name;
    QString teacher_avatar;
    QJsonObject json;
    // Set by the full readers when the fetched event had no data: in a replay
    // that means the packet was opened already.
    bool is_empty = false;

    // A whole fetched event.
    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
    // A room message's data object alone; the flag and kept object stay.
    void AnalyzeData(const QJsonObject &data);
    QJsonObject ToJson() const;
    // The body of the open request.
    QJsonObject ToOpenJson() const;
};

// The reply to opening a red packet.
class QRecordOpenRedPacket : public QBaseEntity
{
public:
    QString packet_type; // "1" points, anything else coins
    QString num;         // the amount won, decimal text
    QString teacher_name;
    QString teacher_avatar;
    QJsonObject json;
    bool is_empty = false; // the last reply had no data

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    void AnalyzeJosn(const QJsonObject &data);
};

} // namespace zorv
