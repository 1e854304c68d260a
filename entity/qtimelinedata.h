#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>
#include <QVector>

namespace zorv {

// One in-class event on a lesson's time line. The head's lesson_id and
// student_lesson_token, with the item's own student_course_id, make the query
// that fetches the event's data.
class QEventItem : public QBaseEntity
{
public:
    int event_type = 0;
    QString video_millisecond; // position in the video, ms, decimal text
    QString event_object_id;   // decimal text
    QString student_course_id; // the query's value, not the head's

    QUrlQuery ToUrlQuery() const;
};

// The time line of a lesson: the events in the reply's order.
class QTimeLineData : public QBaseEntity
{
public:
    // True unless the last reply had an array `data`.
    bool is_empty = true;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);

    QVector<QEventItem> getEventList() const;

private:
    QVector<QEventItem> m_events;
};

} // namespace zorv
