// The way into the home window on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// probe logs a pupil in; the home window comes up with the course page, which
// asks for the login cookie through the page bridge.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollogin.h"
#include "schoolpagebridge.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 90000;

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

} // namespace

class TestHomeRoad : public QObject
{
    Q_OBJECT

private slots:
    void loginShowsHomeWithCoursePage();
};

void TestHomeRoad::loginShowsHomeWithCoursePage()
{
    SchoolServer server;
    QVERIFY(server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    // What the course page sends through the bridge once it runs.
    server.queuePageMessages(SchoolCoursePages::kCoursePage, {QStringLiteral(R"({"oper":"getcookie"})")});

    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    QTemporaryDir runtime;
    const QJsonArray steps{
        QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")},
                    {QStringLiteral("class"), QStringLiteral("zorv::QtLoginForm")},
                    {QStringLiteral("timeoutMs"), 60000}},
        // The login button is usable once the start-up update check has ended.
        QJsonObject{{QStringLiteral("op"), QStringLiteral("waitText")},
                    {QStringLiteral("object"), QStringLiteral("LoginBtn")},
                    {QStringLiteral("text"), QStringLiteral("立即登录")},
                    {QStringLiteral("timeoutMs"), 60000}},
        typeStep(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
        typeStep(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
        step(QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("Return")),
        // A loaded machine may take a while over the login and the page views.
        QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")},
                    {QStringLiteral("class"), QStringLiteral("zorv::HomeWidget")},
                    {QStringLiteral("timeoutMs"), 60000}},
        step(QStringLiteral("pause"), QStringLiteral("ms"), 8000),
        step(QStringLiteral("screenshot"), QStringLiteral("name"), QStringLiteral("home-road")),
    };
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

    QVERIFY(server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() >= steps.size(); },
                           kRunTimeoutMs));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // The home window "Vantrel" came, the login window went.
    bool homeShown = false;
    QString lastLoginEvent;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        if (className == QLatin1String("zorv::HomeWidget") && event.value(QStringLiteral("event")) == QLatin1String("shown"))
            homeShown = event.value(QStringLiteral("title")).toString() == QLatin1String("Vantrel");
        if (className == QLatin1String("zorv::QtLoginForm"))
            lastLoginEvent = event.value(QStringLiteral("event")).toString();
    }
    QVERIFY(homeShown);
    QCOMPARE(lastLoginEvent, QStringLiteral("hidden"));

    // The course page was asked for and answered the pupil's cookie with the token.
    const QVector<SchoolRequest> course = server.requests(SchoolCoursePages::kCourseList);
    QVERIFY(!course.isEmpty());
    QVERIFY(course.first().query.startsWith(QStringLiteral("zotimerv=")));
    QVERIFY(server.waitFor([&] {
        for (const QString &text : SchoolPageBridge::received(server, SchoolCoursePages::kCoursePage)) {
            const QJsonObject cookie = QJsonDocument::fromJson(text.toUtf8()).object();
            if (cookie.value(QStringLiteral("oper")) == QLatin1String("cookie")
                && cookie.value(QStringLiteral("zorv_edu_user_storage_token")) == QLatin1String("TOK"))
                return true;
        }
        return false;
    }, kRunTimeoutMs));
    QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QStringLiteral("home-road.png"))));
}

QTEST_GUILESS_MAIN(TestHomeRoad)
#include "tst_homeroad.moc"
