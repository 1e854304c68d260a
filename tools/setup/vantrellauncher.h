#pragma once

#include <QString>
#include <QStringList>

namespace zorv::launcher {

// Start-menu and desktop entries of the client: freedesktop desktop entries
// named "Vantrel.desktop" that start <install folder>/kavolo.

// <applications folder>/Vantrel.desktop (the Start menu).
QString applicationsEntry();
// <desktop folder>/Vantrel.desktop; the desktop folder may not exist.
QString desktopEntry();

// The entry text for a client installed in installDir.
QByteArray entryText(const QString &installDir);
// Writes the entry (temporary name, then renamed in); false on failure.
bool writeEntry(const QString &path, const QString &installDir);
// The program that an entry's Exec line starts (unquoted, unescaped); empty
// when the file cannot be read or has no Exec line.
QString entryProgram(const QString &path);
// Removes the entry when its Exec names programFolder/kavolo; true when removed.
bool removeEntryFor(const QString &path, const QString &programFolder);

} // namespace zorv::launcher
