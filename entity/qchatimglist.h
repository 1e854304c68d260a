#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>
#include <QVector>

namespace zorv {

// One chat message of a lesson. Its head keeps its construction values; the
// message's own `lesson_id` and `message` are texts of this record.
class QChatImgRes : public QBaseEntity
{
public:
    QString _id;
    QString message_scene;
    QString user_id;
    QString user_role;
    QString user_nickname;
    QString teacher_remark_name;
    QString user_avatar;
    QString to_user_id;
    QString to_user_role;
    QString to_user_nickname;
    QString to_user_avatar;
    QString course_id;
    QString lesson_id;
    QString message;
    QString message_type;    // decimal text of a number; "2" is a picture
    QString message_time;
    QString video_live_time; // decimal text of a number
    QString video_millisecond;
    QJsonObject json;        // the message as read

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// The chat messages of a lesson and the query that fetches them.
class QChatImgList : public QBaseEntity
{
public:
    // Sent in the query instead of the head's field.
    QString student_lesson_token;
    QJsonObject json; // the last reply read

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    QVector<QChatImgRes> getImgList() const;
    QUrlQuery ToUrlQuery() const;

private:
    QVector<QChatImgRes> m_imgList;
};

} // namespace zorv
