/*
 * Serves the course list and the open-course pages as HTML read from Qt resources. The open-course
 * page is reached below the live, replay and record paths. It also answers the public-course
 * switch with a JSON reply carrying the given status, and offers a separate open-course route
 * whose page has an empty body.
 */
#include "schoolserver/schoolcoursepages.h"

#include <QFile>
#include <QJsonObject>

namespace kavolo::test {

// These literals repeat the CourseList and getpubliccoursesite paths of SchoolConf's table. Both
// must change together, or the client will request a path that nothing answers.
const QString SchoolCoursePages::kCourseList = QStringLiteral("/study-center/courses");
const QString SchoolCoursePages::kPublicCourseSite = QStringLiteral("/api/home/publicCourseSite");
const QString SchoolCoursePages::kCoursePage = QStringLiteral("course");
const QString SchoolCoursePages::kOpenPage = QStringLiteral("open");

const QString SchoolCoursePages::kEmptyOpenPath = QStringLiteral("/watch-video/pub/empty/");

namespace {

// The resource is opened on every request, so a missing resource answers 500 "missing page" rather
// than failing when the routes are built.
SchoolRoute page(const QString &path, bool prefix, const QString &resource)
{
    SchoolRoute route = SchoolRoute::custom(path, [resource](const SchoolRequest &) {
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            return SchoolReply::text("missing page", "text/plain; charset=utf-8", 500);
        return SchoolReply::text(file.readAll(), "text/html; charset=utf-8");
    });
    route.method = "GET";
    route.prefix = prefix;
    return route;
}

} // namespace

// The same opencourse.html serves the live, replay and record paths, matching PubLive, PubReplay
// and PubRecord in SchoolConf's table. publicLessonStatus goes into data.public_lesson_status.
QVector<SchoolRoute> SchoolCoursePages::routes(int publicLessonStatus)
{
    const QString open = QStringLiteral(":/pages/opencourse.html");
    return {
        page(kCourseList, false, QStringLiteral(":/pages/course.html")),
        page(QStringLiteral("/watch-video/pub/live/"), true, open),
        page(QStringLiteral("/watch-video/pub/live-playback/"), true, open),
        page(QStringLiteral("/watch-video/pub/video/"), true, open),
        SchoolRoute::json(kPublicCourseSite,
                          QJsonObject{{QStringLiteral("status_code"), 200},
                                      {QStringLiteral("message"), QStringLiteral("ok")},
                                      {QStringLiteral("data"),
                                       QJsonObject{{QStringLiteral("public_lesson_status"), publicLessonStatus}}}}),
    };
}

// The body is a fixed literal with no resource behind it, so this route cannot fail with the 500
// that page() can return.
SchoolRoute SchoolCoursePages::emptyOpenPage()
{
    SchoolRoute route = SchoolRoute::custom(kEmptyOpenPath, [](const SchoolRequest &) {
        return SchoolReply::text("<html><head></head><body></body></html>", "text/html; charset=utf-8");
    });
    route.method = "GET";
    route.prefix = true;
    return route;
}

} // namespace kavolo::test
