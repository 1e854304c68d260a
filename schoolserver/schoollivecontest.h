#pragma once

#include "schoolserver/schoolroute.h"

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kavolo::test {

// What a live lesson's view asks of the school besides the room: the team
// contest (the pupil's team, the points of one contest question, the final
// result), the effect resources, and the stand-in H5 courseware page. The
// pictures, GIFs and WAVs the replies point at are made at test time and
// served from a static folder (SchoolServer::setStaticDir).
//
//   server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, red, blue)));
//   server.setRoute(SchoolLiveContest::coursewarePage());   // page "h5course" at /h5course/
//   SchoolLiveContest::writePicture(staticDir + "/pics/red.png", Qt::red);
class SchoolLiveContest
{
public:
    // Paths of the conf.json keys getPKMyTeamID, getPKresult, getPKendresult,
    // Effects and h5course on this server.
    static QString teamIdPath();
    static QString resultPath();
    static QString endResultPath();
    static QString effectsPath();
    static QString coursewarePath();
    // The stand-in courseware page's name (SchoolPageBridge::received).
    static const QString kCoursewarePage;

    struct Team
    {
        int id = 0;
        QString name;
        QString image;
        int points = 0;
    };
    // {"status_code": status, "message", "data": {student_team_id, teams [first, second],
    //  student_integral_num, reward_integral_num}}.
    static QJsonObject contestBody(int studentTeamId, const Team &first, const Team &second,
                                   int studentPoints = 0, int reward = 0, int status = 200);
    static SchoolRoute teamId(const QJsonObject &body, int httpStatus = 200);
    static SchoolRoute result(const QJsonObject &body, int httpStatus = 200);
    static SchoolRoute endResult(const QJsonObject &body, int httpStatus = 200);

    // One effect resource and the reply that lists them.
    static QJsonObject effect(const QString &uuid, const QString &gifUrl, const QString &audioUrl);
    static QJsonObject effectsBody(const QJsonValue &data, int status = 200);
    static SchoolRoute effects(const QJsonObject &body, int httpStatus = 200);

    // The courseware page: a stand-in school page (school.js, page "h5course")
    // under the h5course path, any address below it.
    static SchoolRoute coursewarePage();

    // Files of the replies, written with their folder; false on failure.
    static bool writePicture(const QString &path, const QColor &colour, int side = 64);
    static QByteArray gifBytes();
    static QByteArray wavBytes(int milliseconds = 200);
};

} // namespace kavolo::test
