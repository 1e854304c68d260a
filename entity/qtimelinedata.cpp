/*
 * Turns a lesson's time-line reply into an ordered list of QEventItem values and builds the query
 * that fetches one event's data. The text overload decodes with the local 8-bit encoding and hands
 * the object to the object overload. That overload resets is_empty, reads the head and replaces
 * the list only when `data` is an array.
 */
#include "entity/qtimelinedata.h"

#include "core/logging.h"

#include <QJsonArray>

namespace zorv {

QUrlQuery QEventItem::ToUrlQuery() const
{
    QUrlQuery query;
    // The lesson id and the token come from the item's QBaseEntity part; student_course_id is the
    // item's own field.
    query.addQueryItem(QStringLiteral("lesson_id"), QString::number(QBaseEntity::lesson_id));
    query.addQueryItem(QStringLiteral("student_course_id"), student_course_id);
    query.addQueryItem(QStringLiteral("event_type"), QString::number(event_type));
    query.addQueryItem(QStringLiteral("event_object_id"), event_object_id);
    query.addQueryItem(QStringLiteral("student_lesson_token"), QBaseEntity::student_lesson_token);
    return query;
}

void QTimeLineData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    // Reset first: an empty reply, or one without an array `data`, reports empty while m_events
    // keeps the earlier events.
    is_empty = true;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);

    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray())
        return;
    is_empty = false;
    m_events.clear();

    const QJsonArray elements = data.toArray();
    m_events.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        // Elements that carry nothing still take a place, so the events keep
        // the positions the server gave them.
        QEventItem item;
        const QJsonObject object = jsonValueToObject(element);
        if (!object.isEmpty()) {
            // The parser never sets student_course_id, so it stays empty until the caller fills it
            // in.
            item.event_type = jsonValueToInt(object.value(QStringLiteral("event_type")));
            item.video_millisecond = jsonValueToString(object.value(QStringLiteral("video_millisecond")));
            item.event_object_id = jsonValueToString(object.value(QStringLiteral("event_object_id")));
        }
        m_events.append(item);
    }
}

void QTimeLineData::AnalyzeJosnToEntity(const QString &text)
{
    ZLOG << text;
    if (text.isEmpty())
        return;
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Local8Bit)));
}

QVector<QEventItem> QTimeLineData::getEventList() const
{
    // Returns the list by value; the caller's copy is unaffected by a later parse.
    return m_events;
}

} // namespace zorv
