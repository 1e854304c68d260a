// A live lesson on the real road: the test build of the client (kavolo_testable)
// on the X display against the local school server. A new pupil logs in, the
// course page asks for a live lesson, the lesson window comes up with the live
// frame, which loads the chat page, plays the teacher's stream on the library
// engine and sends the lesson-start event.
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 150000;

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

QJsonObject waitStep(const QString &className)
{
    return {{QStringLiteral("op"), QStringLiteral("wait")},
            {QStringLiteral("class"), className},
            {QStringLiteral("timeoutMs"), 60000}};
}

} // namespace

class TestLiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void courseCommandOpensLiveLesson();
};

void TestLiveRoad::courseCommandOpensLiveLesson()
{
    SchoolServer server;
    QVERIFY(server.listen());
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
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));

    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    QVERIFY(folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}}));
    QTemporaryDir runtime;
    const QJsonArray steps{
        waitStep(QStringLiteral("zorv::QtLoginForm")),
        // The login button is usable once the start-up update check has ended.
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), 60000}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        waitStep(QStringLiteral("zorv::HomeWidget")),
        // The pupil picks the live lesson on the course page (queued below).
        waitStep(QStringLiteral("zorv::QVideDlg")),
        QJsonObject{{QStringLiteral("op"), QStringLiteral("exists")},
                    {QStringLiteral("object"), QStringLiteral("playerdialog")}},
        step(QStringLiteral("pause"), QStringLiteral("ms"), 6000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("live-road")),
        // A second start closes the lesson and brings the home window back;
        // the pupil then quits from the tray menu.
        QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")},
                    {QStringLiteral("class"), QStringLiteral("zorv::HomeWidget")},
                    {QStringLiteral("timeoutMs"), 120000}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("trigger")}, {QStringLiteral("text"), QStringLiteral("退出")}},
    };
    const int homeStep = 5;
    const int screenshotStep = 9;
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
        if (client.state() == QProcess::NotRunning)
            return;
        client.kill();
        client.waitForFinished(5000);
    });

    QVERIFY(server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > homeStep; },
                           kRunTimeoutMs));
    server.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})")});
    QVERIFY(server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > screenshotStep; },
                           kRunTimeoutMs));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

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
    QVERIFY(server.waitFor([&] {
        for (const auto &request : server.requests(QStringLiteral("/sa"))) {
            for (const QJsonValue &record : QJsonDocument::fromJson(request.body).array()) {
                if (record.toObject().value(QStringLiteral("event")) == QLatin1String("begin_course"))
                    return true;
            }
        }
        return false;
    }, 30000));

    // A second start hands over to the running copy and ends; the running
    // copy closes the lesson, and the pupil quits.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(folder.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(folder.program(), {});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(client.waitForFinished(kRunTimeoutMs));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QList<QJsonObject> done = folder.probeEvents(QStringLiteral("step"));
    QCOMPARE(done.size(), steps.size());
    for (const QJsonObject &event : done)
        QVERIFY2(event.value(QStringLiteral("ok")).toBool(), QJsonDocument(event).toJson().constData());
    QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QStringLiteral("live-road.png"))));
}

QTEST_GUILESS_MAIN(TestLiveRoad)
#include "tst_liveroad.moc"
