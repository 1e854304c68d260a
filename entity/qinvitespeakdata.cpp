/*
 * Reads a teacher's invitation to speak. The teacher's texts come from the message itself, and the
 * real-time call's texts come from its nested `web_rtc` object into the web_rtc member.
 */
#include "entity/qinvitespeakdata.h"

#include "core/logging.h"
#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QInviteSpeakData> kInviteFields[] = {
    {"teacher_avatar", &QInviteSpeakData::teacher_avatar},
    {"teacher_name", &QInviteSpeakData::teacher_name},
    {"invite_id", &QInviteSpeakData::invite_id},
    {"teacher_user_id", &QInviteSpeakData::teacher_user_id},
    {"teacher_type", &QInviteSpeakData::teacher_type},
    {"teacher_rtc_user_id", &QInviteSpeakData::teacher_rtc_user_id},
};

const TextField<QWebRtcData> kRtcFields[] = {
    {"rtc_user_id", &QWebRtcData::rtc_user_id},
    {"room_id", &QWebRtcData::room_id},
    {"user_sign", &QWebRtcData::user_sign},
    {"sdk_app_id", &QWebRtcData::sdk_app_id},
};

} // namespace

void QInviteSpeakData::AnalyzeJosnToEntity(const QJsonObject &message)
{
    ZLOG << message;
    // An empty message leaves every field as it was; this record keeps no json copy or has_data
    // flag.
    if (message.isEmpty())
        return;
    readTextFields(*this, message, kInviteFields);
    const QJsonObject rtc = jsonValueToObject(message.value(QStringLiteral("web_rtc")));
    // Without a `web_rtc` object, the call fields keep their earlier values.
    if (!rtc.isEmpty())
        readTextFields(web_rtc, rtc, kRtcFields);
}

} // namespace zorv
