// Start-up of the built client, as processes: the configuration check and its
// box, the single instance seen from a second start, a copy killed without
// cleaning up, and what the first copy sets up before its event loop.
// The test build kavolo_testable (same main and libraries, plus a probe that
// reports and answers boxes) runs where the test must see inside; it is
// always copied in under the name "kavolo".
#include "startupfixture.h"
#include "testsupport.h"
#include "timescale.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace kavolo::test;

namespace {

// A start or an end of the client: waitFor() stretches it with the build (timescale.h), the
// waits on the process itself are given scaledMs() of it.
constexpr int kStartTimeoutMs = 30000;

// Where the client's single-instance socket lies for a given runtime folder.
QString socketPath(const QTemporaryDir &runtime)
{
    return QDir(runtime.path()).filePath(QStringLiteral("kavolo"));
}

struct Client
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Variables of the test's environment the client does not get.
    QStringList removed;

    void start(const ProgramFolder &folder, const QTemporaryDir &runtime, const QStringList &arguments = {},
               const QProcessEnvironment &extra = {}, const QString &workingDir = QString())
    {
        QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        for (const QString &key : removed)
            env.remove(key);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workingDir.isEmpty() ? folder.path() : workingDir);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(folder.program(), arguments);
    }

    ~Client()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

// Only this user may reach the socket.
void verifyOwnerOnly(const QString &path)
{
    const QFileInfo info(path);
    QCOMPARE(info.ownerId(), uint(::geteuid()));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
}

bool waitForEvent(const ProgramFolder &folder, const QString &event)
{
    return waitFor([&] { return !folder.probeEvents(event).isEmpty(); }, kStartTimeoutMs);
}

// The test takes the place of a running copy: it listens on the client's
// socket name and keeps what each connection sent.
class FakeFirstCopy
{
public:
    explicit FakeFirstCopy(const QString &name)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_listening = m_server.listen(name);
    }
    bool isListening() const { return m_listening; }
    // Whether a connection came within timeoutMs (it stays pending for nextMessage).
    bool waitForConnection(int timeoutMs)
    {
        return m_server.hasPendingConnections() || m_server.waitForNewConnection(timeoutMs);
    }
    // Everything the next connection sent, once its peer closed it.
    bool nextMessage(QByteArray *message, int timeoutMs = 5000)
    {
        if (!waitForConnection(timeoutMs))
            return false;
        QLocalSocket *socket = m_server.nextPendingConnection();
        QByteArray data;
        QElapsedTimer elapsed;
        elapsed.start();
        while (socket->state() == QLocalSocket::ConnectedState && elapsed.elapsed() < timeoutMs)
            socket->waitForReadyRead(100);
        data = socket->readAll();
        delete socket;
        *message = data;
        return true;
    }

private:
    QLocalServer m_server;
    bool m_listening = false;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // The box of a broken installation is shown and answered, and the
    // program ends with -1, whether or not another copy runs.
    void missingConfiguration_data()
    {
        QTest::addColumn<bool>("otherCopyRunning");
        QTest::newRow("alone") << false;
        QTest::newRow("while another copy runs") << true;
    }

    void missingConfiguration()
    {
        QFETCH(bool, otherCopyRunning);
        QTemporaryDir runtime;
        ProgramFolder first(QStringLiteral("kavolo_testable"));
        Client firstClient;
        if (otherCopyRunning) {
            QVERIFY(first.isValid() && first.writeConf());
            firstClient.start(first, runtime);
            QVERIFY(waitForEvent(first, QStringLiteral("running")));
        }

        ProgramFolder broken(QStringLiteral("kavolo_testable"));
        QVERIFY(broken.isValid());
        Client client;
        client.start(broken, runtime);
        QVERIFY(client.process->waitForFinished(kavolo::test::scaledMs(kStartTimeoutMs)));
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 255);

        const QList<QJsonObject> boxes = broken.probeEvents(QStringLiteral("modal"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().value(QStringLiteral("title")).toString(), QStringLiteral("提示"));
        QCOMPARE(boxes.first().value(QStringLiteral("text")).toString(), QStringLiteral("配置文件异常，请重新安装。"));
        QCOMPARE(boxes.first().value(QStringLiteral("icon")).toInt(), 1); // QMessageBox::Information
        QCOMPARE(boxes.first().value(QStringLiteral("buttons")).toArray().size(), 1);
        QVERIFY(broken.probeEvents(QStringLiteral("running")).isEmpty());
        if (otherCopyRunning)
            QCOMPARE(firstClient.process->state(), QProcess::Running);
    }

    // The browser runtime's start: started as root without the sandbox switch
    // (the engine cannot sandbox root and would end the program at once) the
    // runtime adds the switch itself and says so once in the log, and the
    // program goes on to the box of the missing configuration as with the
    // switch. A runtime that cannot start is logged and shown in a box.
    void browserRuntimeStart_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("sandboxVariable");
        QTest::addColumn<bool>("helperMissing");
        QTest::addColumn<bool>("sandboxNote");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("boxIcon");

        const QString noConfiguration = QStringLiteral("配置文件异常，请重新安装。");
        const QString noRuntime = QStringLiteral("浏览器组件无法启动，请重新安装。");
        QTest::newRow("root, empty switches") << "" << false << false << true << noConfiguration << 1;
        QTest::newRow("root, other switches") << "--disable-gpu" << false << false << true << noConfiguration << 1;
        QTest::newRow("root, sandbox switch given") << "--no-sandbox --disable-gpu" << false << false << false
                                                    << noConfiguration << 1;
        QTest::newRow("root, sandbox variable set") << "" << true << false << false << noConfiguration << 1;
        QTest::newRow("helper program missing") << "--no-sandbox --disable-gpu" << false << true << false
                                                << noRuntime << 3;
    }

    void browserRuntimeStart()
    {
        QFETCH(QString, flags);
        QFETCH(bool, sandboxVariable);
        QFETCH(bool, helperMissing);
        QFETCH(bool, sandboxNote);
        QFETCH(QString, boxText);
        QFETCH(int, boxIcon);
        if (::geteuid() != 0 && !helperMissing)
            QSKIP("needs an effective user root");

        QTemporaryDir runtime;
        ProgramFolder folder(QStringLiteral("kavolo_testable"));
        QVERIFY(folder.isValid());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        Client client;
        if (sandboxVariable)
            extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        else
            client.removed << QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
        if (helperMissing)
            extra.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), folder.filePath(QStringLiteral("none/QtWebEngineProcess")));
        client.start(folder, runtime, {}, extra);
        QVERIFY(client.process->waitForFinished(kavolo::test::scaledMs(kStartTimeoutMs)));
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 255);

        const QList<QJsonObject> boxes = folder.probeEvents(QStringLiteral("modal"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().value(QStringLiteral("title")).toString(), QStringLiteral("提示"));
        QCOMPARE(boxes.first().value(QStringLiteral("text")).toString(), boxText);
        QCOMPARE(boxes.first().value(QStringLiteral("icon")).toInt(), boxIcon);
        QVERIFY(folder.probeEvents(QStringLiteral("running")).isEmpty());

        const QString log = QString::fromUtf8(readFile(folder.filePath(QStringLiteral("log.txt"))));
        QCOMPARE(log.count(QStringLiteral("the browser runtime starts with --no-sandbox")), sandboxNote ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("浏览器组件启动失败：the browser helper program is missing: ")
                           + folder.filePath(QStringLiteral("none/QtWebEngineProcess"))),
                 helperMissing ? 1 : 0);
    }

    // A second start hands over its last argument and ends at once, without
    // a window and without taking over the Qt message log.
    void secondStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("two arguments") << QStringList{"x", "y"} << QByteArray("y");
        QTest::newRow("one argument") << QStringList{"lesson=42"} << QByteArray("lesson=42");
        QTest::newRow("Chinese argument") << QStringList{"a", "课程"} << QStringLiteral("课程").toUtf8();
        QTest::newRow("no arguments") << QStringList() << QByteArray();
    }

    void secondStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, sent);
        QTemporaryDir runtime;
        FakeFirstCopy firstCopy(socketPath(runtime));
        QVERIFY(firstCopy.isListening());

        ProgramFolder folder(QStringLiteral("kavolo_testable"));
        QVERIFY(folder.isValid() && folder.writeConf());
        QVERIFY(folder.writeSettings({{QStringLiteral("config/log"), QStringLiteral("true")}}));
        Client client;
        client.start(folder, runtime, arguments);
        // The hand-over starts when the second copy connects: from then on it
        // may wait up to 30 s for its write, and it must not need that long.
        // (The program's own start before that may be slow on a loaded machine.)
        QElapsedTimer sinceConnected;
        QElapsedTimer elapsed;
        elapsed.start();
        while (client.process->state() != QProcess::NotRunning && elapsed.elapsed() < kavolo::test::scaledMs(kStartTimeoutMs)) {
            if (!sinceConnected.isValid() && firstCopy.waitForConnection(20))
                sinceConnected.start();
            else
                client.process->waitForFinished(20);
        }
        QVERIFY(client.process->state() == QProcess::NotRunning || client.process->waitForFinished(kavolo::test::scaledMs(kStartTimeoutMs)));
        QVERIFY2(sinceConnected.isValid() || firstCopy.waitForConnection(0), "the second copy never connected");
        const qint64 took = sinceConnected.isValid() ? sinceConnected.elapsed() : 0;
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);
        // Well below the 30 s the write may take, with room for the steps
        // after it on a loaded machine.
        QVERIFY2(took < 15000, qPrintable(QStringLiteral("%1 ms after connecting").arg(took)));

        QByteArray message;
        QVERIFY(firstCopy.nextMessage(&message));
        QCOMPARE(message, sent);

        QVERIFY(folder.probeEvents(QStringLiteral("shown")).isEmpty());
        QVERIFY(folder.probeEvents(QStringLiteral("running")).isEmpty());
        const QList<QJsonObject> exits = folder.probeEvents(QStringLiteral("exit"));
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.first().value(QStringLiteral("messageHandler")).toBool(), false);
        // It went through the task bar and tray steps before it ended.
        const QStringList calls = exits.first().value(QStringLiteral("shellCalls")).toVariant().toStringList();
        QCOMPARE(calls, QStringList({"showTaskBar", "findTrayOverflowToolbar", "removeDeadTrayIcons", "findTrayToolbar"}));
    }

    // Two real copies: the first keeps running, the second ends with 0; after
    // the first is killed without cleaning up, the next start is the first copy.
    void killedCopyLeavesNoLock()
    {
        QTemporaryDir runtime;
        ProgramFolder folder(QStringLiteral("kavolo"));
        QVERIFY(folder.isValid() && folder.writeConf());
        Client first;
        first.start(folder, runtime);
        QVERIFY(waitFor([&] { return QFileInfo::exists(socketPath(runtime)); }, kStartTimeoutMs));
        verifyOwnerOnly(socketPath(runtime));

        Client second;
        second.start(folder, runtime, {QStringLiteral("x"), QStringLiteral("y")});
        QVERIFY(second.process->waitForFinished(kStartTimeoutMs));
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(first.process->state(), QProcess::Running);

        first.process->kill(); // SIGKILL: the socket file stays behind
        QVERIFY(first.process->waitForFinished(kStartTimeoutMs));
        QVERIFY(QFileInfo::exists(socketPath(runtime)));

        ProgramFolder next(QStringLiteral("kavolo_testable"));
        QVERIFY(next.isValid() && next.writeConf());
        Client third;
        third.start(next, runtime);
        QVERIFY2(waitForEvent(next, QStringLiteral("running")), "the next start did not become the first copy");

        Client fourth;
        fourth.start(folder, runtime);
        QVERIFY(fourth.process->waitForFinished(kStartTimeoutMs));
        QCOMPARE(fourth.process->exitCode(), 0);
        QCOMPARE(third.process->state(), QProcess::Running);
        verifyOwnerOnly(socketPath(runtime));
    }

    // What the first copy sets up from its settings, and the end of its loop.
    void firstCopy_data()
    {
        QTest::addColumn<QString>("devMode");
        QTest::addColumn<QString>("inheritedDebugging");
        QTest::addColumn<QString>("logSetting");
        QTest::addColumn<QString>("remoteDebugging"); // empty: not set
        QTest::addColumn<bool>("qtLog");

        QTest::newRow("defaults") << "" << "" << "" << "" << true;
        QTest::newRow("developer mode") << "1" << "" << "true" << "127.0.0.1:9999" << true;
        QTest::newRow("developer switch not 1") << "yes" << "" << "true" << "" << true;
        QTest::newRow("inherited debugging port dropped") << "0" << "0.0.0.0:9999" << "true" << "" << true;
        QTest::newRow("Qt log off") << "0" << "" << "false" << "" << false;
    }

    void firstCopy()
    {
        QFETCH(QString, devMode);
        QFETCH(QString, inheritedDebugging);
        QFETCH(QString, logSetting);
        QFETCH(QString, remoteDebugging);
        QFETCH(bool, qtLog);

        QTemporaryDir runtime;
        QTemporaryDir workingDir;
        ProgramFolder folder(QStringLiteral("kavolo_testable"));
        QVERIFY(folder.isValid() && folder.writeConf());
        QList<QPair<QString, QString>> settings;
        if (!devMode.isEmpty())
            settings << qMakePair(QStringLiteral("config/ldev"), devMode);
        if (!logSetting.isEmpty())
            settings << qMakePair(QStringLiteral("config/log"), logSetting);
        QVERIFY(folder.writeSettings(settings));
        const QByteArray earlier = QByteArrayLiteral("earlier line\n");
        QVERIFY(writeFile(folder.filePath(QStringLiteral("log.txt")), earlier));

        const QString marker = QStringLiteral("probe warning 警告 %1").arg(QDateTime::currentMSecsSinceEpoch());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("KAVOLO_TEST_WARN"), marker);
        extra.insert(QStringLiteral("KAVOLO_TEST_QUIT"), QStringLiteral("1"));
        if (!inheritedDebugging.isEmpty())
            extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), inheritedDebugging);
        Client client;
        // Started from another folder: the Qt log still goes beside the program.
        client.start(folder, runtime, {}, extra, workingDir.path());
        QVERIFY(client.process->waitForFinished(kavolo::test::scaledMs(kStartTimeoutMs)));
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);

        const QList<QJsonObject> running = folder.probeEvents(QStringLiteral("running"));
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first().value(QStringLiteral("applicationName")).toString(), QStringLiteral("kavolo"));
        const QJsonValue debugging = running.first().value(QStringLiteral("remoteDebugging"));
        QCOMPARE(debugging.isNull(), remoteDebugging.isEmpty());
        QCOMPARE(debugging.toString(), remoteDebugging);
        QCOMPARE(running.first().value(QStringLiteral("messageHandler")).toBool(), qtLog);
        QCOMPARE(running.first().value(QStringLiteral("cefInitialized")).toBool(), true);
        // The start-up's own reference and the one of the context's hidden page view.
        QCOMPARE(running.first().value(QStringLiteral("cefUsers")).toInt(), 2);

        // The browser switches, in order, once each, behind the environment's own.
        QStringList switches{QStringLiteral("--disable-spell-checking"), QStringLiteral("--disable-extensions"),
                             QStringLiteral("--disable-pdf-extension"), QStringLiteral("--enable-direct-write"),
                             QStringLiteral("--allow-file-access-from-files"),
                             QStringLiteral("--renderer-process-limit=1"),
                             QStringLiteral("--force-device-scale-factor=1"), QStringLiteral("--no-proxy-server")};
        const bool lowEnd = !devMode.isEmpty() && devMode != QLatin1String("0");
        if (lowEnd)
            switches << QStringLiteral("--enable-low-end-device-mode") << QStringLiteral("--enable-low-res-tiling");
        QStringList applied;
        for (const QJsonValue &value : running.first().value(QStringLiteral("cefSwitches")).toArray())
            applied << value.toString();
        QCOMPARE(applied, switches);
        QCOMPARE(running.first().value(QStringLiteral("chromiumFlags")).toString(),
                 QStringLiteral("--no-sandbox --disable-gpu ") + switches.join(QLatin1Char(' ')));
        if (devMode.isEmpty()) {
            QSettings written(folder.filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
            QCOMPARE(written.value(QStringLiteral("config/ldev")).toString(), QStringLiteral("0"));
        }
        QCOMPARE(folder.probeEvents(QStringLiteral("shown")).first().value(QStringLiteral("class")).toString(),
                 QStringLiteral("zorv::QtLoginForm"));

        // The browser runtime is stopped once, after the loop and before the
        // application object goes.
        const QList<QJsonObject> quits = folder.probeEvents(QStringLiteral("quit"));
        QCOMPARE(quits.size(), 1);
        QCOMPARE(quits.first().value(QStringLiteral("cefInitialized")).toBool(), true);
        const QList<QJsonObject> exits = folder.probeEvents(QStringLiteral("exit"));
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.first().value(QStringLiteral("cefInitialized")).toBool(), false);
        QCOMPARE(exits.first().value(QStringLiteral("cefUsers")).toInt(), 0);

        if (logSetting.isEmpty()) {
            QSettings written(folder.filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
            QCOMPARE(written.value(QStringLiteral("config/log")).toString(), QStringLiteral("true"));
        }

        const QString log = QString::fromUtf8(readFile(folder.filePath(QStringLiteral("log.txt"))));
        QVERIFY(log.startsWith(QString::fromUtf8(earlier)));
        const QRegularExpression line(
            QStringLiteral("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}) (\\S+)::0:\\t%1\\r\\n\\r\\n")
                .arg(QRegularExpression::escape(marker)));
        const QRegularExpressionMatch match = line.match(log);
        QCOMPARE(match.hasMatch(), qtLog);
        if (qtLog) {
            const QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
            QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
            QCOMPARE(match.captured(2), when.toString(QStringLiteral("ddd")));
        } else {
            QVERIFY(!log.contains(marker));
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
