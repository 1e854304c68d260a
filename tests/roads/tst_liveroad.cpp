// A live lesson on the real road: the test build of the client (kavolo_testable)
// on the X display against the local school server. A new pupil logs in, the
// course page asks for a live lesson, the lesson window comes up with the live
// frame, which loads the chat page, plays the teacher's stream on the library
// engine and sends the lesson-start event.
#include "clientroad.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoollogin.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 150000;

} // namespace

class TestLiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void courseCommandOpensLiveLesson();
};

void TestLiveRoad::courseCommandOpensLiveLesson()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    QVERIFY(road.serveLiveLesson());
    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(probe::kHomeWindow),
        // The pupil picks the live lesson on the course page (queued below).
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),
        probe::op(QStringLiteral("exists"), {{QStringLiteral("object"), QStringLiteral("playerdialog")}}),
        roadshot::liveClipScreenshot(QStringLiteral("live-road")),
        // A second start closes the lesson and brings the home window back;
        // the pupil then quits from the tray menu.
        probe::waitWindow(probe::kHomeWindow, 120000),
        probe::trigger(QStringLiteral("退出")),
    };
    const int homeStep = 5;
    const int screenshotStep = 8;
    QVERIFY(road.start(steps));

    QVERIFY(road.stepDone(homeStep));
    road.sendToCoursePage(
        QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));
    QVERIFY(road.stepDone(screenshotStep));
    QVERIFY2(road.failedStep().isEmpty(), qPrintable(road.failedStep()));

    // The lesson-info request carried the command's lesson.
    const auto info = server.waitForRequest(
        QUrl(SchoolConf::json(server.baseUrl()).value(QStringLiteral("LessonInfo")).toString()).path());
    QVERIFY(info);
    QCOMPARE(info->urlQuery().queryItemValue(QStringLiteral("lesson_id")), QStringLiteral("123"));
    QCOMPARE(info->urlQuery().queryItemValue(QStringLiteral("student_course_id")), QStringLiteral("5"));

    // The chat page, the HD clip and the lesson-start event reached the server.
    const QString forumPath = SchoolConf::json(server.baseUrl()).value(QStringLiteral("Forum")).toString();
    QVERIFY(server.waitFor([&] { return !server.requests(QUrl(forumPath).path()).isEmpty(); }, 30000));
    QVERIFY(server.waitFor([&] { return !server.requests(QLatin1Char('/') + SchoolLiveLesson::hdPath()).isEmpty(); },
                           30000));
    QVERIFY(server.waitFor(
        [&] { return !SchoolLogin::analyticsRecords(server, QStringLiteral("begin_course")).isEmpty(); }, 30000));

    // A second start hands over to the running copy and ends; the running
    // copy closes the lesson, and the pupil quits.
    QProcess second;
    QVERIFY(startClient(second, folder, road.environment()));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(road.client.waitForFinished(kRunTimeoutMs));
    QCOMPARE(road.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(road.client.exitCode(), 0);
    QCOMPARE(road.stepsDone(), steps.size());
    QVERIFY2(road.failedStep().isEmpty(), qPrintable(road.failedStep()));
    const QImage live = road.shots.image(QStringLiteral("live-road"));
    QVERIFY2(roadshot::showsLiveClip(live), shot::describe(live).constData());
}

QTEST_GUILESS_MAIN(TestLiveRoad)
#include "tst_liveroad.moc"
