#pragma once

#include "entity/qbaseentity.h"
#include "entity/qteacherinfo.h"
#include "entity/qvideodata.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrlQuery>

namespace zorv {

class QLiveData;

// The pupil's points and coins in a lesson.
class QLessonAsset
{
public:
    QString integral_num;
    QString coin_num;
    QJsonObject json;

    QJsonObject ToJson() const;
};

// The pupil's team in team contests.
class QPkTeam : public QBaseEntity
{
public:
    QString team_id;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// The lesson the pupil attends. One instance lives in the process-wide
// context; the home window fills the request fields, the lesson-info reply is
// read into it and the lesson windows read it from there. Owned and used on
// the GUI thread; other threads get copies of what they need.
class QLessonInfoEnt : public QObject, public QBaseEntity
{
    Q_OBJECT

public:
    QLessonInfoEnt();
    ~QLessonInfoEnt() override;

    QString course_id;
    // Shadows the head's number: the lesson is named by text here.
    QString lesson_id;
    QString course_name;
    int course_type = 0;
    // The play type: 1 live, 2 recorded, 3 replay, 4 public course.
    int course_mode = 0;
    int teach_mode = 0;
    QString lesson_name;
    QString lesson_num;
    QString lesson_name_custom_show;
    QTeacherInfo lesson_major_teacher_info;
    QTeacherInfo lesson_assistant_teacher_info;
    QString lesson_introduction;
    QString video_duration;
    QVideoData video_data;
    QString last_watch_second;
    int lesson_video_status = 0;
    QString error_message;
    // The token that the queries send; the head keeps a copy.
    QString student_lesson_token;
    QString next_lesson_id;
    QString course_class_group_id;
    QLessonAsset lesson_asset;
    // Owned; the same object for the record's whole life.
    QLiveData *live_data = nullptr;
    QJsonObject json;
    QString student_course_id;
    QString log_address;
    QString log_token;
    QString category_name;
    QString class_date_range;
    QString class_rate;
    QString class_time_range;
    QString course_form;
    QString grade_names;
    QString total_lesson_num;
    QString has_assistant_teacher;
    // The class kind; "2" is a primary class.
    QString teach_type;
    QString subject_name;
    QPkTeam pk_team;
    // Whether the last reply with status 200 carried a `data` object.
    bool has_data = false;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    // The lesson object handed to web pages.
    QJsonObject ToJson() const;
    QUrlQuery ToLessonInfoQuery() const;
    QUrlQuery ToLessonQuery() const;
    QString getCourseTypeName() const;
    // A copy that shares the video entries with this record.
    QVideoData getVideoData() const;
};

} // namespace zorv
