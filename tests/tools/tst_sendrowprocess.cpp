// The log uploader as a program, copied into a program folder made at test
// time: it ends the folder's client, uploads with the token from the
// environment without showing it anywhere, runs once at a time, and takes
// over the lock of a copy that was killed.
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "toolfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

namespace {

// The single upload path used for every route, request lookup and conf.json entry in these tests.
const QString kUploadPath = QStringLiteral("/api/common/uploadClientLog");
// A distinctive token, so any copy of it in output or logs is caught by a plain substring search.
const QByteArray kToken = "tok-9f3a61c2e8";

// display: null keeps the test's own; otherwise no platform is named and
// DISPLAY is this value (empty: no display at all).
void startSendrow(QProcess &process, const ProgramFolder &folder, const QStringList &arguments,
                  const QByteArray &token = QByteArray(), const QString &display = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // probe.jsonl in the program folder receives the program's probe records;
    // uploadsWithoutShowingTheToken searches it for a "shown" entry.
    env.insert(QStringLiteral("KAVOLO_TEST_PROBE"), folder.filePath(QStringLiteral("probe.jsonl")));
    // The variable is removed first so a token from the test's own environment never reaches the
    // child; a null token leaves it unset.
    env.remove(QStringLiteral("KAVOLO_TOKEN"));
    if (!token.isNull())
        env.insert(QStringLiteral("KAVOLO_TOKEN"), QString::fromUtf8(token));
    // A null display keeps the inherited variables. An empty but non-null value, such as
    // QStringLiteral(""), removes every display variable and sets none.
    if (!display.isNull()) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
    }
    process.setProcessEnvironment(env);
    // The folder is also the working directory, so anything the program resolves relative to its
    // current directory stays inside the folder.
    process.setWorkingDirectory(folder.path());
    process.start(folder.filePath(QStringLiteral("Sendrow")), arguments);
}

// An X display number that no server holds (no socket, no lock file).
QString unusedDisplay()
{
    // Tries the 1000 numbers from 917 to 1916 and returns the first one with neither a socket nor
    // a lock file. For example, if only /tmp/.X11-unix/X917 exists, the result is ":918".
    for (int number = 917; number < 1917; ++number) {
        const QString n = QString::number(number);
        if (!QFile::exists("/tmp/.X11-unix/X" + n) && !QFile::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
    // Empty only when every number is taken; the caller verifies that it is not empty.
    return QString();
}

} // namespace

class TestSendrowProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void uploadsWithoutShowingTheToken();
    void uploadsAfterItsDisplayIsGone();
    void secondCopyEndsAtOnce();
    void killedCopysLockIsTakenOver();

private:
    void prepare(ProgramFolder &folder) const;
    // One server for the whole class: it starts listening once in initTestCase and is reset before
    // each test function in init.
    SchoolServer m_server;
};

void TestSendrowProcess::initTestCase()
{
    QVERIFY(m_server.listen());
}

void TestSendrowProcess::init()
{
    // Runs before every test function, each of which then sets its own route.
    m_server.reset();
}

void TestSendrowProcess::prepare(ProgramFolder &folder) const
{
    // Copies Sendrow_testable in as Sendrow, gives it one log to upload, and points conf.json's
    // LogUpload at this server's upload path.
    QVERIFY(folder.installProgram(QStringLiteral("Sendrow_testable"), QStringLiteral("Sendrow")));
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "a log line\n"));
    QVERIFY(folder.write(QStringLiteral("conf.json"),
                         QJsonDocument(QJsonObject{{"LogUpload", m_server.url(kUploadPath)}}).toJson()));
}

void TestSendrowProcess::uploadsWithoutShowingTheToken()
{
    // A refusal makes the program write its own log, which must not hold the token either.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 401}, {"message", "m"}, {"data", "d"}}));
    ProgramFolder folder;
    prepare(folder);
    // A dummy client named kavolo runs in the folder; it must exit within one second of Sendrow
    // finishing, which shows that Sendrow ends the folder's client.
    QVERIFY(folder.installProgram(QStringLiteral("dummyclient"), QStringLiteral("kavolo")));
    std::unique_ptr<QProcess> client(startDummy(folder.filePath(QStringLiteral("kavolo"))));
    QCOMPARE(client->state(), QProcess::Running);

    QProcess sendrow;
    // The empty display runs Sendrow with no display at all, yet it must still exit normally with
    // code 0.
    startSendrow(sendrow, folder, {QStringLiteral("Token:")}, kToken, QStringLiteral(""));
    QVERIFY(sendrow.waitForFinished(60000));
    QCOMPARE(sendrow.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sendrow.exitCode(), 0);
    QVERIFY(client->waitForFinished(1000));

    const QVector<SchoolRequest> requests = m_server.requests(kUploadPath);
    QCOMPARE(requests.size(), 1);
    // The token must reach the server as the Authorization header of the single request.
    QCOMPARE(requests.first().header("Authorization"), kToken);
    QVERIFY(!folder.exists(QStringLiteral("log/a.log")));
    const QByteArray output = sendrow.readAllStandardOutput() + sendrow.readAllStandardError();
    // Output is checked for a known progress line so that the search for the token below is made
    // against output the program actually wrote.
    QVERIFY(output.contains("进入操作线程"));
    QVERIFY(!output.contains(kToken));
    const QByteArray ownLog = folder.read(QStringLiteral("log/Sendrow.log"));
    // The refusal's message "m" and data "d" end the program's own log.
    QVERIFY(ownLog.endsWith(" -- Msg:m -- Data:d"));
    QVERIFY(!ownLog.contains(kToken));
    // Built, never shown.
    QVERIFY(!folder.read(QStringLiteral("probe.jsonl")).contains("\"shown\""));
}

void TestSendrowProcess::uploadsAfterItsDisplayIsGone()
{
    // It inherits the client's display, which may end with the client (xvfb-run): it never uses it.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}}));
    ProgramFolder folder;
    prepare(folder);
    // Sendrow gets a display number that no server holds, as if the client's display had already
    // gone.
    const QString display = unusedDisplay();
    QVERIFY(!display.isEmpty());
    QProcess sendrow;
    startSendrow(sendrow, folder, {QStringLiteral("Token:")}, kToken, display);
    QVERIFY(sendrow.waitForFinished(60000));
    QCOMPARE(sendrow.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sendrow.exitCode(), 0);
    QCOMPARE(m_server.requests(kUploadPath).size(), 1);
    QVERIFY(!folder.exists(QStringLiteral("log/a.log")));
    // On a 200 answer no zip is left in log, unlike the hanging server in tst_sendrowlimit, where
    // the archive is kept.
    QVERIFY(QDir(folder.filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.zip")}).isEmpty());
}

void TestSendrowProcess::secondCopyEndsAtOnce()
{
    SchoolRoute slow = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}});
    // The 4000 ms reply delay keeps the first copy busy uploading while the second one starts.
    slow.reply.delayMs = 4000;
    m_server.setRoute(slow);
    ProgramFolder folder;
    prepare(folder);

    QProcess first;
    startSendrow(first, folder, {QStringLiteral("Token:")}, kToken);
    // Waiting for the first request ensures the first copy is mid-upload, and so already running,
    // before the second starts.
    QVERIFY(m_server.waitForRequest(kUploadPath, 30000));

    // b.log is written after the first copy has packed its logs; if the second copy packed
    // anything, b.log would change or vanish.
    QVERIFY(folder.write(QStringLiteral("log/b.log"), "written meanwhile"));
    QProcess second;
    QElapsedTimer timer;
    timer.start();
    startSendrow(second, folder, {QStringLiteral("Token:")}, kToken);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    // The first copy is still running, so the second one ended without waiting for it.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    // Only the first copy's request reached the server.
    QCOMPARE(m_server.requests(kUploadPath).size(), 1);
    // The second copy packed nothing.
    QCOMPARE(folder.read(QStringLiteral("log/b.log")), QByteArray("written meanwhile"));
}

void TestSendrowProcess::killedCopysLockIsTakenOver()
{
    SchoolRoute hang = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}});
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    ProgramFolder folder;
    prepare(folder);

    QProcess killed;
    startSendrow(killed, folder, {QStringLiteral("Token:")}, kToken);
    QVERIFY(m_server.waitForRequest(kUploadPath, 30000));
    // kill() ends the process at once, leaving it no chance to remove its lock, as the next check
    // confirms.
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("Sendrow.lock"))));

    // A normal route and a cleared request list, so the count below counts only the next copy's
    // upload.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}}));
    m_server.clearRequests();
    QVERIFY(folder.write(QStringLiteral("log/b.log"), "after the crash"));
    QProcess next;
    startSendrow(next, folder, {QStringLiteral("Token:")}, kToken);
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(m_server.requests(kUploadPath).size(), 1);
    // b.log is gone, so the next copy took over the stale lock and uploaded instead of ending.
    QVERIFY(!folder.exists(QStringLiteral("log/b.log")));
}

QTEST_MAIN(TestSendrowProcess)
#include "tst_sendrowprocess.moc"
