// Lessons opened on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server, with the
// classroom program stand-in beside it. The pupil logs in; the course page
// then sends, one after the other, a public course (the open-course window
// comes, its back button leads home), a primary-class live lesson (the
// entering box, the classroom program gets the token and closes itself) and a
// recorded lesson (the lesson window "videoform"). Then the lesson window's own
// road (a recorded lesson and back home by its title bar) and a replay.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollogin.h"
#include "schoolpagebridge.h"
#include "schoolrecordedlesson.h"
#include "schoolreplaylesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

namespace {

// Runs the client end to end under the X display against a local server. Road sets up the server's
// routes and the program folder in prepare(), then start() launches the client with a step list
// passed as compact JSON in KAVOLO_TEST_STEPS. The client reports one "step" event per finished
// step. Each test waits for a step index, pushes a course-page message, then checks the requests
// the server saw and the probe's shown, hidden and modal events. kRunTimeoutMs bounds the test's
// own waits and is longer than kStepTimeoutMs, which goes to the client with each wait step.
constexpr int kRunTimeoutMs = 120000;
constexpr int kStepTimeoutMs = 60000;

// Builds a step that makes the client wait for a widget of the given class, within kStepTimeoutMs.
QJsonObject waitFor(const QString &className)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), kStepTimeoutMs}};
}

// Builds a step with a single extra key; step("pause", "ms", 4000) gives {"op":"pause","ms":4000}.
QJsonObject step(const QString &op, const QString &key, const QJsonValue &value)
{
    return {{QStringLiteral("op"), op}, {key, value}};
}

QJsonObject typeStep(const QString &object, const QString &text)
{
    return {{QStringLiteral("op"), QStringLiteral("type")},
            {QStringLiteral("object"), object},
            {QStringLiteral("text"), text}};
}

// Five steps, indexes 0 to 4: wait for the login form, wait for the login button's text, type the
// phone number, type the password, press Return. The first step a test appends therefore has index
// 5, which is why the tests send their first course-page message after stepDone(5).
QJsonArray loginSteps()
{
    return {
        waitFor(QStringLiteral("zorv::QtLoginForm")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), kStepTimeoutMs}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
    };
}

// first is taken by value, so the left array is copied and then extended in order. This lets
// loginSteps() + QJsonArray{...} keep the indexes the tests rely on.
QJsonArray operator+(QJsonArray first, const QJsonArray &second)
{
    for (const QJsonValue &value : second)
        first.append(value);
    return first;
}

// One client run: the school server with the login, the course pages and the
// recorded lesson's clips; the client in a program folder of its own, driven
// by the probe's steps.
struct Road
{
    // Holds the media made in prepare(), which the server then serves as its static folder.
    QTemporaryDir media;
    SchoolServer server;
    ProgramFolder folder{QStringLiteral("kavolo_testable")};
    QTemporaryDir runtime;
    // The destructor body stops this process before any member is destroyed. Members then go in
    // reverse order, so the server outlives the client's QProcess.
    QProcess client;

    // Must run before start(). It makes the lesson media, starts the server listening and installs
    // the routes, then writes the server's conf into conf.json in the program folder, the folder
    // start() uses as working directory. It returns false at the first failure, and only a media
    // failure also logs a warning.
    bool prepare()
    {
        SchoolRecordedLesson lesson(media.path());
        QString error;
        if (!lesson.makeMedia(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (!server.listen() || !folder.isValid())
            return false;
        for (const SchoolRoute &route : SchoolConf::defaultRoutes())
            server.setRoute(route);
        for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
            server.setRoute(route);
        for (const SchoolRoute &route : SchoolCoursePages::routes())
            server.setRoute(route);
        server.setStaticDir(media.path());
        // The effects route is built from baseUrl(), so it has to come after listen().
        server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
        server.setRoute(SchoolRecordedLesson::lessonListPage());
        return server.writeConf(folder.filePath(QStringLiteral("conf.json")));
    }

    // Returns false when the client has not started within 10 s. The steps are serialised once, so
    // changing steps after this call has no effect on the run.
    bool start(const QJsonArray &steps)
    {
        QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The session bus address points at a path that does not exist, so the client cannot reach
        // a session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
        env.insert(QStringLiteral("KAVOLO_TEST_STEPS"),
                   QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(folder.path());
        // The client's own output is forwarded into the test's output.
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(folder.program(), {});
        return client.waitForStarted(10000);
    }

    // Does nothing if the client never started or has already exited. Otherwise it asks the client
    // to stop, and kills it if it has not finished within 5 s.
    ~Road()
    {
        if (client.state() == QProcess::NotRunning)
            return;
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    }

    // Step `index` of the probe has run.
    bool stepDone(int index)
    {
        // The probe adds one "step" event per finished step, so step index is done once the count
        // exceeds it; stepDone(5) waits for six events, up to kRunTimeoutMs.
        return server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; },
                              kRunTimeoutMs);
    }

    // value() returns an empty object when index is out of range.
    QJsonObject stepEvent(int index) const { return folder.probeEvents(QStringLiteral("step")).value(index); }

    // Waits for the last step, then checks every recorded step event. The first one whose ok is
    // not true is copied into failed as compact JSON, and the result is false.
    bool allStepsOk(const QJsonArray &steps, QString *failed)
    {
        if (!stepDone(steps.size() - 1))
            return false;
        for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step"))) {
            if (!done.value(QStringLiteral("ok")).toBool()) {
                *failed = QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact));
                return false;
            }
        }
        return true;
    }

    // Queues command as a message for the course page, which the client picks up from the server.
    void send(const QString &command) { server.queuePageMessages(SchoolCoursePages::kCoursePage, {command}); }
};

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
    Road road;
    QVERIFY(road.prepare());
    QJsonObject data =
        SchoolRecordedLesson::lessonData(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    // course_mode 2 together with a custom name makes up this test's lessonInfo answer.
    data.insert(QStringLiteral("lesson_name_custom_show"), QStringLiteral("公开课A"));
    data.insert(QStringLiteral("course_mode"), 2);
    road.server.setRoute(
        SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(data)));
    // Puts the classroom program into the program folder. Its script waits 4000 ms and then sends
    // closeWnd.
    QVERIFY(road.folder.addQuenbrixStandin());
    // The classroom program closes itself a while after it got its answer.
    QVERIFY(writeFile(QDir(road.folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                      "wait 4000\nsend closeWnd\n"));

    // Steps 5 to 17. Step 5 waits for home before the public course is sent, step 10 waits for
    // home before the live lesson, and step 14 waits for home before the recorded lesson. The 6000
    // ms pause at step 13 outlasts the classroom program's 4000 ms wait before it closes.
    const QJsonArray steps = loginSteps() + QJsonArray{
        waitFor(QStringLiteral("zorv::HomeWidget")),                     // 5: public course sent
        waitFor(QStringLiteral("zorv::OpenCourseFrame")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 4000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-open-course")),
        step(QStringLiteral("click"), QStringLiteral("object"), QStringLiteral("backBtn")),
        waitFor(QStringLiteral("zorv::HomeWidget")),                     // 10: primary class sent
        waitFor(QStringLiteral("zorv::QMsgDlg")),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-entering")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 6000),
        waitFor(QStringLiteral("zorv::HomeWidget")),                     // 14: recorded lesson sent
        waitFor(QStringLiteral("zorv::QVideDlg")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 3000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-lesson")),
    };
    QVERIFY(road.start(steps));

    // The public course, from the course page once the home window is up.
    QVERIFY(road.stepDone(5));
    // Sent only once step 5 has run, so the home window is up to take the message.
    road.send(QStringLiteral(R"({"oper":"topubreplay","lesson_id":"123","student_course_id":"9"})"));
    // The public course is confirmed by the request for playback of lesson 123.
    QVERIFY(road.server.waitForRequest(QStringLiteral("/watch-video/pub/live-playback/123"), kRunTimeoutMs));

    // Back home: the primary-class live lesson.
    QVERIFY(road.stepDone(10));
    // Clearing the requests here limits the lessonInfo check below to what the live lesson caused.
    road.server.clearRequests();
    road.send(QStringLiteral(R"({"oper":"tolive","lesson_id":"12","student_course_id":"5","teach_type":"2"})"));
    QVERIFY(road.server.waitFor([&] { return !road.folder.quenbrixReceived().isEmpty(); }, kRunTimeoutMs));
    // The text starts with the command name, a tab, the login token TOK, lesson 12 and student
    // course 5, joined by "***&***".
    QVERIFY2(road.folder.quenbrixReceived().startsWith("primaryclassCmd\tTOK***&***12***&***5***&***"),
             road.folder.quenbrixReceived().constData());
    // The classroom program was started with exactly one argv entry.
    QCOMPARE(road.folder.quenbrixStarted().value(QStringLiteral("argv")).toArray().size(), 1);
    QVERIFY(road.server.requests(QStringLiteral("/api/video/lessonInfo")).isEmpty());

    // The program closed itself, the home window is back: a recorded lesson.
    QVERIFY(road.stepDone(14));
    road.send(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    const std::optional<SchoolRequest> info =
        road.server.waitForRequest(QStringLiteral("/api/video/lessonInfo"), kRunTimeoutMs);
    QVERIFY(info);
    // The recorded lesson's request carries the login token as its Authorization header,
    // unchanged.
    QCOMPARE(info->header("Authorization"), QByteArray("TOK"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // What the pupil saw, in order: the open-course window, the entering box
    // without buttons, the lesson window.
    QStringList shown;
    bool enteringBoxWithoutButtons = false;
    // shown collects only the open-course and lesson windows, in order. The entering-box flag is
    // taken from the last modal QMsgDlg event with that text, so a later such event overrides an
    // earlier one.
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
    // Each screenshot step leaves name.png in artifactsDir().
    for (const char *name : {"opening-road-open-course", "opening-road-entering", "opening-road-lesson"})
        QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

void TestOpeningRoad::recordedLessonAndBackHome()
{
    Road road;
    QVERIFY(road.prepare());
    QJsonObject data =
        SchoolRecordedLesson::lessonData(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    data.insert(QStringLiteral("course_mode"), 2);
    road.server.setRoute(
        SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(data)));
    // Step 8 reports the lesson window's size, step 9 clicks its title bar's gobackBtn, and step
    // 10 waits for home again.
    const QJsonArray steps = loginSteps() + QJsonArray{
        waitFor(QStringLiteral("zorv::HomeWidget")),                     // 5: the lesson is sent
        waitFor(QStringLiteral("zorv::QVideDlg")),                       // 6
        step(QStringLiteral("pause"), QStringLiteral("ms"), 3000),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("size")}},    // 8
        step(QStringLiteral("click"), QStringLiteral("object"), QStringLiteral("gobackBtn")),
        waitFor(QStringLiteral("zorv::HomeWidget")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 1000),
    };
    QVERIFY(road.start(steps));
    QVERIFY(road.stepDone(5));
    road.send(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // The size event of step 8 must read 1280 × 760.
    const QJsonObject size = road.stepEvent(8);
    QCOMPARE(size.value(QStringLiteral("width")).toInt(), 1280);
    QCOMPARE(size.value(QStringLiteral("height")).toInt(), 760);

    // The lesson window "Vantrel" came and went; the home window is back.
    bool lessonShown = false;
    QString lastLesson;
    QString lastHome;
    // Only the last event kind per class is kept. lessonShown follows the title of the most recent
    // "shown" event of the lesson window.
    for (const QJsonObject &event : road.folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (className == QLatin1String("zorv::QVideDlg")) {
            lastLesson = kind;
            if (kind == QLatin1String("shown"))
                lessonShown = event.value(QStringLiteral("title")).toString() == QLatin1String("Vantrel");
        }
        if (className == QLatin1String("zorv::HomeWidget"))
            lastHome = kind;
    }
    QVERIFY(lessonShown);
    // The lesson window's last event was hidden and the home window's was shown.
    QCOMPARE(lastLesson, QStringLiteral("hidden"));
    QCOMPARE(lastHome, QStringLiteral("shown"));
}

void TestOpeningRoad::replayLesson()
{
    Road road;
    QVERIFY(road.prepare());
    road.server.setRoute(SchoolReplayLesson::forumPage());
    // The replay lessonInfo route uses default Options for lesson 12 and student course 5.
    road.server.setRoute(SchoolReplayLesson::lessonInfo(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"),
                                                        SchoolReplayLesson::Options()));
    const QJsonArray steps = loginSteps() + QJsonArray{
        waitFor(QStringLiteral("zorv::HomeWidget")),                     // 5: the lesson is sent
        waitFor(QStringLiteral("zorv::QVideDlg")),                       // 6
        step(QStringLiteral("pause"), QStringLiteral("ms"), 5000),
        step(QStringLiteral("child"), QStringLiteral("object"), QStringLiteral("playerdialog")),  // 8
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-replay")),
    };
    QVERIFY(road.start(steps));
    QVERIFY(road.stepDone(5));
    // After this clear, the clip and forum checks below count only requests that came after the
    // replay was sent.
    road.server.clearRequests();
    road.send(QStringLiteral(R"({"oper":"toreplay","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // Step 8 looks up the child named playerdialog and must report its class as
    // LiveRecPlayerFrame.
    QCOMPARE(road.stepEvent(8).value(QStringLiteral("class")).toString(), QStringLiteral("zorv::LiveRecPlayerFrame"));
    // The clip and the forum page were fetched.
    bool clip = false;
    bool forum = false;
    // Any request path under /recorded/ counts as the clip, and any under /watch-video/dt/ counts
    // as the forum page.
    for (const SchoolRequest &request : road.server.requests()) {
        clip = clip || request.path.startsWith(QStringLiteral("/recorded/"));
        forum = forum || request.path.startsWith(QStringLiteral("/watch-video/dt/"));
    }
    QVERIFY(clip);
    QVERIFY(forum);
    QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QStringLiteral("opening-road-replay.png"))));
}

QTEST_GUILESS_MAIN(TestOpeningRoad)
#include "tst_openingroad.moc"
