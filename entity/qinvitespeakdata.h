#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// How to join the real-time room. All four arrive as JSON strings; the
// speaking seat turns room_id and sdk_app_id into numbers itself.
struct QWebRtcData
{
    QString rtc_user_id;
    QString room_id;
    QString user_sign;
    QString sdk_app_id;
};

// The teacher's invitation to the speaking seat.
class QInviteSpeakData
{
public:
    QString teacher_user_id;
    QString teacher_type;
    QString teacher_avatar;
    QString teacher_name;
    QString invite_id;
    QString teacher_rtc_user_id;
    QWebRtcData web_rtc; // kept from an earlier invitation when a message has none

    void AnalyzeJosnToEntity(const QJsonObject &message);
};

} // namespace zorv
