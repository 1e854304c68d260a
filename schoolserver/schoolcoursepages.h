#pragma once

#include "schoolserver/schoolroute.h"

#include <QString>
#include <QVector>

namespace kavolo::test {

// The school's course pages as the home window and the open-course window
// load them: the course list at conf.json's CourseList path and the open-course
// page below PubLive, PubReplay and PubRecord. Both are stand-in school pages
// (school.js): they show "课程列表" and what recvLocalJson got, record it under
// /page-bridge/received?page=<course|open> and send what /__page/next hands them.
// Also answers the public-course switch (getpubliccoursesite) with
// public_lesson_status `publicLessonStatus`.
class SchoolCoursePages
{
public:
    static const QString kCourseList;
    static const QString kPublicCourseSite;
    static const QString kCoursePage;
    static const QString kOpenPage;

    static QVector<SchoolRoute> routes(int publicLessonStatus = 1);
    // An open-course page whose body stays empty, below kEmptyOpenPath.
    static const QString kEmptyOpenPath;
    static SchoolRoute emptyOpenPage();
};

} // namespace kavolo::test
