#pragma once

#include <QString>
#include <QStringList>

namespace zorv {

// The executables of the client and its companion programs as they lie in the
// program folder: kavolo, Sendrow, Swaplet, zorvInstall, zorvUnInstall, quenbrix.
const QStringList &programNames();

// Update manifests, packages and the companion programs name Windows
// executables ("kavolo.exe"); on Linux the file has no suffix. A name with the
// ".exe" suffix (any case) loses it; every other name is returned unchanged.
QString linuxProgramName(const QString &windowsName);

// True for the file name of one of our programs (exact, case-sensitive).
bool isProgramName(const QString &fileName);

} // namespace zorv
