/*
 * Reads a lesson's chat messages. The list reply's `data` array is walked, and each element
 * becomes one message record. A message's text fields come from a key table, and its two numeric
 * fields are turned into decimal text. The list also builds the URL query that fetches those
 * messages, from the head's lesson id and the list's own token.
 */
#include "entity/qchatimglist.h"

#include "core/logging.h"
#include "entity/entityfields.h"

#include <QJsonArray>

namespace zorv {

namespace {

// Each entry pairs a JSON key with the text member it fills.
const TextField<QChatImgRes> kChatTextFields[] = {
    {"_id", &QChatImgRes::_id},
    {"message_scene", &QChatImgRes::message_scene},
    {"user_id", &QChatImgRes::user_id},
    {"user_role", &QChatImgRes::user_role},
    {"user_nickname", &QChatImgRes::user_nickname},
    {"teacher_remark_name", &QChatImgRes::teacher_remark_name},
    {"user_avatar", &QChatImgRes::user_avatar},
    {"to_user_id", &QChatImgRes::to_user_id},
    {"to_user_role", &QChatImgRes::to_user_role},
    {"to_user_nickname", &QChatImgRes::to_user_nickname},
    {"to_user_avatar", &QChatImgRes::to_user_avatar},
    {"course_id", &QChatImgRes::course_id},
    {"lesson_id", &QChatImgRes::lesson_id},
    {"message", &QChatImgRes::message},
    {"message_time", &QChatImgRes::message_time},
    {"video_millisecond", &QChatImgRes::video_millisecond},
};

} // namespace

void QChatImgRes::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    // An empty object is still kept as json, but every other field stays as it was.
    if (object.isEmpty())
        return;
    ZLOG << object;
    readTextFields(*this, object, kChatTextFields);
    // The server sends these two as numbers or numeric text; callers compare text.
    message_type = QString::number(jsonValueToInt(object.value(QStringLiteral("message_type"))));
    video_live_time = QString::number(jsonValueToInt(object.value(QStringLiteral("video_live_time"))));
}

void QChatImgList::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    json = reply;
    if (reply.isEmpty())
        return;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // A reply without a `data` array changes only json; the head and the old list stay.
    if (!data.isArray())
        return;
    AnalyzeResponseHead(reply);

    // The list is replaced, not merged. An element that is not an object still adds a message,
    // with default empty fields.
    m_imgList.clear();
    const QJsonArray messages = data.toArray();
    m_imgList.reserve(messages.size());
    for (const QJsonValue &element : messages) {
        QChatImgRes message;
        message.AnalyzeJosnToEntity(jsonValueToObject(element));
        m_imgList.append(message);
    }
}

QVector<QChatImgRes> QChatImgList::getImgList() const
{
    return m_imgList;
}

QUrlQuery QChatImgList::ToUrlQuery() const
{
    QUrlQuery query;
    // lesson_id is the head's number, while the token is this class's field, which hides the
    // head's.
    query.addQueryItem(QStringLiteral("lesson_id"), QString::number(lesson_id));
    query.addQueryItem(QStringLiteral("student_lesson_token"), student_lesson_token);
    query.addQueryItem(QStringLiteral("student_course_id"), student_course_id);
    return query;
}

} // namespace zorv
