// Lessons opened on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server, with the
// classroom program stand-in beside it. The pupil logs in; the course page
// then sends, one after the other, a public course (the open-course window
// comes, its back button leads home), a primary-class live lesson (the
// entering box, the classroom program gets the token and closes itself) and a
// recorded lesson (the lesson window "videoform").
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollogin.h"
#include "schoolpagebridge.h"
#include "schoolrecordedlesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kStepTimeoutMs = 60000;

QJsonObject waitFor(const QString &className)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), kStepTimeoutMs}};
}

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

} // namespace

class TestOpeningRoad : public QObject
{
    Q_OBJECT

private slots:
    void publicPrimaryAndRecordedLessons();
};

void TestOpeningRoad::publicPrimaryAndRecordedLessons()
{
    QTemporaryDir media;
    SchoolRecordedLesson lesson(media.path());
    QString error;
    QVERIFY2(lesson.makeMedia(&error), qPrintable(error));

    SchoolServer server;
    QVERIFY(server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolRecordedLesson::lessonListPage());
    QJsonObject data = SchoolRecordedLesson::lessonData(server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    data.insert(QStringLiteral("lesson_name_custom_show"), QStringLiteral("公开课A"));
    data.insert(QStringLiteral("course_mode"), 2);
    server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(data)));

    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    QVERIFY(folder.addQuenbrixStandin());
    // The classroom program closes itself a while after it got its answer.
    QVERIFY(writeFile(QDir(folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                      "wait 4000\nsend closeWnd\n"));

    const QJsonArray steps{
        waitFor(QStringLiteral("zorv::QtLoginForm")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), kStepTimeoutMs}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        waitFor(QStringLiteral("zorv::HomeWidget")),                                         // 5: public course queued
        waitFor(QStringLiteral("zorv::OpenCourseFrame")),                                    // 6
        step(QStringLiteral("pause"), QStringLiteral("ms"), 4000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-open-course")),
        step(QStringLiteral("click"), QStringLiteral("object"), QStringLiteral("backBtn")),
        waitFor(QStringLiteral("zorv::HomeWidget")),                                         // 10: primary class queued
        waitFor(QStringLiteral("zorv::QMsgDlg")),                                            // 11
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-entering")),
        step(QStringLiteral("pause"), QStringLiteral("ms"), 6000),
        waitFor(QStringLiteral("zorv::HomeWidget")),                                         // 14: recorded lesson queued
        waitFor(QStringLiteral("zorv::QVideDlg")),                                           // 15
        step(QStringLiteral("pause"), QStringLiteral("ms"), 3000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("opening-road-lesson")),
    };

    QTemporaryDir runtime;
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    auto stop = qScopeGuard([&] {
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });

    auto stepDone = [&](int index) {
        return server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; }, kRunTimeoutMs);
    };
    const QString course = SchoolCoursePages::kCoursePage;

    // The public course, from the course page once the home window is up.
    QVERIFY(stepDone(5));
    server.queuePageMessages(course, {QStringLiteral(R"({"oper":"topubreplay","lesson_id":"123","student_course_id":"9"})")});
    QVERIFY(server.waitForRequest(QStringLiteral("/watch-video/pub/live-playback/123"), kRunTimeoutMs));

    // Back home: the primary-class live lesson.
    QVERIFY(stepDone(10));
    server.clearRequests();
    server.queuePageMessages(
        course, {QStringLiteral(R"({"oper":"tolive","lesson_id":"12","student_course_id":"5","teach_type":"2"})")});
    QVERIFY(server.waitFor([&] { return !folder.quenbrixReceived().isEmpty(); }, kRunTimeoutMs));
    QVERIFY2(folder.quenbrixReceived().startsWith("primaryclassCmd\tTOK***&***12***&***5***&***"),
             folder.quenbrixReceived().constData());
    QCOMPARE(folder.quenbrixStarted().value(QStringLiteral("argv")).toArray().size(), 1);
    QVERIFY(server.requests(QStringLiteral("/api/video/lessonInfo")).isEmpty());

    // The program closed itself, the home window is back: a recorded lesson.
    QVERIFY(stepDone(14));
    server.queuePageMessages(
        course, {QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})")});
    const std::optional<SchoolRequest> info = server.waitForRequest(QStringLiteral("/api/video/lessonInfo"), kRunTimeoutMs);
    QVERIFY(info);
    QCOMPARE(info->header("Authorization"), QByteArray("TOK"));

    QVERIFY(server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() >= steps.size(); },
                           kRunTimeoutMs));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // What the pupil saw, in order: the open-course window, the entering box
    // without buttons, the lesson window; the home window hidden in between.
    QStringList shown;
    bool enteringBoxWithoutButtons = false;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString className = event.value(QStringLiteral("class")).toString();
        if (kind == QLatin1String("shown") && className != QLatin1String("zorv::HomeWidget")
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
        QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

QTEST_GUILESS_MAIN(TestOpeningRoad)
#include "tst_openingroad.moc"
