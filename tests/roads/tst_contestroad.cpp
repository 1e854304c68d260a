// The team contest and the H5 courseware on the real road: the test build of
// the client (kavolo_testable) on the X display against the local school
// server. A new pupil logs in and opens a live lesson from the course page;
// the lesson view asks for the pupil's team and both team pictures, and the
// effect resources are downloaded into the program's Effects folder. The
// lesson's chat page then relays the teacher's contest (start, scores, the
// points of one question, the end) and an H5 courseware; the probe waits for
// each dialog and keeps screenshots.
#include "clientroad.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolpagebridge.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace kavolo::test;
using Team = SchoolLiveContest::Team;

namespace {

constexpr int kRunTimeoutMs = 150000;

// The contest dialogs' purple, over the lesson view (the start and the
// points) or in its middle (the result).
const QColor kContestPurple(0x2d, 0x27, 0x5c);
const QRectF kWholeView(0.05, 0.3, 0.6, 0.4);
const QRectF kMiddle(0.25, 0.4, 0.2, 0.2);

// A screenshot once the dialog has been drawn: its purple covers `area`
// as the checks below ask (a dialog just shown may not be painted yet).
QJsonObject purpleShot(const QString &name, const QRectF &area)
{
    return probe::op(QStringLiteral("screenshot"),
                     {{QStringLiteral("name"), name},
                      {QStringLiteral("showing"),
                       QJsonArray{QJsonObject{{QStringLiteral("colour"), kContestPurple.name()},
                                              {QStringLiteral("tolerance"), 45},
                                              {QStringLiteral("area"), QJsonArray{area.x(), area.y(), area.width(), area.height()}},
                                              {QStringLiteral("share"), 0.5}}}},
                      {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}});
}
const QString kLoginToken = QStringLiteral("TOK");
// The live lesson of SchoolLiveLesson: the contest sends its course id (77),
// not the student course id of the course page's command.
const QString kLessonQuery = QStringLiteral("lesson_id=123&student_course_id=77&student_lesson_token=SLT");
// The lesson's chat page, under its own page name.
const QString kForumPage = QStringLiteral("forum");

} // namespace

class TestContestRoad : public QObject
{
    Q_OBJECT

private slots:
    void contestAndCoursewareInLiveLesson();
};

void TestContestRoad::contestAndCoursewareInLiveLesson()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare(kLoginToken));
    QVERIFY(road.serveLiveLesson(kForumPage));
    const QDir staticDir(road.media.path());
    QVERIFY(SchoolLiveContest::writePicture(staticDir.filePath(QStringLiteral("pics/red.png")), QColor(220, 30, 30)));
    QVERIFY(SchoolLiveContest::writePicture(staticDir.filePath(QStringLiteral("pics/blue.png")), QColor(30, 60, 220)));
    const QByteArray gif = SchoolLiveContest::gifBytes();
    const QByteArray mp3("ID3 praise sound");
    const QByteArray wav = SchoolLiveContest::wavBytes();
    QVERIFY(writeFile(staticDir.filePath(QStringLiteral("fx/p.gif")), gif));
    QVERIFY(writeFile(staticDir.filePath(QStringLiteral("fx/p.mp3")), mp3));
    QVERIFY(writeFile(staticDir.filePath(QStringLiteral("fx/c.wav")), wav));

    server.setRoute(SchoolLiveContest::coursewarePage());

    // The foreign host is the same server under the name localhost.
    const QString foreign = QStringLiteral("http://localhost:%1").arg(server.port());
    const Team red{7, QStringLiteral("红队"), server.url(QStringLiteral("/pics/red.png")), 12};
    const Team blue{9, QStringLiteral("蓝队"), foreign + QStringLiteral("/pics/blue.png"), 8};
    server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, red, blue)));
    server.setRoute(SchoolLiveContest::result(SchoolLiveContest::contestBody(7, red, blue, 25)));
    Team redEnd = red;
    redEnd.points = 30;
    Team blueEnd = blue;
    blueEnd.points = 20;
    server.setRoute(SchoolLiveContest::endResult(SchoolLiveContest::contestBody(7, redEnd, blueEnd, 40, 66)));
    server.setRoute(SchoolLiveContest::effects(SchoolLiveContest::effectsBody(QJsonArray{
        SchoolLiveContest::effect(QStringLiteral("praise"), server.url(QStringLiteral("/fx/p.gif")),
                                  server.url(QStringLiteral("/fx/p.mp3"))),
        SchoolLiveContest::effect(QStringLiteral("countdown"), QString(), foreign + QStringLiteral("/fx/c.wav"))})));

    // The pupil picks the live lesson on the course page.
    road.sendToCoursePage(QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));

    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),
        probe::waitWidget(QStringLiteral("Dialog_PK_progressWnd")),     // 6: the team reply's score strip
        probe::waitWidget(QStringLiteral("Dialog_PK")),                 // 7: after "start_team_pk"
        purpleShot(QStringLiteral("contest-road-start"), kWholeView),
        probe::waitWidget(QStringLiteral("Dialog_PK_GetPoints")),       // 9: after a question's points
        purpleShot(QStringLiteral("contest-road-points"), kWholeView),
        probe::waitWidget(QStringLiteral("Dialog_PK_Result")),          // 11: after "close_team_pk"
        purpleShot(QStringLiteral("contest-road-result"), kMiddle),
        probe::waitWidget(QStringLiteral("zorv::LiveQuiz")),            // 13: after "publish_h5_courseware"
        probe::pause(3000),
        probe::screenshot(QStringLiteral("contest-road-courseware")),
    };
    QVERIFY(road.start(steps));
    const auto relay = [&](const QString &action, const QJsonValue &data) {
        server.queuePageMessages(kForumPage, {SchoolPageBridge::roomMessage(action, data)});
    };

    // The live view asked for the pupil's team; its reply brought the strip
    // and both pictures, the own team's as index 0, the foreign one without
    // the school's credentials.
    QVERIFY(road.stepOk(6));
    const auto team = server.waitForRequest(SchoolLiveContest::teamIdPath(), kRunTimeoutMs);
    QVERIFY(team);
    QCOMPARE(team->method, QByteArray("GET"));
    QCOMPARE(team->query, kLessonQuery);
    QCOMPARE(team->header("Authorization"), kLoginToken.toUtf8());
    const auto redGet = server.waitForRequest(QStringLiteral("/pics/red.png"), 20000);
    const auto blueGet = server.waitForRequest(QStringLiteral("/pics/blue.png"), 20000);
    QVERIFY(redGet && blueGet);
    QCOMPARE(redGet->query, QStringLiteral("index=0"));
    QCOMPARE(blueGet->query, QStringLiteral("index=1"));
    QCOMPARE(redGet->header("Authorization"), kLoginToken.toUtf8());
    QVERIFY(blueGet->header("Host").startsWith("localhost"));
    QVERIFY(!blueGet->hasHeader("Authorization"));

    // The effect resources: picture and sound of "praise" from the school,
    // the countdown sound from the foreign host, each stored under its uuid.
    QVERIFY(!server.requests(SchoolLiveContest::effectsPath()).isEmpty());
    const QDir effects(folder.filePath(QStringLiteral("Effects")));
    QVERIFY(server.waitFor([&] {
        return readFile(effects.filePath(QStringLiteral("praise.gif"))) == gif
               && readFile(effects.filePath(QStringLiteral("praise.mp3"))) == mp3
               && readFile(effects.filePath(QStringLiteral("countdown.wav"))) == wav;
    }, 30000));
    const auto wavGet = server.waitForRequest(QStringLiteral("/fx/c.wav"), kRunTimeoutMs);
    QVERIFY(wavGet);
    QVERIFY(wavGet->header("Host").startsWith("localhost"));
    QVERIFY(!wavGet->hasHeader("Authorization"));
    QVERIFY(!wavGet->query.contains(QStringLiteral("SLT")));

    // The teacher starts the contest: the team is asked for again and the
    // start dialog shows both teams.
    server.clearRequests();
    relay(QStringLiteral("start_team_pk"), QJsonObject{{QStringLiteral("pk_id"), 1}});
    QVERIFY(road.stepOk(8));
    const auto again = server.waitForRequest(SchoolLiveContest::teamIdPath(), kRunTimeoutMs);
    QVERIFY(again);
    QCOMPARE(again->query, kLessonQuery);

    // New scores, then the points of one question.
    Team redNow = red;
    redNow.points = 20;
    Team blueNow = blue;
    blueNow.points = 15;
    relay(QStringLiteral("team_pk_integral"),
          SchoolLiveContest::contestBody(7, redNow, blueNow).value(QStringLiteral("data")));
    relay(QStringLiteral("team_pk_event_close"),
          QJsonObject{{QStringLiteral("event_type"), QStringLiteral("2")},
                      {QStringLiteral("event_object_id"), QStringLiteral("77")}});
    QVERIFY(road.stepOk(10));
    const auto points = server.waitForRequest(SchoolLiveContest::resultPath(), kRunTimeoutMs);
    QVERIFY(points);
    QCOMPARE(points->method, QByteArray("GET"));
    QCOMPARE(points->query, kLessonQuery + QStringLiteral("&event_type=2&event_object_id=77"));
    // A score update once the team is known asks for nothing more.
    QCOMPARE(server.requests(SchoolLiveContest::teamIdPath()).size(), 1);

    // The teacher ends the contest: the final result, posted as a form.
    relay(QStringLiteral("close_team_pk"), QJsonObject{{QStringLiteral("pk_id"), 1}});
    QVERIFY(road.stepOk(12));
    const auto end = server.waitForRequest(SchoolLiveContest::endResultPath(), kRunTimeoutMs);
    QVERIFY(end);
    QCOMPARE(end->method, QByteArray("POST"));
    QCOMPARE(end->header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(end->body, (kLessonQuery + QStringLiteral("\r\n")).toUtf8());

    // The teacher publishes an H5 courseware: the quiz window loads the
    // courseware page full screen, and the page gets the record it asks for.
    relay(QStringLiteral("publish_h5_courseware"),
          QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h1")}, {QStringLiteral("id"), QStringLiteral("12")}});
    QVERIFY(road.stepOk(steps.size() - 1));
    const auto page = server.waitForRequest(SchoolLiveContest::coursewarePath(), kRunTimeoutMs);
    QVERIFY(page);
    QVERIFY(page->query.isEmpty());
    // The quiz window sits in the lesson view's grid and takes the screen's
    // size less one pixel in height.
    QJsonArray quizGeometry;
    for (const QJsonObject &event : folder.probeEvents(QStringLiteral("widget"))) {
        if (event.value(QStringLiteral("class")) == QLatin1String("zorv::LiveQuiz"))
            quizGeometry = event.value(QStringLiteral("geometry")).toArray();
    }
    QCOMPARE(quizGeometry.size(), 4);
    QCOMPARE(quizGeometry.at(2).toInt(), 1920);
    QCOMPARE(quizGeometry.at(3).toInt(), 1079);
    server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    QJsonObject record;
    // (as long as the run may take: a crowded machine can take half a minute
    // over this page alone)
    QVERIFY2(road.waitDuringRun([&] {
        for (const QString &text : SchoolPageBridge::received(server, SchoolLiveContest::kCoursewarePage)) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("oper")) == QLatin1String("h5-course"))
                record = message.value(QStringLiteral("data")).toObject();
        }
        return !record.isEmpty();
    }, kRunTimeoutMs), qPrintable(road.runStopped()));
    QCOMPARE(record.value(QStringLiteral("h5_publish_id")).toString(), QStringLiteral("h1"));
    QCOMPARE(record.value(QStringLiteral("id")).toInt(), 12);

    // The pictures of this run: the contest dialogs' purple over the lesson
    // (the start and the points over the whole view, the result in its
    // middle); the courseware window on the whole screen.
    const QImage start = road.shots.image(QStringLiteral("contest-road-start"));
    const QImage pointsShot = road.shots.image(QStringLiteral("contest-road-points"));
    const QImage result = road.shots.image(QStringLiteral("contest-road-result"));
    const QImage courseware = road.shots.image(QStringLiteral("contest-road-courseware"));
    QVERIFY2(roadshot::coveredBy(start, kContestPurple, kWholeView), shot::describe(start).constData());
    QVERIFY2(roadshot::coveredBy(pointsShot, kContestPurple, kWholeView), shot::describe(pointsShot).constData());
    QVERIFY2(roadshot::coveredBy(result, kContestPurple, kMiddle), shot::describe(result).constData());
    QCOMPARE(courseware.size(), QSize(1920, 1079));
    QCOMPARE(road.client.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestContestRoad)
#include "tst_contestroad.moc"
