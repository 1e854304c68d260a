// The update on the real road: the test build of the client (kavolo_testable)
// in a program folder of its own, against the school server program serving
// a newer version, and a client killed in the middle of a download.
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "schoolserver/schoolupdate.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <memory>

using namespace kavolo::test;

namespace {

// One minute: the bound for the client to record its probe steps and for the server to see the
// download request it waits for.
constexpr int kRunTimeoutMs = 60000;

// Returns the object unchanged, so a step list reads as a row of step(...) calls whose braced
// key-value lists become QJsonObjects.
QJsonObject step(const QJsonObject &object)
{
    return object;
}

// The MD5 of a file's whole content, so a file can be compared with itself before and after a run
// without keeping its bytes.
QByteArray md5Of(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5);
}

} // namespace

// Each test function gets a fresh program folder, runtime directory and update source from init(),
// and cleanup() ends any client it started, so no run sees another's files or process.
class TestUpdateRoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newerVersionHandsOverToCopier();
    void killedDuringDownloadLeavesClientWorking();

private:
    void startClient(const QJsonArray &steps);
    bool stepsDone(int count) const;
    // The update source: a library and the copier stand-in as Swaplet.exe.
    void makeSource();

    // The client's own program folder: its settings, conf.json, probe file and whatever the update
    // writes into it.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_source;
    // Null until startClient(); cleanup() ends the process only when one was started.
    std::unique_ptr<QProcess> m_client;
};

void TestUpdateRoad::init()
{
    m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo_testable"));
    QVERIFY(m_folder->isValid());
    m_runtime = std::make_unique<QTemporaryDir>();
    // The source is made after the folder, and the folder's QVERIFY fails the test function before
    // the test body runs.
    makeSource();
}

void TestUpdateRoad::cleanup()
{
    if (m_client)
        endClient(*m_client);
    m_client.reset();
}

void TestUpdateRoad::makeSource()
{
    m_source = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFile(QDir(m_source->path()).filePath("libnew.so"), QByteArray(200000, 'n')));
    QVERIFY(QFile::copy(QDir(binDir()).filePath("swaplet_standin"), QDir(m_source->path()).filePath("Swaplet.exe")));
}

// The steps reach the client through its environment, together with the runtime directory and the
// probe file it records its events in; a later start replaces the process in m_client.
void TestUpdateRoad::startClient(const QJsonArray &steps)
{
    m_client = std::make_unique<QProcess>();
    QVERIFY(kavolo::test::startClient(*m_client, *m_folder,
                                      probedClientEnvironment(m_runtime->path(), m_folder->probeFile(), steps)));
}

// Counts recorded step events, not successful ones: whether they succeeded is checked separately,
// through failedStep() or the event's "ok" field.
bool TestUpdateRoad::stepsDone(int count) const
{
    return waitFor([&] { return m_folder->probeEvents(QStringLiteral("step")).size() >= count; }, kRunTimeoutMs);
}

void TestUpdateRoad::newerVersionHandsOverToCopier()
{
    QProcess server;
    const quint16 port = startSchoolServer(
        server, {QStringLiteral("--update-dir"), m_source->path(), QStringLiteral("--update-version"),
                 QStringLiteral("99.0.0.1"), QStringLiteral("--write-conf"), m_folder->filePath("conf.json")});
    QVERIFY(port != 0);
    QVERIFY(m_folder->writeSettings({{"config/autoLive", "1"}, {"config/SkipVer", "0"}}));

    // The update window, its title reading "下载完成" once the download is done, then a screenshot of
    // it.
    startClient({step({{"op", "wait"}, {"class", "zorv::UpdateLiveForm"}}),
                 step({{"op", "waitText"}, {"object", "label_Title"}, {"text", "下载完成"}}),
                 step({{"op", "screenshot"}, {"name", "update-road-done"}})});
    QVERIFY(stepsDone(3));
    QVERIFY2(failedStep(*m_folder).isEmpty(), qPrintable(failedStep(*m_folder)));
    const QString started = m_folder->filePath("swaplet-started.txt");
    QVERIFY(waitFor([&] { return QFile::exists(started); }, 10000));
    const QJsonObject record = QJsonDocument::fromJson(readFile(started)).object();
    QCOMPARE(record.value("arguments").toArray(), QJsonArray());
    // Canonical paths on both sides, so a temporary directory reached through a symbolic link
    // still compares equal.
    QCOMPARE(QDir(record.value("folder").toString()).canonicalPath(), QDir(m_folder->path()).canonicalPath());
    // The library lands in UpdateLive/ and the copier replaces "Swaplet" in the folder, without
    // its ".exe".
    QCOMPARE(readFile(m_folder->filePath("UpdateLive/libnew.so")), QByteArray(200000, 'n'));
    QCOMPARE(readFile(m_folder->filePath("Swaplet")), readFile(QDir(binDir()).filePath("swaplet_standin")));
    QVERIFY(QFile::exists(m_folder->filePath("UpdateLive/updateLive.xml")));
    server.terminate();
    server.waitForFinished(5000);
}

void TestUpdateRoad::killedDuringDownloadLeavesClientWorking()
{
    SchoolServer server;
    QVERIFY(server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    // The update is published before the hanging route is set, so the library's download path gets
    // a reply that never comes.
    server.publishUpdate(QStringLiteral("99.0.0.1"), QStringLiteral("log"), m_source->path());
    SchoolRoute hang;
    hang.method = "GET";
    hang.path = SchoolUpdate::filePath(QStringLiteral("libnew.so"));
    hang.reply.failure = SchoolReply::Failure::Hang;
    server.setRoute(hang);
    QVERIFY(server.writeConf(m_folder->filePath("conf.json")));
    // A copier already installed, with known content and owner-only permissions, to show that an
    // interrupted update leaves it as it was.
    QVERIFY(writeFile(m_folder->filePath("Swaplet"), "installed copier"));
    QVERIFY(QFile::setPermissions(m_folder->filePath("Swaplet"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner));
    QVERIFY(m_folder->writeSettings({{"config/autoLive", "1"}, {"config/SkipVer", "0"}}));
    const QByteArray program = md5Of(m_folder->program());

    startClient({});
    // The library's request proves the download has begun; the client is killed by SIGKILL at that
    // point, mid-download.
    QVERIFY(server.waitForRequest(hang.path, kRunTimeoutMs).has_value());
    ::kill(pid_t(m_client->processId()), SIGKILL);
    QVERIFY(m_client->waitForFinished(10000));
    // QProcess reports a process ended by a signal as a crash exit.
    QCOMPARE(m_client->exitStatus(), QProcess::CrashExit);

    // After the kill, the program file, the installed copier and the folder are as before: no
    // update record, and no copier started.
    QCOMPARE(md5Of(m_folder->program()), program);
    QCOMPARE(readFile(m_folder->filePath("Swaplet")), QByteArray("installed copier"));
    QVERIFY(!QFile::exists(m_folder->filePath("UpdateLive/updateLive.xml")));
    QVERIFY(!QFile::exists(m_folder->filePath("swaplet-started.txt")));

    // The next start reaches the login and checks again (this version skipped now).
    server.clearRequests();
    // Requests are cleared first, so the manifest wait below sees only the second start's request;
    // the probe file is removed so step counting starts again from zero.
    QFile::remove(m_folder->probeFile());
    QVERIFY(m_folder->writeSettings({{"config/autoLive", "1"}, {"config/SkipVer", "1"}, {"config/SkipVsn", "99.0.0.1"}}));
    startClient({step({{"op", "wait"}, {"class", "zorv::QtLoginForm"}})});
    QVERIFY(stepsDone(1));
    QVERIFY(m_folder->probeEvents(QStringLiteral("step")).first().value(QStringLiteral("ok")).toBool());
    // The skipped version is still looked up: the manifest is requested within 10 s.
    QVERIFY(server.waitForRequest(SchoolUpdate::manifestPath(), 10000).has_value());
    // No modal was recorded, so the skipped version brings up no dialog.
    QVERIFY(m_folder->probeEvents(QStringLiteral("modal")).isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateRoad)
#include "tst_updateroad.moc"
