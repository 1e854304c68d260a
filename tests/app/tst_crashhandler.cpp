// The crash handler, seen from outside: real faults in a small program that
// installs the client's handler (crashprobe), and a fatal signal delivered to
// the test build of the client itself.
#include "startupfixture.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavolo::test;

namespace {

const QByteArray kToken = QByteArrayLiteral("kvtoken-7d1e0f2a9b");
// The crash banner must appear exactly twice in the Qt log when --qt-log is passed, never when it
// is not, and at least once in the client's log.txt.
const QString kBanner = QStringLiteral("***********************CRASH*******************");

// How a spawned program ended, as waitEnd fills it; finished stays false when the program had to
// be killed after the timeout.
struct Ending
{
    bool finished = false;
    bool signaled = false;
    // Meaningful only when signaled is true; exitCode stays -1 unless the program exited normally.
    int signal = 0;
    int exitCode = -1;
};

// QProcess does not tell which signal ended a program; plain spawn does.
pid_t spawn(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
            const QString &workingDir)
{
    // argStore and envStore own the encoded bytes; argv and envp only point into them, so both
    // vectors must stay alive and unresized until posix_spawn has returned.
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        argStore.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : argStore)
        argv.push_back(arg.data());
    // posix_spawn needs argv and envp each ended by a null pointer.
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString &entry : env.toStringList())
        envStore.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(workingDir);
    // The child changes into workingDir before exec, so files it opens by relative path land
    // there; this is how the "started from another folder" row separates the program log from the
    // program folder.
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = -1;
    // Any spawn failure gives -1, so callers only need to check pid > 0.
    if (posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Polls waitpid with WNOHANG every 20 ms until the child is reaped or timeoutMs passes; on timeout
// it sends SIGKILL and reaps with a blocking wait, so no zombie remains, and returns an Ending
// with finished false.
Ending waitEnd(pid_t pid, int timeoutMs)
{
    Ending ending;
    QElapsedTimer elapsed;
    elapsed.start();
    int status = 0;
    while (elapsed.elapsed() < timeoutMs) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ending.finished = true;
            // For a program ended by SIGSEGV this gives signaled true, signal SIGSEGV and exitCode
            // -1; for a normal exit, signaled false, signal 0 and the exit status.
            ending.signaled = WIFSIGNALED(status);
            ending.signal = ending.signaled ? WTERMSIG(status) : 0;
            ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return ending;
        }
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return ending;
}

QStringList dumpFiles(const QString &programDir)
{
    // An empty list when dmp/ does not exist, which the one-report check then rejects.
    return QDir(QDir(programDir).filePath(QStringLiteral("dmp"))).entryList(QDir::Files);
}

// Checks the one report in dmp/: its name (version and local time of the
// crash) and its content.
void verifyDump(const QString &programDir, const QString &program, const QString &version, int signalNumber, const QString &signalName)
{
    const QStringList dumps = dumpFiles(programDir);
    // Exactly one report must exist, so a handler that wrote twice fails here.
    QCOMPARE(dumps.size(), 1);
    // The version is escaped so that its dots match only literal dots; the captured stamp is year,
    // month, day, hour, minute and second, joined by underscores.
    const QRegularExpression name(QStringLiteral("^%1-(\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d)\\.dmp$")
                                      .arg(QRegularExpression::escape(version)));
    const QRegularExpressionMatch match = name.match(dumps.first());
    QVERIFY2(match.hasMatch(), qPrintable(dumps.first()));
    const QDateTime stamped = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    QVERIFY(stamped.isValid());
    // Parsed as local time, the stamp must lie within 30 seconds of now, which ties the file to
    // this crash.
    QVERIFY2(qAbs(stamped.secsTo(QDateTime::currentDateTime())) < 30, qPrintable(match.captured(1)));

    const QString report = QString::fromUtf8(readFile(QDir(programDir).filePath(QStringLiteral("dmp/") + dumps.first())));
    QVERIFY2(report.contains(QStringLiteral("version: %1\n").arg(version)), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("signal: %1 (%2)\n").arg(signalNumber).arg(signalName)), qPrintable(report));
    const int trace = report.indexOf(QStringLiteral("backtrace:\n"));
    const int mappingsAt = report.indexOf(QStringLiteral("executable mappings:\n"));
    // The backtrace header must come after something and before the mappings header, otherwise the
    // slices below would be wrong.
    QVERIFY2(trace > 0 && mappingsAt > trace, qPrintable(report));
    // Frames are the lines between the two headers; mid(1) drops the backtrace header itself.
    const QStringList frames = report.mid(trace, mappingsAt - trace).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    QVERIFY2(frames.size() >= 2, qPrintable(report));
    // Every frame an address; the handler's own frame names the program and
    // an offset in it, which addr2line turns into a function.
    const QRegularExpression frame(QStringLiteral("^#\\d\\d 0x[0-9a-f]{16}( (\\S.*)\\+0x[0-9a-f]+)?$"));
    // Canonical paths resolve links and relative parts, so a frame's module path can be compared
    // with the spawned program.
    const QString programFile = QFileInfo(program).canonicalFilePath();
    bool ownFrame = false;
    for (const QString &line : frames) {
        const QRegularExpressionMatch match = frame.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // A frame without a module part captures an empty string, which does not match the
        // program's path; at least one frame must name the program.
        ownFrame = ownFrame || QFileInfo(match.captured(2)).canonicalFilePath() == programFile;
    }
    QVERIFY2(ownFrame, qPrintable(report));
    // Mappings run to the end of the report; mid(1) again drops the header line.
    const QStringList mappings = report.mid(mappingsAt).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    // Each mapping is a start-end range and a base address, optionally followed by a name.
    const QRegularExpression mapping(QStringLiteral("^0x[0-9a-f]{16}-0x[0-9a-f]{16} base 0x[0-9a-f]{16}( .*)?$"));
    QVERIFY2(!mappings.isEmpty(), qPrintable(report));
    for (const QString &line : mappings)
        QVERIFY2(mapping.match(line).hasMatch(), qPrintable(line));
}

void verifyUploaderStart(const ProgramFolder &folder, const QByteArray &token)
{
    QVERIFY2(waitFor([&] { return !folder.sendrowRecord().isEmpty(); }, 10000), "Sendrow was not started");
    const QJsonObject record = folder.sendrowRecord();
    const QStringList argv = record.value(QStringLiteral("argv")).toVariant().toStringList();
    // The uploader gets only its own path and "Token:" on its command line; the token itself must
    // arrive as the record's token field, and be empty when there was no token file.
    QCOMPARE(argv, QStringList({folder.filePath(QStringLiteral("Sendrow")), QStringLiteral("Token:")}));
    QCOMPARE(record.value(QStringLiteral("token")).toString().toUtf8(), token);
    // The uploader runs in the program folder even when the crashing program was started
    // elsewhere.
    QCOMPARE(record.value(QStringLiteral("cwd")).toString(), folder.path());
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    // Columns: crashprobe's mode argument, the expected ending signal and the name the report
    // gives it, the token file's content (empty means no file), whether --qt-log is passed, and
    // whether the program starts outside its folder.
    void faultInProgram_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("qtLog");
        QTest::addColumn<bool>("otherWorkingDir");

        QTest::newRow("null pointer write") << "null-write" << SIGSEGV << "SIGSEGV" << kToken << true << false;
        QTest::newRow("abort") << "abort" << SIGABRT << "SIGABRT" << kToken << false << false;
        QTest::newRow("illegal instruction") << "trap" << SIGILL << "SIGILL" << kToken << false << false;
        QTest::newRow("division by zero") << "divide" << SIGFPE << "SIGFPE" << kToken << false << false;
        QTest::newRow("bus error") << "bus" << SIGBUS << "SIGBUS" << kToken << false << false;
        QTest::newRow("stack overflow") << "stack-overflow" << SIGSEGV << "SIGSEGV" << kToken << true << false;
        QTest::newRow("fault in a worker thread") << "worker-thread" << SIGSEGV << "SIGSEGV" << kToken << true << false;
        // The number after the colon matches the KiB in the row's name.
        QTest::newRow("fault on a thread's 24 KiB signal stack")
            << "small-signal-stack:24" << SIGSEGV << "SIGSEGV" << kToken << true << false;
        QTest::newRow("fault on a thread's 8 KiB signal stack")
            << "small-signal-stack:8" << SIGSEGV << "SIGSEGV" << kToken << true << false;
        QTest::newRow("no token file") << "null-write" << SIGSEGV << "SIGSEGV" << QByteArray() << true << false;
        QTest::newRow("started from another folder") << "null-write" << SIGSEGV << "SIGSEGV" << kToken << true << true;
    }

    void faultInProgram()
    {
        QFETCH(QString, mode);
        QFETCH(int, signalNumber);
        QFETCH(QString, signalName);
        QFETCH(QByteArray, token);
        QFETCH(bool, qtLog);
        QFETCH(bool, otherWorkingDir);
#ifdef __SANITIZE_ADDRESS__
        // AddressSanitizer pads every buffer on the handler's path with guard zones
        // and runs its own code on the signal stack: 8 KiB holds the handler only
        // as it is built for the pupil.
        if (mode == QLatin1String("small-signal-stack:8"))
            QSKIP("the sanitizers' larger frames do not fit an 8 KiB signal stack");
#endif

        ProgramFolder folder(QStringLiteral("crashprobe"), QStringLiteral("crashprobe"));
        QVERIFY(folder.isValid());
        QVERIFY(folder.addSendrowStandin());
        if (!token.isEmpty())
            QVERIFY(writeFile(folder.filePath(QStringLiteral("kvtoken.txt")), token));
        // Created for every row, but used as the working directory only when otherWorkingDir is
        // set.
        QTemporaryDir elsewhere;
        const QString workingDir = otherWorkingDir ? elsewhere.path() : folder.path();

        QStringList arguments{mode};
        if (qtLog)
            arguments << QStringLiteral("--qt-log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A stale token in the environment must not reach the uploader: verifyUploaderStart
        // expects the file's token, or an empty one.
        env.insert(QStringLiteral("KAVOLO_TOKEN"), QStringLiteral("stale-token-from-parent"));
        const pid_t pid = spawn(folder.program(), arguments, env, workingDir);
        QVERIFY(pid > 0);
        // 30 s leaves room for the handler to write the report and start the uploader before the
        // program ends.
        const Ending ending = waitEnd(pid, 30000);
        QVERIFY(ending.finished);
        // The process still ends with the signal it got.
        QVERIFY2(ending.signaled, qPrintable(QString::number(ending.exitCode)));
        QCOMPARE(ending.signal, signalNumber);

        // crashprobe's reports must carry this version in both the file name and the content.
        verifyDump(folder.path(), folder.program(), QStringLiteral("9.8.7.6"), signalNumber, signalName);
        if (mode == QLatin1String("null-write") || mode == QLatin1String("worker-thread")) {
            const QString report = QString::fromUtf8(
                readFile(folder.filePath(QStringLiteral("dmp/") + dumpFiles(folder.path()).first())));
            // These two modes fault at this known address, and the report must name crashprobe as
            // well.
            QVERIFY2(report.contains(QStringLiteral("address: 0x0000000000000010\n")), qPrintable(report));
            QVERIFY2(report.contains(QStringLiteral("crashprobe")), qPrintable(report));
        }
        verifyUploaderStart(folder, token);

        // The program log notes the crash without the token.
        const QByteArray programLog = readFile(QDir(workingDir).filePath(QStringLiteral("log.txt")));
        // With a token the log line shows *** after "Token:"; with no token file nothing follows
        // the colon.
        const QByteArray expectedLine = token.isEmpty() ? QByteArrayLiteral(" -- ZORVcrashHandler -- Token:\n")
                                                        : QByteArrayLiteral(" -- ZORVcrashHandler -- Token:***\n");
        QVERIFY2(programLog.contains(expectedLine), programLog.constData());
        // The Qt log is always read from the program folder, while the program log follows the
        // working directory.
        const QByteArray qtLogText = readFile(folder.filePath(QStringLiteral("log.txt")));
        if (!token.isEmpty()) {
            QVERIFY(!programLog.contains(token));
            QVERIFY(!qtLogText.contains(token));
        }

        // The crash lines reach the Qt message log only while its handler is on.
        const QRegularExpression banner(
            QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} \\S+::0:\\t%1\\r\\n\\r\\n")
                .arg(QRegularExpression::escape(kBanner)));
        const QString qtLines = QString::fromUtf8(qtLogText);
        // With --qt-log the banner brackets the crash lines, so it appears twice; without it, not
        // at all.
        QCOMPARE(qtLines.count(banner), qtLog ? 2 : 0);
        if (qtLog) {
            // errCode is the signal number in hex without padding: on Linux SIGSEGV, 11, gives
            // "b".
            QVERIFY2(qtLines.contains(QStringLiteral("::0:\terrCode: \"%1\"\r\n\r\n").arg(signalNumber, 0, 16)),
                     qPrintable(qtLines));
            QVERIFY2(qtLines.contains(QStringLiteral("::0:\terrPara: \"0\"\r\n\r\n")), qPrintable(qtLines));
        }
    }

    // The test build of the client (same main and libraries as kavolo) after
    // login: a fatal signal leaves the report and starts the uploader.
    void crashOfClient()
    {
        // Runtime directory for the client's environment, removed with this object at the end of
        // the test.
        QTemporaryDir runtime;
        ProgramFolder folder(QStringLiteral("kavolo_testable"));
        QVERIFY(folder.isValid());
        QVERIFY(folder.writeConf());
        QVERIFY(folder.addSendrowStandin());
        QVERIFY(writeFile(folder.filePath(QStringLiteral("kvtoken.txt")), kToken));

        const pid_t pid = spawn(folder.program(), {}, clientEnvironment(runtime.path(), folder.probeFile()),
                                folder.path());
        QVERIFY(pid > 0);
        // If the client never signals that it is running, it is killed first, since the failing
        // QVERIFY returns and would leave the process behind.
        const bool running = waitFor([&] { return !folder.probeEvents(QStringLiteral("running")).isEmpty(); }, 30000);
        if (!running)
            ::kill(pid, SIGKILL);
        QVERIFY2(running, "the client did not come up");
        // The signal comes from outside and may reach any thread; it is sent
        // once the start has settled (its media back end loaded), since a
        // browser engine still starting may take such a signal as its own.
        const bool warm = waitFor([&] { return !folder.probeEvents(QStringLiteral("mediaWarm")).isEmpty(); }, 60000);
        if (!warm)
            ::kill(pid, SIGKILL);
        QVERIFY2(warm, "the client's media back end did not load");
        // kill returns 0 once the signal has been sent.
        QVERIFY(::kill(pid, SIGSEGV) == 0);
        const Ending ending = waitEnd(pid, 30000);
        QVERIFY(ending.finished);
        QVERIFY(ending.signaled);
        QCOMPARE(ending.signal, SIGSEGV);

        // The client's reports carry the build's own KAVOLO_VERSION instead of crashprobe's fixed
        // one.
        verifyDump(folder.path(), folder.program(), QStringLiteral(KAVOLO_VERSION), SIGSEGV, QStringLiteral("SIGSEGV"));
        verifyUploaderStart(folder, kToken);
        const QByteArray log = readFile(folder.filePath(QStringLiteral("log.txt")));
        // The client was started in its folder, so its log.txt is there, with the token masked.
        QVERIFY(log.contains(" -- ZORVcrashHandler -- Token:***\n"));
        QVERIFY(log.contains(kBanner.toUtf8()));
        QVERIFY(!log.contains(kToken));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
