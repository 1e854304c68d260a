// The classroom program stand-in against the client's link server: it finds
// the port and the identity text in kavolo.ini above its folder, opens every
// connection with "check_key", records what it receives and plays its script.
#include "core/logging.h"
#include "core/settingskeys.h"
#include "home/primaryclass/cppsocketserver.h"
#include "startupfixture.h"
#include "testsupport.h"
#include "timescale.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTest>

#include <memory>

using kavolo::test::ProgramFolder;

namespace {

// How long a wait for the stand-in's end may take: longer on a slower build (timescale.h;
// waitFor() stretches its own).
const int kWaitMs = kavolo::test::scaledMs(30000);

QMutex g_mutex;
QList<QPair<QByteArray, QByteArray>> g_received;
zorv::CppSocketServer *g_server = nullptr;

// Answers every "check_key" as the home window does, with a command whose
// first field stands for the login token.
void onMessage(ZORVMSG *msg)
{
    {
        QMutexLocker lock(&g_mutex);
        g_received.append({QByteArray(msg->action), QByteArray(msg->msg)});
    }
    if (QByteArray(msg->action) == "check_key" && g_server)
        g_server->sender().SendMsg(QStringLiteral("primaryclassCmd"),
                                   QStringLiteral("tok***&***11***&***22***&***0***&***第%1次").arg(g_received.size()));
}

QList<QPair<QByteArray, QByteArray>> received()
{
    QMutexLocker lock(&g_mutex);
    return g_received;
}

QByteArray logText()
{
    return kavolo::test::readFile(QStringLiteral("log.txt"));
}

} // namespace

class TestQuenbrixStandin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
    }

    void init()
    {
        QMutexLocker lock(&g_mutex);
        g_received.clear();
    }

    void playsItsScriptOverTwoConnections()
    {
        const int logStart = logText().size();
        QFile::remove(zorv::settingsFilePath());
        // No client runs here: the folder's own program is only a placeholder.
        ProgramFolder folder(QStringLiteral("quenbrix_standin"), QStringLiteral("placeholder"));
        QVERIFY(folder.isValid());
        QVERIFY(folder.addQuenbrixStandin());
        QVERIFY(QFile::exists(QDir(folder.quenbrixDir()).filePath(QStringLiteral("resources/app.asar"))));
        const quint16 port = kavolo::test::freeLoopbackPort();
        QVERIFY(folder.writeSettings({{zorv::SettingsKey::kPort, QString::number(port)}}));
        // The stand-in leaves the first connection only once the answer to its "check_key" has
        // come: an answer still on its way when it hangs up is gone with the connection.
        QVERIFY(kavolo::test::writeFile(QDir(folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                                        "send gamma 1\nreceived 1\nreconnect\nsend closeWnd\n"));

        zorv::CppSocketServer server;
        g_server = &server;
        server.SetCallback(onMessage);
        emit server.SigStartServer(port);
        QVERIFY(kavolo::test::waitFor([&] { return server.IsServering(); }, 30000));

        QProcess program;
        program.setWorkingDirectory(folder.quenbrixDir());
        program.start(QDir(folder.quenbrixDir()).filePath(QStringLiteral("quenbrix")), {});
        QVERIFY(program.waitForStarted());

        QVERIFY(kavolo::test::waitFor([] { return received().size() >= 4; }, 30000));
        const auto got = received();
        QCOMPARE(got.size(), 4);
        QCOMPARE(got.at(0), qMakePair(QByteArray("check_key"), zorv::SettingsKey::kDefaultClassKey.toUtf8()));
        QCOMPARE(got.at(1), qMakePair(QByteArray("gamma"), QByteArray("1")));
        QCOMPARE(got.at(2).first, QByteArray("check_key"));
        QCOMPARE(got.at(3), qMakePair(QByteArray("closeWnd"), QByteArray()));
        QCOMPARE(logText().mid(logStart).count("****************************client:127.0.0.1"), 2);

        // Each connection got its own answer, whole and in UTF-8.
        QVERIFY(kavolo::test::waitFor([&] { return folder.quenbrixReceived().count('\n') >= 2; }, 30000));
        QCOMPARE(QString::fromUtf8(folder.quenbrixReceived()),
                 QStringLiteral("primaryclassCmd\ttok***&***11***&***22***&***0***&***第1次\n"
                                "primaryclassCmd\ttok***&***11***&***22***&***0***&***第3次\n"));

        const QJsonObject started = folder.quenbrixStarted();
        QCOMPARE(started.value(QStringLiteral("argv")).toArray().size(), 1);
        QCOMPARE(started.value(QStringLiteral("cwd")).toString(), QDir(folder.quenbrixDir()).canonicalPath());
        QCOMPARE(qint64(started.value(QStringLiteral("pid")).toDouble()), program.processId());

        // Without more script it stays connected.
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(kWaitMs));
        server.StopThread();
        g_server = nullptr;
    }

    void defaultPortAndOwnIdentityText()
    {
        // Port 1000 or below means 8989; both sides take the identity text
        // from their kavolo.ini.
        const kavolo::test::MachineLock portLock(kavolo::test::MachineLock::portName(8989));
        QVERIFY(portLock.isHeld());
        const QString key = QStringLiteral("ANOTHER_CLASSROOM_KEY_AB");
        QVERIFY(kavolo::test::writeFile(zorv::settingsFilePath(), "[config]\nclassKey=" + key.toUtf8() + "\n"));
        ProgramFolder folder(QStringLiteral("quenbrix_standin"), QStringLiteral("placeholder"));
        QVERIFY(folder.isValid());
        QVERIFY(folder.addQuenbrixStandin());
        QVERIFY(folder.writeSettings({{zorv::SettingsKey::kPort, QStringLiteral("1000")},
                                      {zorv::SettingsKey::kClassKey, key}}));
        QVERIFY(kavolo::test::writeFile(QDir(folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                                        "send to_home\nwait 100\nexit 3\n"));

        zorv::CppSocketServer server;
        server.SetCallback(onMessage);
        emit server.SigStartServer(1000);
        QVERIFY(kavolo::test::waitFor([&] { return server.IsServering(); }, 30000));

        QProcess program;
        program.start(QDir(folder.quenbrixDir()).filePath(QStringLiteral("quenbrix")), {});
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitCode(), 3);
        // The stand-in may end before the link's thread has read its last frame.
        QVERIFY(kavolo::test::waitFor([] { return received().size() >= 2; }, 30000));
        const auto got = received();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0), qMakePair(QByteArray("check_key"), key.toUtf8()));
        QCOMPARE(got.at(1).first, QByteArray("to_home"));
        server.StopThread();
        QFile::remove(zorv::settingsFilePath());
    }
};

QTEST_GUILESS_MAIN(TestQuenbrixStandin)
#include "tst_quenbrixstandin.moc"
