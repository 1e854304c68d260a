// The update copier as a program: copied into a program folder made at test
// time, it ends the running client, puts the staged update in place, shows its
// closing box and ends with 0, or changes nothing and ends with 1. Killed at
// any moment it leaves every target whole, and the next start finishes.
#include "testsupport.h"
#include "toolfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

namespace {

// Each test makes a fresh ProgramFolder with the copier installed as Swaplet, stages files and a
// manifest, runs the copier and then checks both the folder and the JSON lines the copier wrote to
// its probe file. startCopier sets KAVOLO_TEST_PROBE to probe.jsonl inside the folder and deletes
// any earlier probe, so the events read belong to that run alone. runCopier waits for the end and
// keeps every "modal" event as a shown box. The kill test starts the copier itself, kills it at
// spread-out moments, then uses runCopier as the next start. The two texts below are the exact box
// texts compared for success and failure.
const QString kSuccessText = QStringLiteral("Vantrel网校更新完成，请在桌面双击快捷图标启动。");
const QString kFailureText = QStringLiteral("Vantrel网校更新失败，请重新打开客户端再试。");

// Outcome of one run: exitCode stays -1 after a timeout or an abnormal exit, and boxes then stays
// empty because the probe is not read.
struct ProgramRun
{
    int exitCode = -1;
    QList<QJsonObject> boxes;
};

// Reads the probe as one JSON object per line and keeps, in file order, those whose event field
// equals the given name; a blank or unparsable line gives an empty object with an empty event and
// is dropped.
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

void startCopier(QProcess &process, const ProgramFolder &folder)
{
    const QString probe = folder.filePath(QStringLiteral("probe.jsonl"));
    // Clears a probe left in the same folder, so after a killed run the next start's boxes are not
    // mixed with the killed run's.
    QFile::remove(probe);
    // Starts from the test's own environment so the copier runs under the same settings, with only
    // the probe path added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVOLO_TEST_PROBE"), probe);
    process.setProcessEnvironment(env);
    process.setProgram(folder.filePath(QStringLiteral("Swaplet")));
    process.setWorkingDirectory(folder.path());
    // The copier's error output goes to the test log, while its standard output is thrown away.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Returns without waiting; callers either wait for the end or call waitForStarted themselves.
    process.start();
}

ProgramRun runCopier(const ProgramFolder &folder)
{
    ProgramRun run;
    QProcess process;
    startCopier(process, folder);
    // A copier still running after 60 seconds is killed and reaped, and the run reports -1 with no
    // boxes, which matches neither 0 nor 1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash or kill maps to -1, so only a normal exit's own code can match the expected value.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.boxes = probeEvents(folder.filePath(QStringLiteral("probe.jsonl")), QStringLiteral("modal"));
    return run;
}

// Fills the buffer with size / 4 random 32-bit words from the global generator, so each file's old
// and new contents differ and a file matching neither can be told apart.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

} // namespace

// Each slot, and each round of the kill slot, builds its own ProgramFolder, so no run sees
// another's files.
class TestSwapletProcess : public QObject
{
    Q_OBJECT

private slots:
    void updatesAndEndsTheClient();
    void closingBox_data();
    void closingBox();
    void killedRunLeavesTargetsWhole();
};

// The manifest uses Windows names (kavolo.exe, a.dll, sub/b.dll) while the staged and installed
// files carry Linux names (kavolo, a.so, sub/b.so); the copier must map one to the other and also
// create sub.
void TestSwapletProcess::updatesAndEndsTheClient()
{
    ProgramFolder folder;
    QVERIFY(folder.installProgram(QStringLiteral("Swaplet_testable"), QStringLiteral("Swaplet")));
    QVERIFY(folder.installProgram(QStringLiteral("dummyclient"), QStringLiteral("kavolo")));
    QVERIFY(folder.write(QStringLiteral("a.so"), "old a"));
    // The new client is the old dummy binary with bytes appended, so it still runs yet differs
    // from the installed one.
    const QByteArray newClient = folder.read(QStringLiteral("kavolo")) + "new";
    QVERIFY(folder.stage(QStringLiteral("kavolo"), newClient));
    QVERIFY(folder.stage(QStringLiteral("a.so"), "new a"));
    QVERIFY(folder.stage(QStringLiteral("sub/b.so"), "new b"));
    QVERIFY(folder.writeManifest({lineFor("kavolo.exe", newClient), lineFor("a.dll", "new a"),
                                  lineFor("sub/b.dll", "new b")}));
    // Started with true, the flag the shared-tool test uses for a dummy that hangs while closing,
    // so the copier has to end a stubborn client before replacing it.
    std::unique_ptr<QProcess> client(startDummy(folder.filePath(QStringLiteral("kavolo")), true));

    const ProgramRun run = runCopier(folder);
    QCOMPARE(run.exitCode, 0);
    // The client must already be gone when the copier has ended; one second only covers reaping.
    QVERIFY(client->waitForFinished(1000));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes.at(0).value("title").toString(), QStringLiteral("Vantrel网校安装"));
    QCOMPARE(run.boxes.at(0).value("text").toString(), kSuccessText);
    QCOMPARE(folder.read(QStringLiteral("kavolo")), newClient);
    // The replaced client must be left runnable with mode 0755.
    QCOMPARE(folder.mode(QStringLiteral("kavolo")), 0755);
    QCOMPARE(folder.read(QStringLiteral("a.so")), QByteArray("new a"));
    QCOMPARE(folder.read(QStringLiteral("sub/b.so")), QByteArray("new b"));
    // Every staged file and subfolder is gone after success; updateLive.xml is the one entry
    // expected to stay.
    QCOMPARE(QDir(folder.stagedPath(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("updateLive.xml")});
}

// An empty staging area counts as success with nothing to do; a staged file without a manifest, or
// a plain file named sub where a folder is needed, ends with 1 and the failure text.
void TestSwapletProcess::closingBox_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing staged") << "nothing" << 0 << kSuccessText;
    QTest::newRow("no manifest") << "no manifest" << 1 << kFailureText;
    QTest::newRow("sub is a plain file") << "sub file" << 1 << kFailureText;
}

void TestSwapletProcess::closingBox()
{
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    ProgramFolder folder;
    QVERIFY(folder.installProgram(QStringLiteral("Swaplet_testable"), QStringLiteral("Swaplet")));
    QVERIFY(folder.write(QStringLiteral("a.so"), "old a"));
    // The "nothing" row falls through both branches: only the old a.so exists and nothing is
    // staged.
    if (setup == QLatin1String("no manifest")) {
        QVERIFY(folder.stage(QStringLiteral("a.so"), "new a"));
    } else if (setup == QLatin1String("sub file")) {
        // The plain file sub blocks placing sub/b.so, yet a.so must still read old afterwards, so
        // a failure on one target leaves the others untouched.
        QVERIFY(folder.write(QStringLiteral("sub"), "plain"));
        QVERIFY(folder.stage(QStringLiteral("a.so"), "new a"));
        QVERIFY(folder.stage(QStringLiteral("sub/b.so"), "new b"));
        QVERIFY(folder.writeManifest({lineFor("a.dll", "new a"), lineFor("sub/b.dll", "new b")}));
    }

    const ProgramRun run = runCopier(folder);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes.at(0).value("text").toString(), text);
    QCOMPARE(run.boxes.at(0).value("title").toString(), QStringLiteral("Vantrel网校安装"));
    // Every row leaves a.so old: on success nothing was staged, on failure nothing may be written.
    QCOMPARE(folder.read(QStringLiteral("a.so")), QByteArray("old a"));
    QCOMPARE(folder.leftovers(), QStringList());
    // After a failure the staged a.so is kept, so the next start can try again.
    if (setup != QLatin1String("nothing"))
        QCOMPARE(readFile(folder.stagedPath(QStringLiteral("a.so"))), QByteArray("new a"));
}

// Forty 1 MiB files make a run long enough for the sleeps below to land inside it; the manifest
// lines are built once and shared by every folder.
void TestSwapletProcess::killedRunLeavesTargetsWhole()
{
    constexpr int kFiles = 40;
    constexpr int kFileBytes = 1024 * 1024;
    constexpr int kKillPoints = 10;
    QVector<QByteArray> oldBytes;
    QVector<QByteArray> newBytes;
    QVector<ManifestLine> lines;
    for (int i = 0; i < kFiles; ++i) {
        oldBytes.append(randomBytes(kFileBytes));
        newBytes.append(randomBytes(kFileBytes));
        lines.append(lineFor(QStringLiteral("f%1.dll").arg(i), newBytes.at(i)));
    }
    // QVERIFY inside this lambda returns only from the lambda, so a failed setup step does not
    // stop the test by itself; later checks fail instead.
    const auto prepare = [&](ProgramFolder &folder) {
        QVERIFY(folder.installProgram(QStringLiteral("Swaplet_testable"), QStringLiteral("Swaplet")));
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("f%1.so").arg(i);
            QVERIFY(folder.write(name, oldBytes.at(i)));
            QVERIFY(folder.stage(name, newBytes.at(i)));
        }
        QVERIFY(folder.writeManifest(lines));
    };
    // Every target holds its new bytes, no leftovers are reported, and staging keeps only
    // updateLive.xml.
    const auto checkAllNew = [&](const ProgramFolder &folder) {
        for (int i = 0; i < kFiles; ++i)
            QVERIFY2(folder.read(QStringLiteral("f%1.so").arg(i)) == newBytes.at(i), qPrintable(QString::number(i)));
        QCOMPARE(folder.leftovers(), QStringList());
        QCOMPARE(QDir(folder.stagedPath(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("updateLive.xml")});
    };

    // How long a whole run takes here, to spread the kills over it.
    qint64 fullRunMs = 0;
    {
        ProgramFolder folder;
        prepare(folder);
        QElapsedTimer timer;
        timer.start();
        // The timed run also proves the setup works end to end before any kill.
        QCOMPARE(runCopier(folder).exitCode, 0);
        fullRunMs = timer.elapsed();
        checkAllNew(folder);
    }

    int killedMidRun = 0;
    // Round p sleeps fullRunMs * p / 11: for a 2200 ms run the kills fall at 200, 400, … 2000 ms,
    // never at the very start or end.
    for (int point = 1; point <= kKillPoints; ++point) {
        ProgramFolder folder;
        prepare(folder);
        QProcess process;
        startCopier(process, folder);
        QVERIFY(process.waitForStarted());
        QTest::qSleep(int(fullRunMs * point / (kKillPoints + 1)));
        // A copier that already ended is still "killed", which does nothing; killedMidRun only
        // feeds the log line and is not asserted.
        if (process.state() == QProcess::Running)
            ++killedMidRun;
        process.kill();
        process.waitForFinished();

        // Wherever the kill fell, each target is byte for byte old or new, never a mix or a
        // cut-off file.
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray now = folder.read(QStringLiteral("f%1.so").arg(i));
            QVERIFY2(now == oldBytes.at(i) || now == newBytes.at(i),
                     qPrintable(QStringLiteral("kill point %1, file %2").arg(point).arg(i)));
        }
        // The next start must finish what the killed run began, end with 0 and leave every file
        // new.
        const ProgramRun next = runCopier(folder);
        QCOMPARE(next.exitCode, 0);
        checkAllNew(folder);
    }
    // The count depends on machine speed, so it is only logged.
    qInfo("%d of %d kills hit a running copier (whole run %lld ms)", killedMidRun, kKillPoints, fullRunMs);
}

QTEST_MAIN(TestSwapletProcess)
#include "tst_swapletprocess.moc"
