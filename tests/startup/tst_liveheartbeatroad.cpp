// The live lesson's heartbeat on the real road: the test build of the client
// (kavolo_testable, library engine) on the X display against the local school
// server. A new pupil logs in, the course page asks for a live lesson, the
// HTTP-FLV clip plays and the frame posts its heartbeat every 15 s; once the
// server answers a heartbeat with 401, playback stops, the lesson window goes
// and the home window comes back, and the pupil quits.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollivelesson.h"
#include "schoollogin.h"
#include "schoolrecordedlesson.h"
#include "schoolreplaylesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

namespace {

// Generous bound for the long waits: login, lesson start and the 120 s wait for the home window's
// return all fall under it.
constexpr int kRunTimeoutMs = 150000;
// The heartbeat route the server records requests under. The test later swaps this route's reply
// from 200 to 401.
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");

// Builds {"op":op} plus at most one extra key. For example, step("pause","ms",6000) gives
// {"op":"pause","ms":6000}, and an empty key adds nothing.
QJsonObject step(const QString &op, const QString &key = {}, const QJsonValue &value = {})
{
    QJsonObject object{{QStringLiteral("op"), op}};
    if (!key.isEmpty())
        object.insert(key, value);
    return object;
}

QJsonObject typeStep(const QString &object, const QString &text)
{
    return {{QStringLiteral("op"), QStringLiteral("type")},
            {QStringLiteral("object"), object},
            {QStringLiteral("text"), text}};
}

// Defaults to 60 s. Step 11 passes 120000 so it can outlast several 15 s heartbeats before the 401
// ends the lesson.
QJsonObject waitStep(const QString &className, int timeoutMs = 60000)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), timeoutMs}};
}

// status_code carries the status the client acts on. The test answers 200 while the lesson should
// go on and 401 to expire the login.
QJsonObject heartbeatReply(int status)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), QJsonObject()}};
}

// Loads a picture the "screenshot" step saved in the artifacts folder. If the file is missing, the
// result is a null image.
QImage artifact(const QString &name)
{
    return QImage(QDir(artifactsDir()).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestLiveHeartbeatRoad : public QObject
{
    Q_OBJECT

private slots:
    void heartbeatUntilLoginExpires();
};

void TestLiveHeartbeatRoad::heartbeatUntilLoginExpires()
{
    SchoolServer server;
    QVERIFY(server.listen());
    // makeMedia writes the clip files here, and setStaticDir serves them, so the HD path request
    // below can be answered.
    QTemporaryDir media;
    QString error;
    QVERIFY2(SchoolLiveLesson(media.path()).makeMedia(&error), qPrintable(error));
    server.setStaticDir(media.path());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolReplayLesson::forumPage());
    // The event endpoint answers code 0, so posting the lesson events does not fail.
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    // Heartbeats succeed at first. The route is replaced with a 401 reply only after the 15 s
    // spacing has been checked.
    server.setRoute(SchoolRoute::json(kHeartbeatPath, heartbeatReply(200)));

    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    // The settings file is written before the client starts, so it is in place when the client
    // reads kavolo.ini.
    QVERIFY(folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}}));
    QTemporaryDir runtime;
    // The trailing numbers mark step indexes. Step 5 is the first home window, step 10 the second
    // screenshot and step 11 the wait for the home window's return; the counts checked below
    // depend on this order.
    const QJsonArray steps{
        waitStep(QStringLiteral("zorv::QtLoginForm")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), 60000}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        waitStep(QStringLiteral("zorv::HomeWidget")),                                                      // 5
        waitStep(QStringLiteral("zorv::QVideDlg")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 6000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("livereport-road-a")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 2000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("livereport-road-b")),  // 10
        // The expired login brings the home window back; the pupil quits.
        waitStep(QStringLiteral("zorv::HomeWidget"), 120000),                                              // 11
        step(QStringLiteral("pause"), QStringLiteral("ms"), 1000),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("trigger")}, {QStringLiteral("text"), QStringLiteral("退出")}},
    };
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The bus address points at a path that doesn't exist, so the client finds no session bus. The
    // steps go to the client as one compact JSON string.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    // The normal path waits for the client to quit by itself, so the guard kills it only if it is
    // still running, for example after a failed check.
    auto stop = qScopeGuard([&] {
        if (client.state() == QProcess::NotRunning)
            return;
        client.kill();
        client.waitForFinished(5000);
    });
    // One "step" event is written per finished step, so a count of 6 means steps 0–5 are done.
    auto stepsDone = [&] { return folder.probeEvents(QStringLiteral("step")).size(); };

    // Once the home window is up, the pupil picks the live lesson on the
    // course page.
    QVERIFY(server.waitFor([&] { return stepsDone() > 5; }, kRunTimeoutMs));
    // The command is queued only after the home step (index 5) has finished, so it reaches the
    // course page that the home window loads.
    server.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})")});

    // The clip plays: two pictures two seconds apart differ.
    QVERIFY(server.waitFor([&] { return stepsDone() > 10; }, kRunTimeoutMs));
    // Every finished step must report ok, and a failing step's whole record is printed as the
    // message.
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());
    QVERIFY(!server.requests(QLatin1Char('/') + SchoolLiveLesson::hdPath()).isEmpty());
    const QImage first = artifact(QStringLiteral("livereport-road-a"));
    const QImage second = artifact(QStringLiteral("livereport-road-b"));
    QVERIFY(!first.isNull() && !second.isNull());
    // Two screenshots taken 2 s apart differ only if the picture moved, which shows the clip is
    // playing rather than stuck.
    QVERIFY(first != second);

    // Heartbeats every 15 s while it plays.
    QVERIFY(server.waitFor([&] { return server.requests(kHeartbeatPath).size() >= 2; }, 60000));
    const auto beats = server.requests(kHeartbeatPath);
    // The expected gap is about 15000 ms, and the 13000–20000 window allows for timer drift on a
    // loaded machine.
    const qint64 gap = beats.at(0).time.msecsTo(beats.at(1).time);
    QVERIFY2(gap >= 13000 && gap <= 20000, qPrintable(QString::number(gap)));
    for (const SchoolRequest &beat : beats) {
        QCOMPARE(beat.method, QByteArray("POST"));
        // Every beat must be a POST carrying the login token "TOK" as Authorization and the lesson
        // id 123 from the tolive command.
        QCOMPARE(beat.header("Authorization"), QByteArray("TOK"));
        QCOMPARE(beat.bodyJson().value(QStringLiteral("lesson_id")).toString(), QStringLiteral("123"));
    }
    // Exactly 11 events means steps 0–10 are done and step 11 is still waiting. So the home window
    // has not come back while beats get 200.
    QCOMPARE(stepsDone(), 11);

    // The login expires: the next heartbeat's answer ends the lesson.
    const int beforeExpiry = server.requests(kHeartbeatPath).size();
    // The next heartbeat after this swap gets 401. That should close the lesson, bring the home
    // window back, and let steps 11–13 run to the quit.
    server.setRoute(SchoolRoute::json(kHeartbeatPath, heartbeatReply(401)));
    // The client has to end on its own through the quit step, with exit status normal and exit
    // code 0.
    QVERIFY(client.waitForFinished(kRunTimeoutMs));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QList<QJsonObject> done = folder.probeEvents(QStringLiteral("step"));
    QCOMPARE(done.size(), steps.size());
    for (const QJsonObject &event : done)
        QVERIFY2(event.value(QStringLiteral("ok")).toBool(), QJsonDocument(event).toJson().constData());
    // One heartbeat got the 401; none followed it.
    QCOMPARE(server.requests(kHeartbeatPath).size(), beforeExpiry + 1);

    // The lesson window went before the home window came back, and the
    // player was stopped after the 401.
    QString lastLesson;
    // Set only when a HomeWidget "shown" event follows a point where the lesson window's latest
    // event was "hidden", so the order of the two is checked.
    bool homeAfterLesson = false;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (className == QLatin1String("zorv::QVideDlg"))
            lastLesson = kind;
        if (className == QLatin1String("zorv::HomeWidget") && kind == QLatin1String("shown")
            && lastLesson == QLatin1String("hidden"))
            homeAfterLesson = true;
    }
    // The lesson window's last recorded event must be "hidden", meaning it was not left open.
    QCOMPARE(lastLesson, QStringLiteral("hidden"));
    QVERIFY(homeAfterLesson);
    // log.txt in the program folder is the client's log. The test reads it whole once the client
    // has exited.
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Finds the last entry of the heartbeat handler, which is the one that got the 401. "IN Stop
    // player" must appear after it, so the player was stopped in reaction to that reply.
    const int lastBeat = text.lastIndexOf(" 进入 handleHeartbeat。");
    QVERIFY(lastBeat >= 0);
    QVERIFY(text.indexOf("IN Stop player", lastBeat) > lastBeat);
}

// The test process itself needs no GUI; only the client it starts uses the display.
QTEST_GUILESS_MAIN(TestLiveHeartbeatRoad)
#include "tst_liveheartbeatroad.moc"
