// Lessons opened on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server, with the
// classroom program stand-in beside it. The pupil logs in; the course page
// then sends, one after the other, a public course (the open-course window
// comes, its back button leads home), a primary-class live lesson (the
// entering box, the classroom program gets the token and closes itself) and a
// recorded lesson (the lesson window "videoform"). Then the lesson window's own
// road (a recorded lesson and back home by its title bar) and a replay.
#include "clientroad.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
using probe::waitWindow;

} // namespace

class TestOpeningRoad : public QObject
{
    Q_OBJECT

private slots:
    void publicPrimaryAndRecordedLessons();
    void recordedLessonAndBackHome();
    void replayLesson();
};

void TestOpeningRoad::publicPrimaryAndRecordedLessons()
{
    ClientRoad road(kRunTimeoutMs);
    QVERIFY(road.prepare());
    QVERIFY(road.serveRecordedLesson());
    QJsonObject data =
        SchoolRecordedLesson::lessonData(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    data.insert(QStringLiteral("lesson_name_custom_show"), QStringLiteral("公开课A"));
    data.insert(QStringLiteral("course_mode"), 2);
    road.server.setRoute(
        SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(data)));
    QVERIFY(road.folder.addQuenbrixStandin());
    // The classroom link and its program meet on a port of this run's own.
    QVERIFY(road.folder.writeSettings({{QStringLiteral("config/pt"), QString::number(freeLoopbackPort())}}));
    // The classroom program closes itself a while after it got its answer.
    QVERIFY(writeFile(QDir(road.folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                      "wait 4000\nsend closeWnd\n"));

    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(probe::kHomeWindow),                     // 5: public course sent
        waitWindow(QStringLiteral("zorv::OpenCourseFrame")),
        road.gate(QStringLiteral("openCoursePage")),                       // 7: once its page was asked for
        probe::screenshot(QStringLiteral("opening-road-open-course")),
        probe::click(QStringLiteral("backBtn")),
        waitWindow(probe::kHomeWindow),                     // 10: primary class sent
        waitWindow(QStringLiteral("zorv::QMsgDlg")),
        probe::screenshot(QStringLiteral("opening-road-entering")),
        probe::pause(6000),
        waitWindow(probe::kHomeWindow),                     // 14: recorded lesson sent
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        probe::pause(3000),
        probe::screenshot(QStringLiteral("opening-road-lesson")),
    };
    QVERIFY(road.start(steps));

    // The public course, from the course page once the home window is up.
    QVERIFY(road.stepDone(5));
    road.sendToCoursePage(QStringLiteral(R"({"oper":"topubreplay","lesson_id":"123","student_course_id":"9"})"));
    // The page goes to the open-course window once it is up (a loaded machine takes a while over
    // each of the two pages): wait for the window, then for its page.
    QVERIFY(road.stepDone(6));
    QVERIFY(road.server.waitForRequest(QStringLiteral("/watch-video/pub/live-playback/123"), kRunTimeoutMs));
    // Only then back home: a click that came first would close the window before its page.
    road.openGate(QStringLiteral("openCoursePage"));

    // Back home: the primary-class live lesson.
    QVERIFY(road.stepDone(10));
    road.server.clearRequests();
    road.sendToCoursePage(QStringLiteral(R"({"oper":"tolive","lesson_id":"12","student_course_id":"5","teach_type":"2"})"));
    QVERIFY(road.server.waitFor([&] { return !road.folder.quenbrixReceived().isEmpty(); }, kRunTimeoutMs));
    QVERIFY2(road.folder.quenbrixReceived().startsWith("primaryclassCmd\tTOK***&***12***&***5***&***"),
             road.folder.quenbrixReceived().constData());
    QCOMPARE(road.folder.quenbrixStarted().value(QStringLiteral("argv")).toArray().size(), 1);
    QVERIFY(road.server.requests(QStringLiteral("/api/video/lessonInfo")).isEmpty());

    // The program closed itself, the home window is back: a recorded lesson.
    QVERIFY(road.stepDone(14));
    road.sendToCoursePage(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    const std::optional<SchoolRequest> info =
        road.server.waitForRequest(QStringLiteral("/api/video/lessonInfo"), kRunTimeoutMs);
    QVERIFY(info);
    QCOMPARE(info->header("Authorization"), QByteArray("TOK"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // What the pupil saw, in order: the open-course window, the entering box
    // without buttons, the lesson window.
    QStringList shown;
    bool enteringBoxWithoutButtons = false;
    for (const QJsonObject &event : road.folder.probeEvents()) {
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString className = event.value(QStringLiteral("class")).toString();
        if (kind == QLatin1String("shown")
            && (className == QLatin1String("zorv::OpenCourseFrame") || className == QLatin1String("zorv::QVideDlg")))
            shown.append(className);
        if (kind == QLatin1String("modal") && className == QLatin1String("zorv::QMsgDlg")
            && event.value(QStringLiteral("texts")).toArray().contains(QStringLiteral("正在进入房间，请稍等。")))
            enteringBoxWithoutButtons = event.value(QStringLiteral("buttons")).toArray().isEmpty();
    }
    QVERIFY(enteringBoxWithoutButtons);
    QCOMPARE(shown.value(0), QStringLiteral("zorv::OpenCourseFrame"));
    QCOMPARE(shown.constLast(), QStringLiteral("zorv::QVideDlg"));
    for (const char *name : {"opening-road-open-course", "opening-road-entering", "opening-road-lesson"})
        QVERIFY(QFile::exists(road.shots.filePath(QString::fromLatin1(name))));
}

void TestOpeningRoad::recordedLessonAndBackHome()
{
    ClientRoad road(kRunTimeoutMs);
    QVERIFY(road.prepare());
    QVERIFY(road.serveRecordedLesson());
    QJsonObject data =
        SchoolRecordedLesson::lessonData(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    data.insert(QStringLiteral("course_mode"), 2);
    road.server.setRoute(
        SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(data)));
    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(probe::kHomeWindow),                     // 5: the lesson is sent
        waitWindow(QStringLiteral("zorv::QVideDlg")),                       // 6
        probe::pause(3000),
        probe::op(QStringLiteral("size")),    // 8
        probe::click(QStringLiteral("gobackBtn")),
        waitWindow(probe::kHomeWindow),
        probe::pause(1000),
    };
    QVERIFY(road.start(steps));
    QVERIFY(road.stepDone(5));
    road.sendToCoursePage(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    const QJsonObject size = road.stepEvent(8);
    QCOMPARE(size.value(QStringLiteral("width")).toInt(), 1280);
    QCOMPARE(size.value(QStringLiteral("height")).toInt(), 760);

    // The lesson window "Vantrel" came and went; the home window is back.
    bool lessonShown = false;
    QString lastLesson;
    QString lastHome;
    for (const QJsonObject &event : road.folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (className == QLatin1String("zorv::QVideDlg")) {
            lastLesson = kind;
            if (kind == QLatin1String("shown"))
                lessonShown = event.value(QStringLiteral("title")).toString() == QLatin1String("Vantrel");
        }
        if (className == probe::kHomeWindow)
            lastHome = kind;
    }
    QVERIFY(lessonShown);
    QCOMPARE(lastLesson, QStringLiteral("hidden"));
    QCOMPARE(lastHome, QStringLiteral("shown"));
}

void TestOpeningRoad::replayLesson()
{
    ClientRoad road(kRunTimeoutMs);
    QVERIFY(road.prepare());
    QVERIFY(road.serveRecordedLesson());
    road.server.setRoute(SchoolReplayLesson::forumPage());
    road.server.setRoute(SchoolReplayLesson::lessonInfo(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"),
                                                        SchoolReplayLesson::Options()));
    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(probe::kHomeWindow),                     // 5: the lesson is sent
        waitWindow(QStringLiteral("zorv::QVideDlg")),                       // 6
        probe::pause(5000),
        probe::op(QStringLiteral("child"), {{QStringLiteral("object"), QStringLiteral("playerdialog")}}),  // 8
        probe::screenshot(QStringLiteral("opening-road-replay")),
    };
    QVERIFY(road.start(steps));
    QVERIFY(road.stepDone(5));
    road.server.clearRequests();
    road.sendToCoursePage(QStringLiteral(R"({"oper":"toreplay","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    QCOMPARE(road.stepEvent(8).value(QStringLiteral("class")).toString(), QStringLiteral("zorv::LiveRecPlayerFrame"));
    // The clip and the forum page were fetched.
    bool clip = false;
    bool forum = false;
    for (const SchoolRequest &request : road.server.requests()) {
        clip = clip || request.path.startsWith(QStringLiteral("/recorded/"));
        forum = forum || request.path.startsWith(QStringLiteral("/watch-video/dt/"));
    }
    QVERIFY(clip);
    QVERIFY(forum);
    QVERIFY(QFile::exists(road.shots.filePath(QStringLiteral("opening-road-replay"))));
}

QTEST_GUILESS_MAIN(TestOpeningRoad)
#include "tst_openingroad.moc"
