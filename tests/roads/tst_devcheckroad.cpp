// The client's road to the device check: the test build of the client on the
// X display, with the probe reading the texts of widgets by object name; the
// pupil logs in, opens the check from the home window's left menu and ends it.
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;

class TestDevCheckRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void probeReadsTextsByName();
    void checkFromHomeWindow();
    void cleanup();

private:
    SchoolServer m_server;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QProcess> m_client;
};

void TestDevCheckRoad::cleanup()
{
    if (m_client)
        endClient(*m_client);
    m_client.reset();
}

void TestDevCheckRoad::initTestCase()
{
    QVERIFY(m_server.listen());
}

void TestDevCheckRoad::probeReadsTextsByName()
{
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    QTemporaryDir runtime;
    QVERIFY(m_server.writeConf(m_folder->filePath(QStringLiteral("conf.json"))));

    const QJsonArray steps{
        QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")}, {QStringLiteral("class"), QStringLiteral("zorv::QtLoginForm")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("text")}, {QStringLiteral("object"), QStringLiteral("labelFtPwd")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("text")}, {QStringLiteral("object"), QStringLiteral("noSuchWidget")}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("close")}}};
    m_client = std::make_unique<QProcess>();
    QVERIFY(startClient(*m_client, *m_folder, probedClientEnvironment(runtime.path(), m_folder->probeFile(), steps)));

    QVERIFY(m_server.waitFor([&] { return m_folder->probeEvents(QStringLiteral("step")).size() >= 3; }, 60000));
    const QList<QJsonObject> done = m_folder->probeEvents(QStringLiteral("step"));
    QCOMPARE(done[1].value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(done[1].value(QStringLiteral("text")).toString(), QStringLiteral("忘记密码"));
    QCOMPARE(done[2].value(QStringLiteral("ok")).toBool(), false);
    QVERIFY(!done[2].contains(QStringLiteral("text")));
}

namespace {

QJsonObject step(const QString &op, const QString &key = {}, const QJsonValue &value = {})
{
    QJsonObject object{{QStringLiteral("op"), op}};
    if (!key.isEmpty())
        object.insert(key, value);
    return object;
}

// This machine's memory in use, in percent, as /proc/meminfo tells it now.
int memoryInUse()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    qint64 available = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts.at(0) == "MemTotal:")
            total = parts.at(1).toLongLong();
        else if (parts.at(0) == "MemAvailable:")
            available = parts.at(1).toLongLong();
    }
    return total > 0 ? int((total - available) * 100 / total) : -1;
}

// The window events of a class, in order.
QList<QJsonObject> windowEvents(const ProgramFolder &folder, const QString &event, const QString &className)
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : folder.probeEvents(event)) {
        if (entry.value(QStringLiteral("class")).toString() == className)
            found << entry;
    }
    return found;
}

} // namespace

// A pupil logs in and opens the device check with the left menu's button: a
// modal window that reads this machine's load and the ping thread's verdict
// (a stand-in ping tool that reports 120 ms); "完成检测" ends it at once and
// the ping thread with it.
void TestDevCheckRoad::checkFromHomeWindow()
{
    const QString pingAddress = QStringLiteral("/api/teacher/config");
    m_server.clearRoutes();
    m_server.clearRequests();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRoute::json(
        pingAddress, QJsonObject{{QStringLiteral("status_code"), 200},
                                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("pull_domain"), QStringLiteral("127.0.0.1")}}}}));
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    QVERIFY(m_server.writeConf(m_folder->filePath(QStringLiteral("conf.json"))));
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());

    // The ping tool the client finds first on its PATH; it notes every run.
    const QString toolDir = QDir(runtime.path()).filePath(QStringLiteral("bin"));
    const QString runs = QDir(runtime.path()).filePath(QStringLiteral("ping-runs"));
    QVERIFY(QDir().mkpath(toolDir));
    const QString tool = QDir(toolDir).filePath(QStringLiteral("ping"));
    QVERIFY(writeFile(tool, QStringLiteral("#!/bin/sh\n"
                                           "echo run >> '%1'\n"
                                           "echo '4 packets transmitted, 4 received, 0% packet loss, time 3004ms'\n"
                                           "echo 'rtt min/avg/max/mdev = 110.100/120.000/130.512/3.210 ms'\n"
                                           "exit 0\n")
                                .arg(runs)
                                .toUtf8()));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    auto pingRuns = [&] { return readFile(runs).count('\n'); };

    auto with = [](QJsonObject object, const QString &key, const QJsonValue &value) {
        object.insert(key, value);
        return object;
    };
    // Indices below name the steps whose records are looked at.
    const QJsonArray filled = probe::login() + QJsonArray{
        probe::waitWindow(probe::kHomeWindow),
        step("click", "object", QStringLiteral("alivecheck")),                 // 6
        step("wait", "class", QStringLiteral("zorv::LiveCheckDialog")),
        // The network row turns "异常" within 5 s of the showing.
        with(with(step("waitText", "object", QStringLiteral("label_3")), QStringLiteral("text"), QStringLiteral("异常")),
             QStringLiteral("timeoutMs"), 5000),                                // 8
        step("text", "object", QStringLiteral("label_memory")),                // 9
        step("screenshot", "name", QStringLiteral("devcheck-road")),
        step("click", "object", QStringLiteral("checkDone")),                  // 11
        step("wait", "class", probe::kHomeWindow),
        step("pause", "ms", 3000)};
    const int kNetworkStep = 8;
    const int kMemoryStep = 9;
    const int kDoneStep = 11;

    QProcessEnvironment env = probedClientEnvironment(runtime.path(), m_folder->probeFile(), filled);
    env.insert(QStringLiteral("PATH"), toolDir + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    // The check and the close prompt are left to the steps.
    env.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::LiveCheckDialog,zorv::CloseMsgForm"));
    m_client = std::make_unique<QProcess>();
    QVERIFY(startClient(*m_client, *m_folder, env, runtime.path()));

    QVERIFY2(m_server.waitFor([&] { return m_folder->probeEvents(QStringLiteral("step")).size() >= int(filled.size()); },
                              120000),
             readFile(m_folder->probeFile()).constData());
    const QList<QJsonObject> done = m_folder->probeEvents(QStringLiteral("step"));
    QVERIFY2(failedStep(*m_folder).isEmpty(), qPrintable(failedStep(*m_folder)));

    // A modal window of its size and title over the home window.
    const QList<QJsonObject> shown = windowEvents(*m_folder, QStringLiteral("shown"), QStringLiteral("zorv::LiveCheckDialog"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().value(QStringLiteral("title")).toString(), QStringLiteral("Vantrel"));
    QCOMPARE(shown.first().value(QStringLiteral("width")).toInt(), 931);
    QCOMPARE(shown.first().value(QStringLiteral("height")).toInt(), 671);
    QVERIFY(shown.first().value(QStringLiteral("modal")).toBool());
    const qint64 shownAt = shown.first().value(QStringLiteral("ms")).toVariant().toLongLong();

    // The network row within 5 s; the memory row with this machine's figure.
    QVERIFY(done.at(kNetworkStep).value(QStringLiteral("ms")).toVariant().toLongLong() - shownAt < 5000);
    const QString memoryText = done.at(kMemoryStep).value(QStringLiteral("text")).toString();
    QVERIFY2(memoryText.startsWith(QStringLiteral("内存已用：")) && memoryText.endsWith(QLatin1Char('%')),
             qPrintable(memoryText));
    const int shownMemory = memoryText.mid(5, memoryText.size() - 6).toInt();
    QVERIFY2(qAbs(shownMemory - memoryInUse()) <= 5, qPrintable(memoryText));

    // "完成检测" ends the window within a second; the home window stays shown.
    const QList<QJsonObject> hidden = windowEvents(*m_folder, QStringLiteral("hidden"), QStringLiteral("zorv::LiveCheckDialog"));
    QCOMPARE(hidden.size(), 1);
    QVERIFY(hidden.first().value(QStringLiteral("ms")).toVariant().toLongLong() - done.at(kDoneStep).value(QStringLiteral("ms")).toVariant().toLongLong()
            < 1000);
    QVERIFY(windowEvents(*m_folder, QStringLiteral("hidden"), probe::kHomeWindow).isEmpty());

    // The ping thread ran while the check was open and runs no more.
    QVERIFY(pingRuns() >= 1);
    const int afterCheck = pingRuns();
    // After the proof (the window's hiding and the client's 3 s pause after
    // it were recorded): a ping thread still running would run the tool again.
    QTest::qWait(2500);
    QCOMPARE(pingRuns(), afterCheck);
}

QTEST_MAIN(TestDevCheckRoad)
#include "tst_devcheckroad.moc"
