// The login on the real road: the test build of the client (kavolo_testable)
// on the X display, against the local school server; the probe types, clicks
// and presses keys as a pupil would and records what the client shows.
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;

namespace {

// Used both as the limit for the probe's step records and for the client to finish by itself, so a
// slow run fails here rather than hanging.
constexpr int kRunTimeoutMs = 60000;

// Builds one probe step. The name goes under a key chosen by the op: "class" for wait, "object"
// for type, click and waitText, "key" for key, "name" for screenshot. Any other op carries only
// "op". For example, step("type", "PasswordEdit", " pw ") gives
// {"op":"type","object":"PasswordEdit","text":" pw "}.
QJsonObject step(const QString &op, const QString &name = {}, const QString &value = {})
{
    QJsonObject object{{QStringLiteral("op"), op}};
    if (op == QLatin1String("wait"))
        object.insert(QStringLiteral("class"), name);
    else if (op == QLatin1String("type") || op == QLatin1String("click") || op == QLatin1String("waitText"))
        object.insert(QStringLiteral("object"), name);
    else if (op == QLatin1String("key"))
        object.insert(QStringLiteral("key"), name);
    else if (op == QLatin1String("screenshot"))
        object.insert(QStringLiteral("name"), name);
    // An empty value adds no "text" field, so a step can never carry an empty text.
    if (!value.isEmpty())
        object.insert(QStringLiteral("text"), value);
    return object;
}

} // namespace

// One school server serves every test; each test gets a fresh program folder, runtime folder and
// client process. The client is ended in cleanup.
class TestLoginRoad : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: the server listens and takes the configuration and login routes for all four
    // tests.
    void initTestCase();
    // Requests are cleared so each test counts only its own. A failed QVERIFY here fails the test
    // before it starts.
    void init();
    // Resetting m_client makes a second call a no-op. passwordLoginOpensHomeWindow relies on this
    // when it calls cleanup itself.
    void cleanup();

    void passwordLoginOpensHomeWindow();
    void serverDownShowsAnsweredBox();
    void escapeKeepsWindowCloseButtonEnds();
    void probeFindsVisibleWidget();

private:
    // The conf must be written before the client starts, since it is written into the folder the
    // client runs from. Overrides replace entries of the server's conf, such as PostLogin.
    void start(const QJsonArray &steps, const QJsonObject &confOverrides = {});
    // Polls through the server's waitFor until at least count step records exist. Returns false
    // once kRunTimeoutMs passes.
    bool waitForSteps(int count) const;
    // Keeps the events' order, so first() and last() are the earliest and latest record for the
    // class.
    QList<QJsonObject> windowEvents(const QString &className) const;

    SchoolServer m_server;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_client;
};

void TestLoginRoad::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
}

void TestLoginRoad::init()
{
    m_server.clearRequests();
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    m_runtime = std::make_unique<QTemporaryDir>();
}

void TestLoginRoad::cleanup()
{
    if (m_client)
        endClient(*m_client);
    m_client.reset();
}

void TestLoginRoad::start(const QJsonArray &steps, const QJsonObject &confOverrides)
{
    QVERIFY(m_server.writeConf(m_folder->filePath(QStringLiteral("conf.json")), confOverrides));
    m_client = std::make_unique<QProcess>();
    // The probe gets its steps, its output file and the runtime folder through the environment.
    QVERIFY(startClient(*m_client, *m_folder, probedClientEnvironment(m_runtime->path(), m_folder->probeFile(), steps)));
}

bool TestLoginRoad::waitForSteps(int count) const
{
    return m_server.waitFor([&] { return m_folder->probeEvents(QStringLiteral("step")).size() >= count; },
                            kRunTimeoutMs);
}

QList<QJsonObject> TestLoginRoad::windowEvents(const QString &className) const
{
    QList<QJsonObject> events;
    for (const QJsonObject &event : m_folder->probeEvents()) {
        if (event.value(QStringLiteral("class")).toString() == className)
            events << event;
    }
    return events;
}

// The eight steps: wait for the login form, wait for the button text, screenshot, type phone, type
// password, press Return, wait for the home window, screenshot.
void TestLoginRoad::passwordLoginOpensHomeWindow()
{
    // The login button is usable once the start-up update check has ended.
    start({step("wait", "zorv::QtLoginForm"), step("waitText", "LoginBtn", "立即登录"),
           step("screenshot", "login-password-mode"),
           step("type", "phoneNumberEdit", "13800000000"), step("type", "PasswordEdit", " pw "),
           step("key", "Return"), step("wait", "zorv::HomeWidget"), step("screenshot", "login-road-home")});
    QVERIFY(waitForSteps(8));
    QVERIFY2(failedStep(*m_folder).isEmpty(), qPrintable(failedStep(*m_folder)));

    const QVector<SchoolRequest> logins = m_server.requests(SchoolLogin::kPostLogin);
    QCOMPARE(logins.size(), 1);
    // The password goes out exactly as typed, with its spaces kept.
    QCOMPARE(logins.first().body, QByteArray(R"({"mobile":"13800000000","password":" pw ","source":"dt"})"));
    // The Authorization header is sent but empty, since there is no token before login.
    QCOMPARE(logins.first().header("Authorization"), QByteArray());
    QVERIFY(logins.first().hasHeader("Authorization"));

    const QString token = m_folder->filePath(QStringLiteral("kvtoken.txt"));
    QCOMPARE(readFile(token), QByteArray("TOK"));
    // The mask 0x0FFF drops Qt's Owner bits and keeps the User, Group and Other bits. Only read
    // and write for the user may be set.
    QCOMPARE(QFile::permissions(token) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The login window was shown, then hidden once the home window came.
    const QList<QJsonObject> login = windowEvents(QStringLiteral("zorv::QtLoginForm"));
    // At least a shown and a hidden record.
    QVERIFY(login.size() >= 2);
    QCOMPARE(login.first().value(QStringLiteral("event")).toString(), QStringLiteral("shown"));
    QCOMPARE(login.last().value(QStringLiteral("event")).toString(), QStringLiteral("hidden"));
    QVERIFY(!windowEvents(probe::kHomeWindow).isEmpty());
    // The analytics report may arrive after the home window, so it is waited for.
    QVERIFY(m_server.waitFor([&] {
        for (const SchoolRequest &request : m_server.requests(SchoolLogin::kAnalytics)) {
            if (request.body.contains("login_success"))
                return true;
        }
        return false;
    }));

    // The client is ended before the log is read, so the log is complete; the later cleanup then
    // does nothing.
    cleanup();
    const QString log = QString::fromUtf8(readFile(m_folder->filePath(QStringLiteral("log.txt"))));
    QVERIFY(log.contains(QStringLiteral("JSON POST:")));
    // Word boundaries make "pw" match only as a whole word, not inside a longer word.
    QVERIFY(!log.contains(QRegularExpression(QStringLiteral("\\bpw\\b"))));
    QVERIFY(!log.contains(QRegularExpression(QStringLiteral("\\bTOK\\b"))));
}

void TestLoginRoad::serverDownShowsAnsweredBox()
{
    // PostLogin is pointed at a loopback port from freeLoopbackPort, so the login post does not
    // reach the school server's login route.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/api/student/login").arg(freeLoopbackPort());
    start({step("wait", "zorv::QtLoginForm"), step("waitText", "LoginBtn", "立即登录"),
           step("type", "phoneNumberEdit", "13800000000"), step("type", "PasswordEdit", "pw"),
           step("key", "Return")},
          {{QStringLiteral("PostLogin"), dead}});
    QVERIFY(waitForSteps(5));
    // The box may come after the fifth step record, so it is waited for separately.
    QVERIFY(m_server.waitFor([&] { return !m_folder->probeEvents(QStringLiteral("modal")).isEmpty(); },
                             kRunTimeoutMs));
    const QList<QJsonObject> boxes = m_folder->probeEvents(QStringLiteral("modal"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().value(QStringLiteral("class")).toString(), QStringLiteral("zorv::QMsgDlg"));
    QCOMPARE(boxes.first().value(QStringLiteral("title")).toString(), QStringLiteral("Vantrel"));
    QVERIFY(boxes.first().value(QStringLiteral("texts")).toArray().contains(QStringLiteral("网络异常，请稍后再试。")));
    // "answered" records the button the probe pressed to close the box.
    QCOMPARE(boxes.first().value(QStringLiteral("answered")).toString(), QStringLiteral("确定"));
    // A failed login writes no token file.
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("kvtoken.txt"))));
    QVERIFY(m_server.waitFor([&] {
        for (const SchoolRequest &request : m_server.requests(SchoolLogin::kAnalytics)) {
            if (request.body.contains("login_fail") && request.body.contains("reason_for_failure"))
                return true;
        }
        return false;
    }));
}

void TestLoginRoad::escapeKeepsWindowCloseButtonEnds()
{
    start({step("wait", "zorv::QtLoginForm"), step("key", "Escape"), step("click", "labelFtPwd"),
           step("wait", "zorv::QtLoginForm"), step("click", "btnClose")});
    // The run must end by itself: the last click on btnClose quits the client with exit code 0.
    QVERIFY(m_client->waitForFinished(kRunTimeoutMs));
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);

    const QList<QJsonObject> steps = m_folder->probeEvents(QStringLiteral("step"));
    QCOMPARE(steps.size(), 5);
    // Still there after Escape: the second wait found the window at once.
    QVERIFY(steps.at(3).value(QStringLiteral("ok")).toBool());
    const QList<QJsonObject> urls = m_folder->probeEvents(QStringLiteral("openUrl"));
    QCOMPARE(urls.size(), 1);
    // The opened URL must equal the conf's FindPwd after QUrl::fromUserInput normalises it.
    QCOMPARE(urls.first().value(QStringLiteral("url")).toString(),
             QUrl::fromUserInput(m_server.confJson().value(QStringLiteral("FindPwd")).toString()).toString());
    QCOMPARE(m_folder->probeEvents(QStringLiteral("quit")).size(), 1);
    // Neither Escape nor the forgotten-password link posts a login.
    QVERIFY(m_server.requests(SchoolLogin::kPostLogin).isEmpty());
}

QTEST_GUILESS_MAIN(TestLoginRoad)
// The probe's waitWidget step: a visible widget of a class inside the current
// window, with its geometry there; a class that never shows fails the step;
// with "visible": false the step waits for the class to be gone.
void TestLoginRoad::probeFindsVisibleWidget()
{
    // The steps are indexed 0 wait, 1 found, 2 missing, 3 gone, 4 stillThere. found uses the
    // probe's default timeout; the others use 300 ms.
    const QJsonObject found{{QStringLiteral("op"), QStringLiteral("waitWidget")},
                            {QStringLiteral("class"), QStringLiteral("QLineEdit")}};
    const QJsonObject missing{{QStringLiteral("op"), QStringLiteral("waitWidget")},
                              {QStringLiteral("class"), QStringLiteral("zorv::SEffectDialog")},
                              {QStringLiteral("timeoutMs"), 300}};
    QJsonObject gone = missing;
    gone.insert(QStringLiteral("visible"), false);
    QJsonObject stillThere = found;
    stillThere.insert(QStringLiteral("visible"), false);
    stillThere.insert(QStringLiteral("timeoutMs"), 300);
    start({step("wait", "zorv::QtLoginForm"), found, missing, gone, stillThere});
    QVERIFY(waitForSteps(5));
    const QList<QJsonObject> steps = m_folder->probeEvents(QStringLiteral("step"));
    QVERIFY(steps.at(1).value(QStringLiteral("ok")).toBool());
    // No SEffectDialog shows within 300 ms, so the step fails.
    QVERIFY(!steps.at(2).value(QStringLiteral("ok")).toBool());
    // "visible": false waits for the class to be gone.
    QVERIFY(steps.at(3).value(QStringLiteral("ok")).toBool());
    // The line edit stays visible, so waiting 300 ms for it to go fails.
    QVERIFY(!steps.at(4).value(QStringLiteral("ok")).toBool());
    // One widget record, for the step that found one.
    const QList<QJsonObject> widgets = m_folder->probeEvents(QStringLiteral("widget"));
    QCOMPARE(widgets.size(), 1);
    // "index" is the step index, here 1, the found step.
    QCOMPARE(widgets.first().value(QStringLiteral("index")).toInt(), 1);
    QCOMPARE(widgets.first().value(QStringLiteral("class")).toString(), QStringLiteral("QLineEdit"));
    const QJsonArray geometry = widgets.first().value(QStringLiteral("geometry")).toArray();
    QCOMPARE(geometry.size(), 4);
    // The first two values are non-negative and the last two positive, as a position inside the
    // window and a non-empty size would be.
    QVERIFY(geometry.at(0).toInt() >= 0 && geometry.at(1).toInt() >= 0);
    QVERIFY(geometry.at(2).toInt() > 0 && geometry.at(3).toInt() > 0);
}

#include "tst_loginroad.moc"
