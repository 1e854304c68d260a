/*
 * Reads and writes the team-contest state. The byte reader parses a whole server reply, reads its
 * head and passes `data`, or the reply itself when `data` is empty, to the object reader, which
 * room messages also call directly. The object reader keeps the object, fills the scalar fields
 * and overwrites both teams only when `teams` has exactly kTeamCount entries. ToJson writes the
 * same keys back.
 */
#include "entity/qpkinfomation.h"

#include "core/logging.h"

#include <QJsonArray>

namespace zorv {

QPKInfomation::QPKInfomation() = default;
QPKInfomation::~QPKInfomation() = default;

void QPKInfomation::AnalyzeJosnToEntity(const QJsonObject &object)
{
    ZLOG << object;
    // Stored before the empty check, so an empty object still replaces the kept copy while every
    // field keeps its value.
    json = object;
    if (object.isEmpty())
        return;

    pk_id = jsonValueToInt(object.value(QStringLiteral("pk_id")));
    msg_current_timestamp = jsonValueToInt(object.value(QStringLiteral("msg_current_timestamp")));
    student_integral_num = jsonValueToInt(object.value(QStringLiteral("student_integral_num")));
    reward_integral_num = jsonValueToInt(object.value(QStringLiteral("reward_integral_num")));
    student_team_id = jsonValueToInt(object.value(QStringLiteral("student_team_id")));
    my_team_id = jsonValueToString(object.value(QStringLiteral("my_team_id")));

    // A contest always has two sides; any other shape keeps the teams known so far.
    const QJsonArray array = jsonValueToArray(object.value(QStringLiteral("teams")));
    if (array.size() != kTeamCount)
        return;
    for (int i = 0; i < kTeamCount; ++i) {
        const QJsonObject team = jsonValueToObject(array.at(i));
        // Teams are overwritten by position: array element 0 fills teams[0], element 1 fills
        // teams[1], each with all four fields.
        teams[i].team_id = jsonValueToInt(team.value(QStringLiteral("team_id")));
        teams[i].team_name = jsonValueToString(team.value(QStringLiteral("team_name")));
        teams[i].team_image = jsonValueToString(team.value(QStringLiteral("team_image")));
        teams[i].integral_num = jsonValueToInt(team.value(QStringLiteral("integral_num")));
    }
}

void QPKInfomation::AnalyzeJosnToEntity(const QByteArray &bytes)
{
    ZLOG << " -- " << bytes;
    if (bytes.isEmpty())
        return;
    const QJsonObject reply = jsonObjectFromBytes(bytes);
    // The head comes from the outer reply before the choice below, so it is read whichever object
    // holds the contest.
    AnalyzeResponseHead(reply);
    // A reply without contest data in `data` is read as the contest itself.
    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    AnalyzeJosnToEntity(data.isEmpty() ? reply : data);
}

QJsonObject QPKInfomation::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("pk_id"), pk_id);
    object.insert(QStringLiteral("msg_current_timestamp"), msg_current_timestamp);
    object.insert(QStringLiteral("student_integral_num"), student_integral_num);
    object.insert(QStringLiteral("reward_integral_num"), reward_integral_num);
    object.insert(QStringLiteral("student_team_id"), student_team_id);
    object.insert(QStringLiteral("my_team_id"), my_team_id);
    QJsonArray array;
    // Both teams are always written, even if no `teams` array was ever read; they then go out with
    // team_id 0, integral_num 0 and empty texts.
    for (const QPKTeamInfo &team : teams) {
        QJsonObject t;
        t.insert(QStringLiteral("team_id"), team.team_id);
        t.insert(QStringLiteral("team_name"), team.team_name);
        t.insert(QStringLiteral("team_image"), team.team_image);
        t.insert(QStringLiteral("integral_num"), team.integral_num);
        array.append(t);
    }
    object.insert(QStringLiteral("teams"), array);
    return object;
}

} // namespace zorv
