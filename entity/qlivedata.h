#pragma once

#include "entity/qpkinfomation.h"
#include "entity/qplayurl.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zorv {

// The class websocket of a live room.
class QWebsocket
{
public:
    QString ws_url;
    QString socket_token;
    QStringList channels;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// The state of a live lesson's room, held by the lesson record.
class QLiveData
{
public:
    QLiveData();
    ~QLiveData();

    QWebsocket websocket;
    QString is_shut_up;
    QString is_class_shut_up;
    QString is_all_shut_up;
    QString is_hand_up;
    QString hand_up_id;
    QString out_side;
    QString out_side_reason;
    QString has_speak;
    QString speak_student_name;
    QString speak_student_avatar;
    QString group_online_num;
    bool empty = false;
    QString group_online_teacher_num;
    QString flower_num;
    int teacher_type = 0;
    QPlayUrlMap play_urls;
    QPKInfomation team_pk;
    QString teaching_stage;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
    // Replaces play_urls from a `play_info` or `pull_info` object.
    void AnalyzePlayInfo(QJsonObject object);
    // What a lesson without live data leaves: marked empty, texts emptied;
    // numbers, stream addresses and the contest stay.
    void markEmpty();
};

} // namespace zorv
