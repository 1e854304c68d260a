#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QPushButton;

namespace kavolo::test {

class SchoolServer;

// The lesson that the review tests evaluate.
namespace review {

constexpr char kMajorAvatarPath[] = "/avatar/major.png";
constexpr char kAssistantAvatarPath[] = "/avatar/assistant.png";
constexpr char kCommentPath[] = "/api/video/addLessonComment";

// The context on `server` (classroom::setUpContext) with lesson 123, student
// course "5", lesson token "SLT", play type `playType`, `hasAssistant`, the
// two named teachers with avatars at `avatarHost` + the paths above, and
// `teacherVideos` teacher videos.
void setUpLesson(const SchoolServer &server, const QString &avatarHost, int playType = 1,
                 const QString &hasAssistant = QStringLiteral("1"), int teacherVideos = 0);
// The colour at the middle of a star button's icon.
QColor starColour(const QPushButton *star);
bool isLitStar(const QPushButton *star);

} // namespace review
} // namespace kavolo::test
