/*
 * Parses a live room's state and its class websocket from JSON and writes them back. The lesson
 * record drives it: a non-empty live_data object goes to AnalyzeJosnToEntity and an absent one to
 * markEmpty, and both keep the same QLiveData. Stream addresses come in through AnalyzePlayInfo,
 * which the parse calls for `play_info` and which can also be called on its own with another
 * object. ToJson writes the texts, websocket and contest but sends play_info as null.
 */
#include "entity/qlivedata.h"

#include "entity/qbaseentity.h"

#include "core/logging.h"

#include <QJsonArray>

namespace zorv {

// json and channels reset before the empty check. An empty object therefore keeps the earlier
// ws_url and socket_token but no channels.
void QWebsocket::AnalyzeJosnToEntity(const QJsonObject &object)
{
    json = object;
    channels.clear();
    if (object.isEmpty())
        return;
    ws_url = jsonValueToString(object.value(QStringLiteral("ws_url")));
    socket_token = jsonValueToString(object.value(QStringLiteral("socket_token")));
    const QJsonArray array = jsonValueToArray(object.value(QStringLiteral("channels")));
    for (const QJsonValue &channel : array)
        channels.append(jsonValueToString(channel));
}

// The stored json is not used; channels become a JSON array of strings.
QJsonObject QWebsocket::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("ws_url"), ws_url);
    object.insert(QStringLiteral("socket_token"), socket_token);
    object.insert(QStringLiteral("channels"), QJsonArray::fromStringList(channels));
    ZLOG << object;
    return object;
}

QLiveData::QLiveData() = default;
QLiveData::~QLiveData() = default;

// An empty object only sets `empty`. Unlike markEmpty, no text is cleared.
void QLiveData::AnalyzeJosnToEntity(const QJsonObject &object)
{
    if (object.isEmpty()) {
        empty = true;
        return;
    }
    empty = false;

    // Every field below reads its key unconditionally, so absent keys overwrite earlier values
    // too.
    websocket.AnalyzeJosnToEntity(jsonValueToObject(object.value(QStringLiteral("websocket"))));
    is_shut_up = jsonValueToString(object.value(QStringLiteral("is_shut_up")));
    is_class_shut_up = jsonValueToString(object.value(QStringLiteral("is_class_shut_up")));
    is_all_shut_up = jsonValueToString(object.value(QStringLiteral("is_all_shut_up")));
    is_hand_up = jsonValueToString(object.value(QStringLiteral("is_hand_up")));
    hand_up_id = jsonValueToString(object.value(QStringLiteral("hand_up_id")));
    out_side = jsonValueToString(object.value(QStringLiteral("out_side")));
    out_side_reason = jsonValueToString(object.value(QStringLiteral("out_side_reason")));
    has_speak = jsonValueToString(object.value(QStringLiteral("has_speak")));
    speak_student_name = jsonValueToString(object.value(QStringLiteral("speak_student_name")));
    speak_student_avatar = jsonValueToString(object.value(QStringLiteral("speak_student_avatar")));
    group_online_num = jsonValueToString(object.value(QStringLiteral("group_online_num")));
    group_online_teacher_num = jsonValueToString(object.value(QStringLiteral("group_online_teacher_num")));
    teacher_type = jsonValueToInt(object.value(QStringLiteral("teacher_type")));
    flower_num = jsonValueToString(object.value(QStringLiteral("flower_num")));
    // Going through AnalyzePlayInfo means that a live_data object without play_info also replaces
    // the stream addresses.
    AnalyzePlayInfo(jsonValueToObject(object.value(QStringLiteral("play_info"))));
    team_pk.AnalyzeJosnToEntity(jsonValueToObject(object.value(QStringLiteral("team_pk"))));
    teaching_stage = jsonValueToString(object.value(QStringLiteral("teaching_stage")));
}

// All 14 text fields are listed. A new text field must be added here, or it survives a lesson
// without live data.
void QLiveData::markEmpty()
{
    empty = true;
    for (QString *text : {&is_shut_up, &is_class_shut_up, &is_all_shut_up, &is_hand_up, &hand_up_id,
                          &out_side, &out_side_reason, &has_speak, &speak_student_name,
                          &speak_student_avatar, &group_online_num, &group_online_teacher_num,
                          &flower_num, &teaching_stage})
        text->clear();
}

void QLiveData::AnalyzePlayInfo(QJsonObject object)
{
    // A new address list replaces the old one whole, also when it is empty:
    // a stale stream must never be played.
    play_urls = readPlayUrls(object);
}

// play_info goes out as null whatever play_urls holds, and the `empty` flag is not written, so
// pages get neither from here.
QJsonObject QLiveData::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("websocket"), websocket.ToJson());
    object.insert(QStringLiteral("is_shut_up"), is_shut_up);
    object.insert(QStringLiteral("is_class_shut_up"), is_class_shut_up);
    object.insert(QStringLiteral("is_all_shut_up"), is_all_shut_up);
    object.insert(QStringLiteral("is_hand_up"), is_hand_up);
    object.insert(QStringLiteral("hand_up_id"), hand_up_id);
    object.insert(QStringLiteral("out_side"), out_side);
    object.insert(QStringLiteral("out_side_reason"), out_side_reason);
    object.insert(QStringLiteral("has_speak"), has_speak);
    object.insert(QStringLiteral("speak_student_name"), speak_student_name);
    object.insert(QStringLiteral("speak_student_avatar"), speak_student_avatar);
    object.insert(QStringLiteral("group_online_num"), group_online_num);
    object.insert(QStringLiteral("group_online_teacher_num"), group_online_teacher_num);
    object.insert(QStringLiteral("flower_num"), flower_num);
    object.insert(QStringLiteral("teacher_type"), teacher_type);
    object.insert(QStringLiteral("team_pk"), team_pk.ToJson());
    object.insert(QStringLiteral("play_info"), QJsonValue::Null);
    object.insert(QStringLiteral("teaching_stage"), teaching_stage);
    ZLOG << object;
    return object;
}

} // namespace zorv
