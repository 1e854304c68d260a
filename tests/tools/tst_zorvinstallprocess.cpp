// The installer and the uninstaller as programs: the installer runs from a
// package folder …/pkg/zorvInstall against an update server made at test time,
// with its own HOME and XDG folders; the uninstaller then runs from the install
// folder. The probe ticks, clicks and answers as a user would.
#include "tools/setup/vantrellauncher.h"
#include "tools/shared/qpublictool.h"

#include "testsupport.h"
#include "toolfixture.h"
#include "updatesite.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

namespace {

const QString kDoneText = QStringLiteral("Vantrel在线安装完成，请在桌面双击快捷图标启动。");
const QString kFailedText = QStringLiteral("Vantrel在线安装失败，请检查网络后重新安装。");

// Reads the probe file as JSON lines and returns, in file order, each object whose "event" field
// equals event. A line that is not a JSON object, such as the empty piece after the last newline,
// yields an empty object and never matches.
QList<QJsonObject> probeEvents(const QString &probe, const QString &event)
{
    QList<QJsonObject> events;
    const QList<QByteArray> lines = readFile(probe).split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() == event)
            events.append(object);
    }
    return events;
}

// Copies a built program from binDir() to target, creating the target's folder first, then adds
// the owner execute bit to whatever mode the copy got. It returns false if either step fails, and
// QFile::copy also fails when target already exists.
bool copyProgram(const QString &program, const QString &target)
{
    QDir().mkpath(QFileInfo(target).path());
    return QFile::copy(QDir(binDir()).filePath(program), target)
           && QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

// A user's HOME with its XDG folders; the data home has a Chinese name.
struct UserHome
{
    // Creates the Desktop folder and the data home inside the temporary HOME so that both programs
    // find them. The mkpath results are not checked.
    UserHome()
    {
        QDir().mkpath(desktop());
        QDir().mkpath(dataHome());
    }
    QString dataHome() const { return dir.filePath(QStringLiteral("数据")); }
    QString desktop() const { return dir.filePath(QStringLiteral("Desktop")); }
    // The install folder is zorv under the data home. The data home's non-ASCII name also runs
    // through every path the programs write and read back.
    QString installDir() const { return dataHome() + QStringLiteral("/zorv"); }
    QString applicationsEntry() const { return dataHome() + QStringLiteral("/applications/Vantrel.desktop"); }
    QString desktopEntry() const { return desktop() + QStringLiteral("/Vantrel.desktop"); }

    // The child starts from the system environment with HOME and the XDG data and config homes
    // moved into this temporary folder and the probe path set. Any inherited KAVOLO_TEST_ANSWER is
    // removed so that a value from the runner's own environment cannot answer the child's boxes.
    // Callers add KAVOLO_TEST_CLICKS afterwards.
    QProcessEnvironment environment(const QString &probe) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("KAVOLO_TEST_PROBE"), probe);
        env.remove(QStringLiteral("KAVOLO_TEST_ANSWER"));
        return env;
    }

    // The temporary HOME and everything under it are deleted when the UserHome goes out of scope.
    QTemporaryDir dir;
};

struct ProgramRun
{
    // -1 marks a timed-out or crashed run, so it can never equal the 0 or 1 the tests expect.
    int exitCode = -1;
    QString probe;
};

// Runs program to its end with env, using the program's own folder as the working directory.
// stderr goes to the test log and stdout is discarded. On timeout the probe's content is printed
// to show how far the program got, then the process is killed and exitCode stays -1.
ProgramRun runProgram(const QString &program, const QProcessEnvironment &env, const QString &probe, int timeoutMs = 120000)
{
    ProgramRun run;
    run.probe = probe;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setWorkingDirectory(QFileInfo(program).path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(timeoutMs)) {
        qWarning().noquote() << "program did not end; it reported:\n" << readFile(probe);
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash counts as -1 even if exitCode() holds a leftover value.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace

class TestZorvInstallProcess : public QObject
{
    Q_OBJECT

private slots:
    void installThenUninstall();
    void failedDownloadExitsWithOne();

private:
    // …/pkg/zorvInstall with the two programs, a plugin, a.json and conf.json.
    QString makePackage(const QTemporaryDir &dir, const UpdateSite &site);
};

// Lays out the package under dir and returns its path. If any copy or write fails it returns an
// empty string, which the tests check before running anything.
QString TestZorvInstallProcess::makePackage(const QTemporaryDir &dir, const UpdateSite &site)
{
    const QString package = dir.filePath(QStringLiteral("pkg/zorvInstall"));
    if (!copyProgram(QStringLiteral("zorvInstall_testable"), package + QStringLiteral("/zorvInstall"))
        || !copyProgram(QStringLiteral("zorvUnInstall_testable"), package + QStringLiteral("/zorvUnInstall"))
        || !writeFile(package + QStringLiteral("/platforms/libq.so"), "platform plugin")
        || !writeFile(package + QStringLiteral("/a.json"), "{\"a\":1}") || !site.writeConf(package))
        return QString();
    return package;
}

void TestZorvInstallProcess::installThenUninstall()
{
    UpdateSite site;
    QVERIFY(site.isValid());
    // The dummyclient binary is served as kavolo.exe, so the installed kavolo must equal it byte
    // for byte.
    const QByteArray client = readFile(QDir(binDir()).filePath(QStringLiteral("dummyclient")));
    QVERIFY(!client.isEmpty());
    site.addFile(QStringLiteral("kavolo.exe"), client);
    site.addFile(QStringLiteral("sub/x.so"), randomBytes(5000));
    site.addFile(QStringLiteral("Qt5Core.dll"), randomBytes(7000));
    site.addFile(QStringLiteral("readme.bin"), randomBytes(100));
    // The files are published before the installer starts.
    site.publish();

    QTemporaryDir work;
    UserHome home;
    const QString package = makePackage(work, site);
    QVERIFY(!package.isEmpty());
    const QString installDir = home.installDir();

    // One client runs from the install folder, another from elsewhere.
    QVERIFY(copyProgram(QStringLiteral("dummyclient"), installDir + QStringLiteral("/kavolo")));
    QVERIFY(copyProgram(QStringLiteral("dummyclient"), work.filePath(QStringLiteral("elsewhere/kavolo"))));
    // Two clients run during the install. Afterwards ours must have ended and other must still be
    // running, so the installer stops only the client in its own install folder.
    std::unique_ptr<QProcess> ours(startDummy(installDir + QStringLiteral("/kavolo")));
    std::unique_ptr<QProcess> other(startDummy(work.filePath(QStringLiteral("elsewhere/kavolo"))));
    QVERIFY(ours && other);

    const QString probe = work.filePath(QStringLiteral("install-probe.jsonl"));
    QProcessEnvironment env = home.environment(probe);
    // The probe performs these clicks in the installer in the listed order.
    env.insert(QStringLiteral("KAVOLO_TEST_CLICKS"), QStringLiteral("checkBox_Linse,pushButton,pushButton=欢迎新同学"));
    // The timeout here is 30 s instead of the default 120 s.
    const ProgramRun install = runProgram(package + QStringLiteral("/zorvInstall"), env, probe, 30000);
    QCOMPARE(install.exitCode, 0);

    const QList<QJsonObject> boxes = probeEvents(probe, QStringLiteral("modal"));
    // A successful run shows exactly one box, and it carries the done text.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).value(QStringLiteral("text")).toString(), kDoneText);
    QVERIFY(ours->waitForFinished(1000));
    QVERIFY(!other->waitForFinished(200));
    // The client outside the folder is stopped here so that it does not outlive the test.
    other->kill();
    other->waitForFinished();

    // The package's structure, then the downloads.
    QCOMPARE(readFile(installDir + QStringLiteral("/platforms/libq.so")), QByteArray("platform plugin"));
    QCOMPARE(readFile(installDir + QStringLiteral("/a.json")), QByteArray("{\"a\":1}"));
    QVERIFY(QFileInfo(installDir + QStringLiteral("/conf.json")).isFile());
    QVERIFY(QFileInfo(installDir + QStringLiteral("/zorvInstall")).isExecutable());
    QVERIFY(QFileInfo(installDir + QStringLiteral("/zorvUnInstall")).isExecutable());
    QCOMPARE(readFile(installDir + QStringLiteral("/kavolo")), client);
    // The downloaded client must end up with mode 0755.
    QCOMPARE(modeOf(installDir + QStringLiteral("/kavolo")), 0755);
    QCOMPARE(readFile(installDir + QStringLiteral("/sub/x.so")), site.served(QStringLiteral("sub/x.so")));

    // The expected list is rebuilt by scanning the finished folder with the same tool.
    // uninstall.txt must hold exactly those paths in scan order, each ended by CR LF, as full
    // paths under the data home and without the list itself.
    QVector<QString> scanned;
    QPublicTool().ScanFile(installDir, scanned);
    QVERIFY(scanned.size() >= 8);
    QByteArray expected;
    for (const QString &file : qAsConst(scanned))
        expected += file.toUtf8() + "\r\n";
    const QByteArray list = readFile(installDir + QStringLiteral("/uninstall.txt"));
    QCOMPARE(list, expected);
    QVERIFY(list.contains(QStringLiteral("/数据/zorv/kavolo\r\n").toUtf8()));
    QVERIFY(!list.contains("uninstall.txt"));

    // Both launcher entries, the one in applications and the one on the desktop, must start the
    // kavolo in the install folder.
    for (const QString &entry : {home.applicationsEntry(), home.desktopEntry()})
        QCOMPARE(zorv::launcher::entryProgram(entry), installDir + QStringLiteral("/kavolo"));

    // The uninstaller, from the install folder: a list with CR CR LF line ends
    // and an entry outside the folder, and a file the list does not name.
    const QString outside = work.filePath(QStringLiteral("outside.so"));
    QVERIFY(writeFile(outside, "not ours"));
    QByteArray edited = list;
    // Each CR LF becomes CR CR LF, and the outside path is appended in the same form. The
    // uninstaller must accept the extra CR and must leave the outside file alone.
    edited.replace("\r\n", "\r\r\n");
    edited += outside.toUtf8() + "\r\r\n";
    QVERIFY(writeFile(installDir + QStringLiteral("/uninstall.txt"), edited));
    // log.txt is not named in the list, so it must survive the uninstall.
    QVERIFY(writeFile(installDir + QStringLiteral("/log.txt"), "made by the client"));

    const QString removeProbe = work.filePath(QStringLiteral("remove-probe.jsonl"));
    QProcessEnvironment removeEnv = home.environment(removeProbe);
    removeEnv.insert(QStringLiteral("KAVOLO_TEST_CLICKS"), QStringLiteral("BtnUnInstall"));
    // The confirmation box is answered with the button labelled &Yes.
    removeEnv.insert(QStringLiteral("KAVOLO_TEST_ANSWER"), QStringLiteral("&Yes"));
    QProcess remover;
    remover.setProcessEnvironment(removeEnv);
    remover.setProgram(installDir + QStringLiteral("/zorvUnInstall"));
    remover.setWorkingDirectory(installDir);
    remover.setStandardOutputFile(QProcess::nullDevice());
    remover.start();
    // The test waits only for the start, because the uninstaller does not exit on its own.
    QVERIFY(remover.waitForStarted());
    // The uninstaller stays open in its success view; the list goes last but one.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(home.applicationsEntry()), 60000);
    // The uninstaller is asked to terminate and is killed if it is still running after 5 s.
    remover.terminate();
    if (!remover.waitForFinished(5000)) {
        remover.kill();
        remover.waitForFinished();
    }

    // The uninstall shows exactly one box, the confirmation question.
    const QList<QJsonObject> questions = probeEvents(removeProbe, QStringLiteral("modal"));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.at(0).value(QStringLiteral("text")).toString(), QStringLiteral("是否需要完全卸载Vantrel在线及其所有组件。"));
    for (const QString &file : qAsConst(scanned)) {
        // The running uninstaller's own file goes too: Linux removes a file in use.
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    }
    QVERIFY(!QFileInfo::exists(installDir + QStringLiteral("/uninstall.txt")));
    // Folders emptied by the removal, platforms and sub, are removed too.
    QVERIFY(!QFileInfo::exists(installDir + QStringLiteral("/platforms")));
    QVERIFY(!QFileInfo::exists(installDir + QStringLiteral("/sub")));
    QVERIFY(!QFileInfo::exists(home.desktopEntry()));
    // Files the list does not name, or that lie outside the folder, keep their content.
    QCOMPARE(readFile(installDir + QStringLiteral("/log.txt")), QByteArray("made by the client"));
    QCOMPARE(readFile(outside), QByteArray("not ours"));
}

void TestZorvInstallProcess::failedDownloadExitsWithOne()
{
    // The site's validity is not checked in this test.
    UpdateSite site;
    site.addFile(QStringLiteral("kavolo.exe"), randomBytes(1000));
    // missing.so is listed by a line of its own but never added as a file, so its download cannot
    // succeed.
    site.addLine(lineFor(QStringLiteral("missing.so"), "never served"));
    site.publish();

    QTemporaryDir work;
    UserHome home;
    const QString package = makePackage(work, site);
    QVERIFY(!package.isEmpty());
    const QString probe = work.filePath(QStringLiteral("probe.jsonl"));
    QProcessEnvironment env = home.environment(probe);
    env.insert(QStringLiteral("KAVOLO_TEST_CLICKS"), QStringLiteral("checkBox_Linse,pushButton"));
    // This run uses the default 120 s timeout.
    const ProgramRun run = runProgram(package + QStringLiteral("/zorvInstall"), env, probe);
    QCOMPARE(run.exitCode, 1);
    const QList<QJsonObject> boxes = probeEvents(probe, QStringLiteral("modal"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).value(QStringLiteral("text")).toString(), kFailedText);
    // A failed install leaves no file for the failed download, no uninstall list and neither
    // launcher entry.
    QVERIFY(!QFileInfo::exists(home.installDir() + QStringLiteral("/missing.so")));
    QVERIFY(!QFileInfo::exists(home.installDir() + QStringLiteral("/uninstall.txt")));
    QVERIFY(!QFileInfo::exists(home.applicationsEntry()));
    QVERIFY(!QFileInfo::exists(home.desktopEntry()));
}

// The test process itself needs no GUI, because the windows live in the child processes.
QTEST_GUILESS_MAIN(TestZorvInstallProcess)
#include "tst_zorvinstallprocess.moc"
