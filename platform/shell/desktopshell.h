#pragma once

#include <QString>
#include <QStringList>

namespace zorv::platform {

// Windows desktop-shell calls that have no counterpart on Linux desktops
// (task bar, notification-area leftovers, window messages). Each is a no-op
// here that only records the call, so tests can see what the client asked for.
// Opening a file with the desktop's handler is the one real call.
namespace shell {

// Opens a local file or folder with the desktop's default handler (through
// QDesktopServices, so a handler a test sets for "file" gets it). False when
// nothing took it; *reason then says why, for the log: above all a desktop
// without the opener xdg-open on PATH.
bool openLocalPath(const QString &path, QString *reason = nullptr);

void showTaskBar();
void hideTaskBar();
// The visible notification-area toolbar: none on Linux (0).
quintptr findTrayToolbar();
// The overflow area's toolbar: none on Linux (0).
quintptr findTrayOverflowToolbar();
void removeDeadTrayIcons(quintptr toolbar);
// Sweeps the pointer over the toolbar so the shell drops dead icons.
void sweepTrayToolbar(quintptr toolbar);

// The calls made so far, in order, by name ("showTaskBar", ...).
QStringList recordedCalls();
void clearRecordedCalls();

} // namespace shell
} // namespace zorv::platform
