/*
 * Lists a folder's program files by name pattern, known program name or execute bit, and finds and
 * stops the current user's running programs from a given folder by reading /proc. findPrograms
 * matches each process's executable link against the Linux form of the name and the folder's
 * canonical path. terminateExe sends SIGTERM to those processes, waits, sends SIGKILL to any still
 * running and waits again. workingFolders reads the working folders of the same processes.
 */
#include "tools/shared/qpublictool.h"

#include "core/programnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A client gets this long to end on SIGTERM before it is killed; a killed
// process is gone within milliseconds, the second wait only covers a loaded
// machine.
constexpr int kTermWaitMs = 3000;
constexpr int kKillWaitMs = 2000;
// Polling every 20 ms gives about 150 checks in the 3000 ms wait. A wait can overrun its limit by
// at most one poll.
constexpr unsigned long kPollMs = 20;

const QStringList &defaultPatterns()
{
    static const QStringList patterns{
        QStringLiteral("*.exe"), QStringLiteral("*.dat"), QStringLiteral("*.pak"), QStringLiteral("*.xml"),
        QStringLiteral("*.qm"),  QStringLiteral("*.ini"), QStringLiteral("*.json"), QStringLiteral("*.jpg"),
        QStringLiteral("*.png"), QStringLiteral("*.dll"),
    };
    return patterns;
}

// Takes the list by value, so adding the .so forms leaves the caller's list unchanged.
// wildcardToRegularExpression anchors the whole name, so "*.so.*" matches "libx.so.5" and "*.so"
// does not.
QVector<QRegularExpression> compilePatterns(QStringList patterns)
{
    // The Linux forms of "*.exe" and "*.dll".
    patterns << QStringLiteral("*.so") << QStringLiteral("*.so.*");
    QVector<QRegularExpression> compiled;
    for (const QString &pattern : qAsConst(patterns))
        compiled.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                           QRegularExpression::CaseInsensitiveOption));
    return compiled;
}

// True when owner, group or other may execute; a script with mode 0744, for example, counts.
bool isExecutableFile(const QFileInfo &info)
{
    return info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// procPath(42, "/exe") gives "/proc/42/exe"; an empty entry gives the process folder itself.
QByteArray procPath(pid_t pid, const char *entry)
{
    return QByteArray("/proc/") + QByteArray::number(pid) + entry;
}

// The running programs of the current user whose executable is exeName
// (Windows form taken to its Linux name) in folder.
QVector<pid_t> findPrograms(const QString &exeName, const QString &folder)
{
    QVector<pid_t> found;
    const QString name = zorv::linuxProgramName(exeName);
    // The canonical path resolves links in the folder, as the kernel's exe link is resolved. A
    // folder that does not exist gives an empty path, and then no process matches.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (name.isEmpty() || canonicalFolder.isEmpty())
        return found;
    const uid_t me = geteuid();
    const pid_t self = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        // Non-numeric /proc entries are skipped, and so is this process, so it never stops itself.
        const pid_t pid = entry.toInt(&ok);
        if (!ok || pid == self)
            continue;
        struct stat st {};
        // Ownership is taken from the owner of the process's /proc folder; processes of other
        // users are left alone.
        if (::stat(procPath(pid, "").constData(), &st) != 0 || st.st_uid != me)
            continue;
        char buffer[PATH_MAX];
        // readlink writes no terminator, so the returned length bounds the copy. A link that
        // cannot be read is skipped.
        const ssize_t length = ::readlink(procPath(pid, "/exe").constData(), buffer, sizeof(buffer) - 1);
        if (length <= 0)
            continue;
        QString exe = QFile::decodeName(QByteArray(buffer, int(length)));
        // A program whose file an earlier update replaced still runs from the old inode.
        static const QString kDeleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(kDeleted))
            exe.chop(kDeleted.size());
        const QFileInfo info(exe);
        // Both the file name and the folder must match exactly, case included.
        if (info.fileName() == name && info.path() == canonicalFolder)
            found.append(pid);
    }
    return found;
}

bool isGone(pid_t pid)
{
    // Signal 0 only probes. ESRCH means there is no such process; any other failure, such as
    // EPERM, counts as still running.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    // A dead child that its parent has not reaped yet still answers kill(); it
    // holds no files any more.
    QFile stat(QString::fromLatin1(procPath(pid, "/stat")));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ')' or spaces, so the last ')' is used. In
    // "42 (a b) S 1" the state S sits two places past it. An unreadable or truncated line counts
    // as gone.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

// Waits up to timeoutMs for the processes to end; returns those still running.
QVector<pid_t> waitGone(QVector<pid_t> pids, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        pids.erase(std::remove_if(pids.begin(), pids.end(), isGone), pids.end());
        if (pids.isEmpty() || timer.elapsed() >= timeoutMs)
            return pids;
        QThread::msleep(kPollMs);
    }
}

} // namespace

QPublicTool::QPublicTool(QObject *parent)
    : QObject(parent)
{
}

QVector<QString> QPublicTool::listProgramFiles(const QString &srcPath, const QStringList &patterns)
{
    QVector<QString> files;
    if (srcPath.isEmpty())
        return files;
    const QVector<QRegularExpression> compiled = compilePatterns(patterns);
    // Without QDir::Hidden the walk neither lists nor enters hidden entries;
    // without FollowSymlinks it does not enter linked folders.
    QDirIterator it(srcPath, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile() || info.isHidden())
            continue;
        const QString name = info.fileName();
        // The name and execute-bit checks run first. The patterns are tried only if neither
        // qualifies, and the loop stops at the first match.
        bool wanted = zorv::isProgramName(name) || isExecutableFile(info);
        for (int i = 0; !wanted && i < compiled.size(); ++i)
            wanted = compiled.at(i).match(name).hasMatch();
        if (wanted)
            files.append(info.absoluteFilePath());
    }
    return files;
}

QStringList QPublicTool::workingFolders(const QString &exeName, const QString &folder)
{
    QStringList folders;
    for (pid_t pid : findPrograms(exeName, folder)) {
        // Reads the target of the cwd link, which is empty when it cannot be read. A folder shared
        // by several processes is listed once, in the order found.
        const QString working = QFileInfo(QString::fromLatin1(procPath(pid, "/cwd"))).symLinkTarget();
        if (!working.isEmpty() && !folders.contains(working))
            folders.append(working);
    }
    return folders;
}

void QPublicTool::ScanFile(QString srcPath, QVector<QString> &vecFilePath)
{
    vecFilePath.clear();
    vecFilePath = listProgramFiles(srcPath, defaultPatterns());
}

void QPublicTool::terminateExe(QString strExeName)
{
    terminateExe(strExeName, QCoreApplication::applicationDirPath());
}

void QPublicTool::terminateExe()
{
    terminateExe(QStringLiteral("kavolo.exe"));
}

void QPublicTool::terminateExe(QString strExeName, QString strFolder)
{
    // When nothing runs, it returns at once without waiting.
    QVector<pid_t> pids = findPrograms(strExeName, strFolder);
    if (pids.isEmpty())
        return;
    const QString name = zorv::linuxProgramName(strExeName);
    // SIGTERM goes to all of them before any wait, so they end in parallel. A process that ends in
    // the meantime is dropped by waitGone.
    for (pid_t pid : qAsConst(pids)) {
        qDebug() << "ending" << name << "pid" << pid;
        ::kill(pid, SIGTERM);
    }
    pids = waitGone(pids, kTermWaitMs);
    // Only processes still running after the SIGTERM wait are killed.
    for (pid_t pid : qAsConst(pids)) {
        qDebug() << "killing" << name << "pid" << pid;
        ::kill(pid, SIGKILL);
    }
    pids = waitGone(pids, kKillWaitMs);
    // Survivors of SIGKILL, such as a process stuck in uninterruptible I/O, are only logged; the
    // call returns either way.
    if (!pids.isEmpty())
        qDebug() << "still running:" << name << pids.size();
}
