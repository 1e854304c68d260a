// A live lesson on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in as a new user would and opens the live lesson from the course
// page; the lesson's chat page relays the main teacher's live end, then the
// pupil's removal from the class. The probe answers the removal notice; the
// home window comes back and the lesson window goes.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollivelesson.h"
#include "schoollogin.h"
#include "schoolpagebridge.h"
#include "schoolrecordedlesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

namespace {

// Bounds each test-side wait on the probe's step events. One stepDone wait can cover several
// client steps, so this is longer than kStepTimeoutMs: stepDone(7) covers login, the lesson window
// and the first screenshot.
constexpr int kRunTimeoutMs = 150000;
// Sent to the client inside each wait and waitText step, so each of those steps gives up on its
// own after 60 seconds instead of the whole run stalling.
constexpr int kStepTimeoutMs = 60000;
// Forum messages are queued under this page name; it is also the page=forum that the forum page's
// script asks with.
const QString kForumPage = QStringLiteral("forum");

// Builds a step that waits for a window of the given class, with the per-step timeout.
QJsonObject waitFor(const QString &className)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), kStepTimeoutMs}};
}

// Builds a step with one operand under a chosen key: step("pause", "ms", 8000) gives
// {"op":"pause","ms":8000}.
QJsonObject step(const QString &op, const QString &key, const QJsonValue &value)
{
    return {{QStringLiteral("op"), op}, {key, value}};
}

// Builds a step that types text into the named object.
QJsonObject typeStep(const QString &object, const QString &text)
{
    return {{QStringLiteral("op"), QStringLiteral("type")},
            {QStringLiteral("object"), object},
            {QStringLiteral("text"), text}};
}

// The chat page as a stand-in school page named "forum".
SchoolRoute forumRoute()
{
    // The page is built once and shared by every reply of this route. Its only script is the
    // school page script with page=forum.
    static const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>forum</title>"
                                   "<style>body{margin:0;background:#12163a;color:#fff;font:14px sans-serif}"
                                   "h3{margin:12px}</style>"
                                   "<script src=\"/pages/school.js?page=forum\"></script>"
                                   "</head><body><h3>课堂讨论</h3></body></html>";
    SchoolRoute route;
    route.method = "GET";
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("Forum")).toString();
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

// Wraps an action and its data the way the chat page relays a room message,
// {"oper":"websocket","message":{"action":...,"data":...}}, as compact text ready to queue.
QString roomText(const QString &action, const QJsonObject &data)
{
    const QJsonObject message{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("websocket")},
                                                       {QStringLiteral("message"), message}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

class TestLiveRoomRoad : public QObject
{
    Q_OBJECT

private slots:
    void liveEndThenRemovedFromClass();
};

void TestLiveRoomRoad::liveEndThenRemovedFromClass()
{
    QTemporaryDir media;
    QString error;
    // The lesson's media files go into a temporary folder that becomes the server's static
    // directory; makeMedia fills error on failure.
    QVERIFY2(SchoolLiveLesson(media.path()).makeMedia(&error), qPrintable(error));
    SchoolServer server;
    QVERIFY(server.listen());
    // Routes come from the configuration, the login (answering with token TOK) and the course
    // pages, then the effects, lesson info and forum routes built on the server's own address.
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(forumRoute());
    // The configuration pointing at this server and the settings entry config/player=1 are written
    // into the program's folder before the client starts.
    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    QVERIFY(folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}}));

    // The course page opens the live lesson; its chat page then tells that the
    // main teacher ended the live.
    server.queuePageMessages(SchoolCoursePages::kCoursePage,
                             {QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})")});
    // The live_end message is queued before the client runs. The removal is queued only after step
    // 7, so it cannot reach the frame before the ended live has been shown.
    server.queuePageMessages(kForumPage,
                             {roomText(QStringLiteral("live_end"), QJsonObject{{QStringLiteral("teacher_type"), 1}})});

    // The client runs these steps in order, and the numbers beside some of them are their indexes.
    // For example, step 7, the first screenshot, is taken 8 seconds after the lesson window
    // appears.
    const QJsonArray steps{
        waitFor(QStringLiteral("zorv::QtLoginForm")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), kStepTimeoutMs}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        waitFor(QStringLiteral("zorv::QVideDlg")),                               // 5
        step(QStringLiteral("pause"), QStringLiteral("ms"), 8000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("liveroom-road-ended")), // 7
        waitFor(QStringLiteral("zorv::HomeWidget")),                             // 8: after the removal
        step(QStringLiteral("pause"), QStringLiteral("ms"), 2000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("liveroom-road-home")),
    };
    QTemporaryDir runtime;
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The session bus address names a path that does not exist, so the client gets no session bus
    // from the test machine.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    // The steps travel to the client as one compact JSON array in the environment.
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    // The client's output goes straight to the test's own output.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    // However the test leaves after this point, a failed QVERIFY included, the client is stopped:
    // first terminated, then killed if it has not ended within 5 seconds.
    auto stop = qScopeGuard([&] {
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });
    // A step counts as done once the probe holds more than index step events. For example, index 7
    // needs 8 events, steps 0 through 7.
    const auto stepDone = [&](int index) {
        return server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; },
                              kRunTimeoutMs);
    };

    // The lesson window shows the ended live; then the teacher removes the pupil.
    QVERIFY(stepDone(7));
    // The removal carries the reason 扰乱课堂, which the notice must later show as 踢出原因：扰乱课堂.
    server.queuePageMessages(kForumPage,
                             {roomText(QStringLiteral("out_side"),
                                       QJsonObject{{QStringLiteral("message"), QStringLiteral("扰乱课堂")}})});
    // After the last step is done, every step event must report ok; a failed one is printed whole.
    QVERIFY(stepDone(steps.size() - 1));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // The live end reached the frame before the removal.
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    // indexOf finds first occurrences, so the first handleOutSide entry must come after the first
    // handleLiveEnd entry.
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    const int ended = written.indexOf(QStringLiteral("进入 handleLiveEnd"));
    const int removed = written.indexOf(QStringLiteral("进入 handleOutSide"));
    QVERIFY(ended >= 0);
    QVERIFY(removed > ended);

    // The notice with the reason, answered; then the home window, and the
    // lesson window gone for good.
    int noticeAt = -1;
    int homeAt = -1;
    QString lastLessonEvent;
    // One pass over all probe events in order. noticeAt ends at the last answered modal holding
    // the reason text, and homeAt at the last HomeWidget shown after that notice. lastLessonEvent
    // keeps the latest event kind of the lesson window.
    const QList<QJsonObject> events = folder.probeEvents();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject &event = events.at(i);
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString className = event.value(QStringLiteral("class")).toString();
        if (kind == QLatin1String("modal")
            && event.value(QStringLiteral("texts")).toArray().contains(QStringLiteral("踢出原因：扰乱课堂"))) {
            QVERIFY(!event.value(QStringLiteral("answered")).toString().isEmpty());
            noticeAt = i;
        }
        if (noticeAt >= 0 && kind == QLatin1String("shown") && className == QLatin1String("zorv::HomeWidget"))
            homeAt = i;
        if (className == QLatin1String("zorv::QVideDlg"))
            lastLessonEvent = kind;
    }
    QVERIFY(noticeAt >= 0);
    QVERIFY(homeAt > noticeAt);
    // The lesson window's final event is hidden, so it was not shown again after the removal.
    QCOMPARE(lastLessonEvent, QStringLiteral("hidden"));
    QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QStringLiteral("liveroom-road-ended.png"))));
    QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QStringLiteral("liveroom-road-home.png"))));

    // The client is still running and answers a normal end.
    QCOMPARE(client.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestLiveRoomRoad)
#include "tst_liveroomroad.moc"
