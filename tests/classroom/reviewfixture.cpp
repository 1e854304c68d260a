/*
 * Fills the shared server context with a fixed lesson for the review tests, and reads a star
 * button's lit state from the colour of its icon. setUpLesson first calls classroom::setUpContext
 * and only then writes the lesson fields into the singleton's lesson info. Each call therefore
 * replaces the previous lesson.
 */
#include "reviewfixture.h"

#include <QImage>
#include <QJsonArray>
#include <QPushButton>

#include "classroomfixture.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "schoolserver/schoolserver.h"

namespace kavolo::test::review {

void setUpLesson(const SchoolServer &server, const QString &avatarHost, int playType, const QString &hasAssistant,
                 int teacherVideos)
{
    // This must run before the writes below, because they go into the lesson object that
    // setUpContext leaves in ServerContext.
    classroom::setUpContext(server, playType);
    zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    lesson->lesson_id = QStringLiteral("123");
    lesson->student_course_id = QStringLiteral("5");
    lesson->student_lesson_token = QStringLiteral("SLT");
    lesson->has_assistant_teacher = hasAssistant;
    lesson->lesson_major_teacher_info.teacher_name = QStringLiteral("王老师");
    lesson->lesson_major_teacher_info.teacher_avatar = avatarHost + QLatin1String(kMajorAvatarPath);
    lesson->lesson_assistant_teacher_info.teacher_name = QStringLiteral("李老师");
    lesson->lesson_assistant_teacher_info.teacher_avatar = avatarHost + QLatin1String(kAssistantAvatarPath);
    // With teacherVideos 2 this gives play_info [{video_id "1"}, {video_id "2"}]; zero or a
    // negative count passes an object with no play_info.
    QJsonArray videos;
    for (int i = 0; i < teacherVideos; ++i)
        videos.append(QJsonObject{{"video_id", QString::number(i + 1)}});
    lesson->video_data.AnalyzeJosnToEntity(teacherVideos > 0 ? QJsonObject{{"play_info", videos}} : QJsonObject{});
}

QColor starColour(const QPushButton *star)
{
    // The icon is rendered at 32x32, and the colour is sampled at its centre. A button with no
    // icon yields a null image, hence an invalid colour, which isLitStar counts as unlit.
    const QImage image = star->icon().pixmap(QSize(32, 32)).toImage();
    if (image.isNull())
        return {};
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool isLitStar(const QPushButton *star)
{
    // Yellow such as (255,200,0) passes both tests; a light grey like (220,220,220) fails on blue.
    const QColor colour = starColour(star);
    // Lit stars are yellow, unlit ones a light grey.
    return colour.isValid() && colour.red() > 200 && colour.blue() < 100;
}

} // namespace kavolo::test::review
