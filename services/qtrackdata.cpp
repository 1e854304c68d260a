/*
 * Fills an analytics event's property set. One call adds the fields shared by events, and another
 * copies a lesson's course details under fixed property names. Both only add to properties and
 * leave eventName to the caller.
 */
#include "services/qtrackdata.h"

#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"

namespace zorv {

void QTrackData::setCommonProperties()
{
    properties.setBool(QStringLiteral("is_account_binding"), false);
    properties.setString(QStringLiteral("plat"), QStringLiteral("DT"));
    // Read from the process-wide context at call time, so this is whoever is logged in now, and
    // may be empty.
    properties.setString(QStringLiteral("zorv_user_id"), ServerContext::instance()->m_loginStorage.user.user_id);
}

void QTrackData::setCourseProperties(const QLessonInfoEnt &lesson)
{
    sensors::PropertiesNode &p = properties;
    p.setString(QStringLiteral("course_grade"), lesson.grade_names);
    p.setString(QStringLiteral("course_subject"), lesson.subject_name);
    p.setString(QStringLiteral("course_first_category"), lesson.getCourseTypeName());
    p.setString(QStringLiteral("course_second_category"), lesson.category_name);
    p.setString(QStringLiteral("course_form"), lesson.course_form);
    p.setString(QStringLiteral("course_id"), lesson.course_id);
    p.setString(QStringLiteral("course_name"), lesson.course_name);
    p.setString(QStringLiteral("teacher_id"), lesson.lesson_major_teacher_info.teacher_id);
    p.setString(QStringLiteral("teacher"), lesson.lesson_major_teacher_info.teacher_name);
    p.setString(QStringLiteral("tutor_id"), lesson.lesson_assistant_teacher_info.teacher_id);
    p.setString(QStringLiteral("tutor"), lesson.lesson_assistant_teacher_info.teacher_name);
    p.setString(QStringLiteral("course_date"), lesson.class_date_range);
    p.setString(QStringLiteral("course_time"), lesson.class_time_range);
    // course_week takes class_rate. The two teacher records supply both the id and the name for
    // teacher and tutor.
    p.setString(QStringLiteral("course_week"), lesson.class_rate);
}

} // namespace zorv
