// The client's road as far as it leads to the device check today: the test
// build of the client on the X display, with the probe reading the texts of
// widgets by object name (the check's rows are read the same way once the
// home window offers it).
#include "schoolconf.h"
#include "schoollogin.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;

// Starts the testable client as its own process against a local SchoolServer and drives it with
// probe steps passed in the environment; results come back as probe events in the program folder.
class TestDevCheckRoad : public QObject
{
    Q_OBJECT

private slots:
    void probeReadsTextsByName();
    void cleanup();

private:
    // Serves the configuration and login routes the client calls.
    SchoolServer m_server;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QProcess> m_client;
};

// Runs after each test: ask the client to end, kill it if it has not within 5 seconds, so no
// client outlives the test.
void TestDevCheckRoad::cleanup()
{
    if (m_client && m_client->state() != QProcess::NotRunning) {
        m_client->terminate();
        if (!m_client->waitForFinished(5000)) {
            m_client->kill();
            m_client->waitForFinished(5000);
        }
    }
    m_client.reset();
}

void TestDevCheckRoad::probeReadsTextsByName()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    QTemporaryDir runtime;
    QVERIFY(m_server.writeConf(m_folder->filePath(QStringLiteral("conf.json"))));

    // Wait for the login form, read two widgets by object name (the second does not exist), then
    // close the client.
    const QJsonArray steps{
        QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")}, {QStringLiteral("class"), QStringLiteral("zorv::QtLoginForm")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("text")}, {QStringLiteral("object"), QStringLiteral("labelFtPwd")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("text")}, {QStringLiteral("object"), QStringLiteral("noSuchWidget")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("close")}}};
    QProcessEnvironment env = clientEnvironment(runtime.path(), m_folder->probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Points D-Bus at a path that does not exist, so the client finds no session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    m_client = std::make_unique<QProcess>();
    m_client->setProcessEnvironment(env);
    // The client runs in the program folder, where conf.json was just written.
    m_client->setWorkingDirectory(m_folder->path());
    m_client->setProcessChannelMode(QProcess::ForwardedChannels);
    m_client->start(m_folder->program(), {});
    QVERIFY(m_client->waitForStarted(10000));

    // done[0] is the wait step, so entries 1 and 2 are the two text reads.
    QVERIFY(m_server.waitFor([&] { return m_folder->probeEvents(QStringLiteral("step")).size() >= 3; }, 60000));
    const QList<QJsonObject> done = m_folder->probeEvents(QStringLiteral("step"));
    QCOMPARE(done[1].value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(done[1].value(QStringLiteral("text")).toString(), QStringLiteral("忘记密码"));
    // An unknown object name fails its step and the event carries no text field.
    QCOMPARE(done[2].value(QStringLiteral("ok")).toBool(), false);
    QVERIFY(!done[2].contains(QStringLiteral("text")));
}

QTEST_MAIN(TestDevCheckRoad)
#include "tst_devcheckroad.moc"
