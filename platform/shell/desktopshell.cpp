/*
 * Implements the shell calls as recorders. Each no-op appends its name to one process-wide list
 * guarded by one mutex. Tests read that list with recordedCalls and empty it with
 * clearRecordedCalls. Only openLocalPath acts, and when it fails it works out a reason.
 */
#include "platform/shell/desktopshell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUrl>

namespace zorv::platform::shell {

namespace {

// Function-local statics are built on first use, and built thread-safely, so record works whenever
// it is first called.
QMutex &callsMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &calls()
{
    static QStringList list;
    return list;
}

void record(const char *name)
{
    QMutexLocker lock(&callsMutex());
    calls().append(QString::fromLatin1(name));
}

} // namespace

void showTaskBar() { record("showTaskBar"); }
void hideTaskBar() { record("hideTaskBar"); }

quintptr findTrayToolbar()
{
    record("findTrayToolbar");
    return 0;
}

quintptr findTrayOverflowToolbar()
{
    record("findTrayOverflowToolbar");
    return 0;
}

void removeDeadTrayIcons(quintptr toolbar)
{
    Q_UNUSED(toolbar)
    record("removeDeadTrayIcons");
}

void sweepTrayToolbar(quintptr toolbar)
{
    Q_UNUSED(toolbar)
    record("sweepTrayToolbar");
}

bool openLocalPath(const QString &path, QString *reason)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    // The checks run in this order so a missing path is reported before the opener is blamed.
    if (!reason)
        return false;
    // Qt hands a local file to xdg-open, else to a desktop's own tool or a web
    // browser it finds on PATH; without any of them it opens nothing at all.
    if (!QFileInfo::exists(path))
        *reason = QStringLiteral("%1 does not exist").arg(path);
    else if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        *reason = QStringLiteral("no desktop opener: xdg-open (package xdg-utils) is not on PATH");
    else
        *reason = QStringLiteral("xdg-open is on PATH, but the desktop services of the platform \"%1\" did not start it")
                      .arg(QGuiApplication::platformName());
    return false;
}

QStringList recordedCalls()
{
    QMutexLocker lock(&callsMutex());
    // Returns a copy taken under the lock, so the caller can walk it while other threads keep
    // recording.
    return calls();
}

void clearRecordedCalls()
{
    QMutexLocker lock(&callsMutex());
    calls().clear();
}

} // namespace zorv::platform::shell
