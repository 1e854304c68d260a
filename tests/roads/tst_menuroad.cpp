// The exit on the real road: kavolo_testable on the X display with the local
// school server. The pupil logs in, answers the default-password notice and
// leaves by the close prompt's quit or by the tray's "退出"; the log uploader
// stand-in records how it was started.
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;

// Lets QTest::addColumn and QFETCH carry a QJsonArray of steps per row.
Q_DECLARE_METATYPE(QJsonArray)

namespace {

// Longer than the login test's limit: each row logs in, goes home and quits.
constexpr int kRunTimeoutMs = 90000;
// Posted once the pupil answers the default-password notice; checked for one report carrying the
// token.
const QString kSetDefaultPwd = QStringLiteral("/api/student/setDefaultPwd");
// Served only for the notice row, with is_confirm "0", so the notice dialog shows after login.
const QString kConfirmPwd = QStringLiteral("/api/student/confirmPwd");

// Unlike the login test's helper, this one has no waitText, and trigger puts its name under
// "text". An op like "close" carries only "op".
QJsonObject step(const QString &op, const QString &name = {}, const QString &value = {})
{
    QJsonObject object{{QStringLiteral("op"), op}};
    if (op == QLatin1String("wait"))
        object.insert(QStringLiteral("class"), name);
    else if (op == QLatin1String("type") || op == QLatin1String("click"))
        object.insert(QStringLiteral("object"), name);
    else if (op == QLatin1String("key"))
        object.insert(QStringLiteral("key"), name);
    else if (op == QLatin1String("screenshot") || op == QLatin1String("trigger"))
        object.insert(op == QLatin1String("trigger") ? QStringLiteral("text") : QStringLiteral("name"), name);
    if (!value.isEmpty())
        object.insert(QStringLiteral("text"), value);
    return object;
}

// The login, then the home window (a loaded machine may take a while over it).
QJsonArray login()
{
    return probe::login() + QJsonArray{probe::waitWindow(probe::kHomeWindow)};
}

} // namespace

// The server listens for the whole run, but its routes are rebuilt for each row because the rows
// serve different routes.
class TestMenuRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leave_data();
    void leave();

private:
    SchoolServer m_server;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_client;
};

void TestMenuRoad::initTestCase()
{
    QVERIFY(m_server.listen());
}

void TestMenuRoad::init()
{
    // Without clearing, the confirmPwd route added by the "prompt quit" row would stay for the
    // tray rows and show the notice there too.
    m_server.clearRoutes();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.clearRequests();
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    m_runtime = std::make_unique<QTemporaryDir>();
}

void TestMenuRoad::cleanup()
{
    if (m_client)
        endClient(*m_client);
    m_client.reset();
}

void TestMenuRoad::leave_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("sendrow");
    QTest::addColumn<QJsonArray>("leave");
    // Answers the notice with btnKnow, closes the home window, picks the close choice rdBtnClose
    // in CloseMsgForm and confirms with BtnOk.
    const QJsonArray prompt{step("wait", "zorv::QConfirmPwdDlg"), step("screenshot", "menu-road-notice"),
                            step("click", "btnKnow"),
                            step("wait", "zorv::HomeWidget"), step("close"), step("wait", "zorv::CloseMsgForm"),
                            step("screenshot", "menu-road-close-prompt"), step("click", "rdBtnClose"),
                            step("click", "BtnOk")};
    // Leaves by the tray menu entry whose text is "退出".
    const QJsonArray tray{step("wait", "zorv::HomeWidget"), step("trigger", "退出")};
    QTest::newRow("prompt quit") << QStringLiteral("TOK") << true << true << prompt;
    QTest::newRow("tray quit") << QStringLiteral("TOK") << false << true << tray;
    QTest::newRow("tray quit, no uploader") << QStringLiteral("TOK") << false << false << tray;
}

void TestMenuRoad::leave()
{
    QFETCH(QString, token);
    QFETCH(bool, notice);
    QFETCH(bool, sendrow);
    QFETCH(QJsonArray, leave);
    for (const SchoolRoute &route : SchoolLogin::routes(token))
        m_server.setRoute(route);
    if (notice) {
        m_server.setRoute(SchoolRoute::json(
            kConfirmPwd, QJsonObject{{QStringLiteral("status_code"), 200},
                                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_confirm"), QStringLiteral("0")}}}}));
    }
    if (sendrow)
        QVERIFY(m_folder->addSendrowStandin());
    QVERIFY(m_server.writeConf(m_folder->filePath(QStringLiteral("conf.json"))));
    // The classroom link's port, free for this run.
    const quint16 classPort = freeLoopbackPort();
    // config/log is set to true so the client writes the program log checked at the end.
    QVERIFY(m_folder->writeSettings({{QStringLiteral("config/pt"), QString::number(classPort)},
                                     {QStringLiteral("config/log"), QStringLiteral("true")}}));

    const QJsonArray steps = login() + leave;
    QProcessEnvironment env = probedClientEnvironment(m_runtime->path(), m_folder->probeFile(), steps);
    env.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::QConfirmPwdDlg,zorv::CloseMsgForm"));
    m_client = std::make_unique<QProcess>();
    // The runtime folder is the working folder; the program log lands there.
    QVERIFY(startClient(*m_client, *m_folder, env, m_runtime->path()));
    QVERIFY(m_client->waitForFinished(kRunTimeoutMs));
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);

    const QList<QJsonObject> steps_done = m_folder->probeEvents(QStringLiteral("step"));
    // Every step must have a record, and each must be ok.
    QCOMPARE(steps_done.size(), steps.size());
    for (const QJsonObject &done : steps_done)
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    if (notice) {
        const QVector<SchoolRequest> reports = m_server.requests(kSetDefaultPwd);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().header("Authorization"), token.toUtf8());
    }
    // No box was left to the probe: the exit showed no prompt of its own.
    for (const QJsonObject &modal : m_folder->probeEvents(QStringLiteral("modal")))
        QFAIL(QJsonDocument(modal).toJson().constData());

    const QList<QJsonObject> exits = m_folder->probeEvents(QStringLiteral("exit"));
    QCOMPARE(exits.size(), 1);
    QVERIFY(exits.first().value(QStringLiteral("shellCalls")).toArray().contains(QStringLiteral("showTaskBar")));

    if (sendrow) {
        // The uploader's record may be written after the client has exited, so it is polled for up
        // to 10 s.
        QVERIFY(waitFor([&] { return !m_folder->sendrowRecord().isEmpty(); }, 10000));
        const QJsonObject record = m_folder->sendrowRecord();
        const QJsonArray argv = record.value(QStringLiteral("argv")).toArray();
        // Two arguments, the second being "Token:". The token itself must match the row's token in
        // the record's "token" field.
        QCOMPARE(argv.size(), 2);
        QCOMPARE(argv.at(1).toString(), QStringLiteral("Token:"));
        QCOMPARE(record.value(QStringLiteral("token")).toString(), token);
        QCOMPARE(record.value(QStringLiteral("cwd")).toString(), QDir(m_folder->path()).canonicalPath());
    } else {
        QVERIFY(m_folder->sendrowRecord().isEmpty());
    }

    // The classroom link listens no more.
    QTcpSocket socket;
    // After the exit nothing may accept on the classroom port, so the connection attempt times out
    // after 1 s.
    socket.connectToHost(QStringLiteral("127.0.0.1"), classPort);
    QVERIFY(!socket.waitForConnected(1000));

    // The program log lands in the working folder, the Qt messages beside the program.
    const QByteArray log = readFile(QDir(m_runtime->path()).filePath(QStringLiteral("log.txt")))
                           + readFile(m_folder->filePath(QStringLiteral("log.txt")));
    // "In handleClose!" is required only for the prompt row; the tray rows pass whatever the log
    // holds.
    QVERIFY(log.contains("In handleClose!") || !notice);
    // The token may not appear as a whole word in either log.
    QVERIFY(!QString::fromUtf8(log).contains(QRegularExpression(QStringLiteral("\\bTOK\\b"))));
}

QTEST_GUILESS_MAIN(TestMenuRoad)
#include "tst_menuroad.moc"
