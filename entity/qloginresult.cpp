/*
 * Parses login-related replies and page messages into entities and builds the message sent back to
 * login pages. QLoginResult turns a login reply into a page message, and QLoginStorage reads that
 * message's two storage keys back. The other types each read one small reply or message. The
 * byte-based readers parse the JSON themselves and stop on empty bytes or an empty parse result.
 */
#include "entity/qloginresult.h"

#include "core/logging.h"

namespace zorv {

// An empty reply clears json but keeps the previous head and data.
void QLoginResult::FillFromReply(const QJsonObject &reply)
{
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    data = jsonValueToObject(reply.value(QStringLiteral("data")));
}

// Without user data the result is an empty object rather than a message with a blank token.
QJsonObject QLoginResult::ToLoginJson() const
{
    QJsonObject message;
    if (data.isEmpty())
        return message;
    message.insert(QStringLiteral("oper"), QStringLiteral("login"));
    message.insert(QStringLiteral("zorv_edu_user_storage_token"),
                   jsonValueToString(data.value(QStringLiteral("user_access_token"))));
    // Pages get the user as the server sent it, keys the client does not read included.
    message.insert(QStringLiteral("zorv_edu_user_storage_user"), data);
    ZLOG << "obj:" << message;
    return message;
}

// An empty message replaces json and keeps the previous token and user.
void QLoginStorage::AnalyzeJosnToEntity(const QJsonObject &message)
{
    json = message;
    if (message.isEmpty())
        return;
    storage_token = jsonValueToString(message.value(QStringLiteral("zorv_edu_user_storage_token")));
    user.AnalyzeJosnToEntity(jsonValueToObject(message.value(QStringLiteral("zorv_edu_user_storage_user"))));
}

QJsonObject QLoginStorage::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("zorv_edu_user_storage_token"), storage_token);
    object.insert(QStringLiteral("zorv_edu_user_storage_user"), user.ToJson());
    return object;
}

// This type keeps no json copy; an empty object changes nothing.
void QOperMessage::AnalyzeJosnToEntity(const QJsonObject &object)
{
    ZLOG << object;
    if (object.isEmpty())
        return;
    oper = jsonValueToString(object.value(QStringLiteral("oper")));
    lesson_id = jsonValueToString(object.value(QStringLiteral("lesson_id")));
    student_course_id = jsonValueToString(object.value(QStringLiteral("student_course_id")));
    teach_type = jsonValueToString(object.value(QStringLiteral("teach_type")));
}

QJsonObject QOperMessage::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("oper"), oper);
    object.insert(QStringLiteral("lesson_id"), lesson_id);
    object.insert(QStringLiteral("student_course_id"), student_course_id);
    object.insert(QStringLiteral("teach_type"), teach_type);
    return object;
}

void QLessonOperMessage::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    if (object.isEmpty())
        return;
    oper = jsonValueToString(object.value(QStringLiteral("oper")));
    lesson_id = jsonValueToString(object.value(QStringLiteral("lesson_id")));
    student_course_id = jsonValueToString(object.value(QStringLiteral("student_course_id")));
}

// is_confirm is read from data.is_confirm whatever status the head carries.
void QPwdConfirm::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QJsonObject reply = jsonObjectFromBytes(bytes);
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    is_confirm = jsonValueToString(jsonValueToObject(reply.value(QStringLiteral("data"))).value(QStringLiteral("is_confirm")));
}

// json is set only for non-empty bytes. Empty bytes keep the last reply, while bytes that parse to
// an empty object clear it.
void QAppUrl::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QJsonObject reply = jsonObjectFromBytes(bytes);
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    value = jsonValueToString(jsonValueToObject(reply.value(QStringLiteral("data"))).value(QStringLiteral("value")));
}

} // namespace zorv
