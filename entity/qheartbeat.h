#pragma once

#include "entity/qbaseentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zorv {

class QLessonInfoEnt;

// The viewing heartbeat body that every player frame posts.
class QHeartbeat : public QBaseEntity
{
public:
    QString lesson_id;
    QString student_lesson_token;
    QString student_course_id;
    int batch_id = 0;
    int video_second = 0;
    QString teaching_stage_type;

    QJsonObject ToJson() const;
};

// The finish report of a recorded lesson and its reply. The request takes
// lesson_id and student_lesson_token from the head.
class QFinishWatch : public QBaseEntity
{
public:
    QString next_lesson_id;
    // Shadows the head's field: the request sends this one.
    QString student_course_id;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    QJsonObject ToJson() const;
};

// Whether the lesson evaluation is offered. The request takes
// student_course_id from the head.
class QCommentShow : public QBaseEntity
{
public:
    // Shadow the head's fields: the request sends these.
    int lesson_id = 0;
    QString student_lesson_token;
    QString is_show;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    QJsonObject ToJson() const;
    // The request for a lesson: its id (as a number), lesson token and course.
    static QJsonObject ForLesson(const QLessonInfoEnt &lesson);
};

// A snapshot of the video: the upload parameters, the upload result and the
// result message for the page.
class QScreenshotData : public QBaseEntity
{
public:
    QString file_url;
    QString oper;
    bool succeed = false;
    qint64 time = 0;
    QString locPath;
    // The last upload result read.
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    QJsonObject ToResultJson() const;
    QJsonObject ToJson() const;
};

} // namespace zorv
