#pragma once

#include "entity/qbaseentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>

namespace zorv {

// One team of a team contest.
class QPKTeamInfo
{
public:
    int team_id = 0;
    QString team_name;
    QString team_image;
    int integral_num = 0;
};

// The state of a running team contest (PK).
class QPKInfomation : public QBaseEntity
{
public:
    static constexpr int kTeamCount = 2;

    QPKInfomation();
    ~QPKInfomation();

    int pk_id = 0;
    std::array<QPKTeamInfo, kTeamCount> teams;
    int msg_current_timestamp = 0;
    int student_integral_num = 0;
    int reward_integral_num = 0;
    // -1 until a contest object was read.
    int student_team_id = -1;
    QString my_team_id;
    QJsonObject json;

    // A contest object (room message or `team_pk` of the live data).
    void AnalyzeJosnToEntity(const QJsonObject &object);
    // A whole contest reply from the server.
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    QJsonObject ToJson() const;
};

} // namespace zorv
