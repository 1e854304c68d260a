/*
 * Reads red-packet events and open replies, and builds the open request. A fetched event, as text
 * or object, resets is_empty, keeps the reply, reads the head and passes `data` to AnalyzeData;
 * room messages call AnalyzeData directly. ToOpenJson sends red_packet_id with the head's lesson
 * fields. The open reply follows the same pattern into QRecordOpenRedPacket.
 */
#include "entity/qredpacketeventdata.h"

#include "core/logging.h"
#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QRedPacketEventData> kEventFields[] = {
    {"red_packet_id", &QRedPacketEventData::red_packet_id},
    {"teacher_name", &QRedPacketEventData::teacher_name},
    {"teacher_avatar", &QRedPacketEventData::teacher_avatar},
};

const TextField<QRecordOpenRedPacket> kOpenFields[] = {
    {"packet_type", &QRecordOpenRedPacket::packet_type},
    {"num", &QRecordOpenRedPacket::num},
    {"teacher_name", &QRecordOpenRedPacket::teacher_name},
    {"teacher_avatar", &QRecordOpenRedPacket::teacher_avatar},
};

} // namespace

void QRedPacketEventData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    // is_empty starts true so that an empty reply, which returns before `data` is seen, also
    // counts as empty.
    is_empty = true;
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    ZLOG << reply;

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    is_empty = data.isEmpty();
    // Unlike the open reply below, the fields are read even when `data` is empty.
    AnalyzeData(data);
}

void QRedPacketEventData::AnalyzeJosnToEntity(const QString &text)
{
    is_empty = true;
    if (text.isEmpty())
        return;
    // The text is turned to bytes in the local 8-bit encoding before it is parsed.
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Local8Bit)));
}

void QRedPacketEventData::AnalyzeData(const QJsonObject &data)
{
    readTextFields(*this, data, kEventFields);
}

QJsonObject QRedPacketEventData::ToJson() const
{
    QJsonObject object;
    // Writes the same three keys the event reader reads.
    writeTextFields(*this, object, kEventFields);
    ZLOG << object;
    return object;
}

QJsonObject QRedPacketEventData::ToOpenJson() const
{
    QJsonObject body;
    // lesson_id is sent as decimal text, e.g. 42 becomes "42".
    body.insert(QStringLiteral("lesson_id"), QString::number(lesson_id));
    body.insert(QStringLiteral("red_packet_id"), red_packet_id);
    body.insert(QStringLiteral("student_course_id"), student_course_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    ZLOG << body;
    return body;
}

void QRecordOpenRedPacket::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    is_empty = true;
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    ZLOG << reply;

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    is_empty = data.isEmpty();
    // An empty `data` leaves the previous packet_type, num and teacher fields in place.
    if (!is_empty)
        AnalyzeJosn(data);
}

void QRecordOpenRedPacket::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    // Reset before the empty check so that empty bytes report no data.
    is_empty = true;
    if (bytes.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(bytes));
}

void QRecordOpenRedPacket::AnalyzeJosn(const QJsonObject &data)
{
    ZLOG << data;
    readTextFields(*this, data, kOpenFields);
}

} // namespace zorv
