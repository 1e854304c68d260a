// Hand-up and the lesson review on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in and opens the live lesson from the course page; the chat page
// opens hand-up and the probe raises the hand; then the tutor ends the live
// while the server offers the review. The probe rates both teachers and sends
// the review; the live-ended dialog follows and the report poll begins.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollivelesson.h"
#include "schoollogin.h"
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
#include <QUrl>

using namespace kavolo::test;

namespace {

// Bound for each stepDone wait, which lasts until the client finishes a given probe step; 200000
// ms covers login, the fixed pauses and the live end together.
constexpr int kRunTimeoutMs = 200000;
// Bound given to each probe wait step in the script, and to the waitText step, for its class or
// text to show up.
constexpr int kStepTimeoutMs = 60000;

// Builds a probe step that waits until a widget of the given class appears, giving up after
// kStepTimeoutMs.
QJsonObject waitFor(const QString &className)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), kStepTimeoutMs}};
}

// Builds a step with one extra field, so step("pause", "ms", 300) gives {"op":"pause","ms":300}.
QJsonObject step(const QString &op, const QString &key, const QJsonValue &value)
{
    return {{QStringLiteral("op"), op}, {key, value}};
}

QJsonObject click(const QString &object)
{
    return step(QStringLiteral("click"), QStringLiteral("object"), object);
}

// A type step needs two fields, the target object and the text, so it cannot be built with step(),
// which takes only one.
QJsonObject typeStep(const QString &object, const QString &text)
{
    return {{QStringLiteral("op"), QStringLiteral("type")},
            {QStringLiteral("object"), object},
            {QStringLiteral("text"), text}};
}

// Looks the key up in the server's conf JSON and keeps only the URL's path, which is the form
// setRoute and waitForRequest take below; a key not in the conf gives an empty path.
QString pathOf(const SchoolServer &server, const QString &key)
{
    return QUrl(server.confJson().value(key).toString()).path();
}

} // namespace

// Qt Test class whose single private slot is run as a test case by QTEST_GUILESS_MAIN.
class TestLiveReviewRoad : public QObject
{
    Q_OBJECT

private slots:
    void handUpThenReviewAtTheEnd();
};

// Runs the whole road in one case: it builds the server and the program folder, launches the
// client with a step script, then checks the server's requests and the probe's events for content
// and order.
void TestLiveReviewRoad::handUpThenReviewAtTheEnd()
{
    QTemporaryDir media;
    QString error;
    // makeMedia writes the lesson media into the temporary directory; on failure its error text
    // becomes the test message.
    QVERIFY2(SchoolLiveLesson(media.path()).makeMedia(&error), qPrintable(error));
    SchoolServer server;
    // The server listens before any route is built from baseUrl() or confJson().
    QVERIFY(server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    // Login routes are set up with the token TOK.
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(SchoolLiveLesson::forumPage());
    // Route at the conf's checkIsShowComment path, answering status_code 200 with is_show as the
    // string "1".
    server.setRoute(SchoolRoute::json(pathOf(server, QStringLiteral("checkIsShowComment")),
                                      QJsonObject{{QStringLiteral("status_code"), 200},
                                                  {QStringLiteral("data"),
                                                   QJsonObject{{QStringLiteral("is_show"), QStringLiteral("1")}}}}));
    // The client reads the conf.json written from this server, so its requests come to this
    // server.
    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    // Writes the config/player setting as "1" before the client starts.
    QVERIFY(folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}}));

    // The course page opens the live lesson; its chat page opens hand-up.
    server.queuePageMessages(SchoolCoursePages::kCoursePage,
                             {QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})")});
    // Only open_hand_up, with hand_up_id "77", is queued before launch; live_end is queued later,
    // after the hand-up request has been checked.
    server.queuePageMessages(SchoolLiveLesson::forumName(),
                             {SchoolLiveLesson::roomMessage(QStringLiteral("open_hand_up"),
                                       QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("77")}})});

    // Step indexes count from zero, so stepDone(11) waits for the hand screenshot and the last
    // index is 20.
    const QJsonArray steps{
        waitFor(QStringLiteral("zorv::QtLoginForm")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), kStepTimeoutMs}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        waitFor(QStringLiteral("zorv::QVideDlg")),                                          // 5
        step(QStringLiteral("pause"), QStringLiteral("ms"), 8000),
        // The raise button shows while the pointer is over the lesson.
        step(QStringLiteral("hover"), QStringLiteral("object"), QStringLiteral("hand")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 300),
        click(QStringLiteral("hand")),                                                      // 9
        step(QStringLiteral("pause"), QStringLiteral("ms"), 2000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("livereview-road-hand")), // 11
        waitFor(QStringLiteral("zorv::Review")),                                            // 12: after live_end
        step(QStringLiteral("pause"), QStringLiteral("ms"), 1500),
        click(QStringLiteral("start5Btn")),
        click(QStringLiteral("start5Btn_2")),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("livereview-road-review")),
        click(QStringLiteral("sendMsgBtn")),
        waitFor(QStringLiteral("zorv::LiveEndDialog")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 5000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("livereview-road-ended")),
    };
    QTemporaryDir runtime;
    // The runtime directory lives until the test returns, because the running client is given its
    // path.
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Points the session bus at a socket path that does not exist.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    // The whole step list goes to the client as compact JSON in one environment variable.
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    // The review is the pupil's to answer, not the probe's.
    env.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::Review"));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    // The client's stdout and stderr appear in the test's own output.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    // The guard runs on every return, including a failed QVERIFY: it terminates the client and
    // kills it if it has not exited within 5 s.
    auto stop = qScopeGuard([&] {
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });
    // True once the probe has logged more than index step events, so stepDone(11) needs 12 of
    // them.
    const auto stepDone = [&](int index) {
        return server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; },
                              kRunTimeoutMs);
    };

    // The raised hand reaches the server.
    QVERIFY(stepDone(11));
    // The check waits for step 11, which lies 2 s after the click, so the hand-up request should
    // already have been recorded.
    const auto handUp = server.waitForRequest(pathOf(server, QStringLiteral("HandUp")), 10000);
    QVERIFY(handUp);
    // QCOMPARE needs the whole body to match: hand_up_id arrives as the number 77 although the
    // room message sent the string "77", while lesson_id and student_course_id stay strings, as in
    // the tolive message.
    QCOMPARE(handUp->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), QStringLiteral("123")},
                                              {QStringLiteral("hand_up_id"), 77},
                                              {QStringLiteral("student_course_id"), QStringLiteral("5")},
                                              {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")}}));

    // The tutor ends the live: the review, then the end dialog and the poll.
    server.clearRequests();
    // Requests were cleared just before, so later waits see only traffic that follows live_end.
    server.queuePageMessages(SchoolLiveLesson::forumName(),
                             {SchoolLiveLesson::roomMessage(QStringLiteral("live_end"),
                                       QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("2")}})});
    // Index steps.size() - 1, which is 20, is the final screenshot, so every step has been logged.
    QVERIFY(stepDone(steps.size() - 1));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // The two star clicks should give 5 for the main and the assistant teacher.
    const auto comment = server.waitForRequest(pathOf(server, QStringLiteral("AddLessonComment")), 10000);
    QVERIFY(comment);
    const QJsonObject body = comment->bodyJson();
    QCOMPARE(body.value(QStringLiteral("major_teacher_star")).toInt(), 5);
    QCOMPARE(body.value(QStringLiteral("assistant_teacher_star")).toInt(), 5);
    QCOMPARE(body.value(QStringLiteral("lesson_id")).toInt(), 123);
    const QString reportPath = pathOf(server, QStringLiteral("ReportStatus"));
    // At least two ReportStatus requests show a repeated poll; its first request must not come
    // before the comment request.
    QVERIFY(server.waitFor([&] { return server.requests(reportPath).size() >= 2; }, 10000));
    // The poll began only after the review was sent.
    QVERIFY(server.requests(reportPath).first().time >= comment->time);

    // The review was left to the steps; the end dialog came after it.
    int reviewAt = -1;
    // Index of the first shown event for each class; -1 means it never appeared.
    int endAt = -1;
    const QList<QJsonObject> events = folder.probeEvents();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject &event = events.at(i);
        const QString className = event.value(QStringLiteral("class")).toString();
        // Only shown events count; other probe events are skipped.
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("shown"))
            continue;
        if (className == QLatin1String("zorv::Review") && reviewAt < 0)
            reviewAt = i;
        if (className == QLatin1String("zorv::LiveEndDialog") && endAt < 0)
            endAt = i;
    }
    QVERIFY(reviewAt >= 0);
    // endAt > reviewAt also proves the end dialog appeared at all, since reviewAt is at least 0.
    QVERIFY(endAt > reviewAt);
    // Each screenshot step should have left a PNG of that name in artifactsDir().
    for (const QString &name : {QStringLiteral("livereview-road-hand"), QStringLiteral("livereview-road-review"),
                                QStringLiteral("livereview-road-ended")})
        QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(name + QStringLiteral(".png"))));
    // The client must still be running after the review and the end dialog.
    QCOMPARE(client.state(), QProcess::Running);
}

// The test process needs no GUI application; the GUI runs in the client process.
QTEST_GUILESS_MAIN(TestLiveReviewRoad)
#include "tst_livereviewroad.moc"
