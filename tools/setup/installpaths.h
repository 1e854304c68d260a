#pragma once

#include <QString>

namespace zorv::install {

// The folder every install ends in.
inline constexpr char kFolderName[] = "zorv";

// <XDG data home>/zorv: user-writable, so the installer needs no elevation.
QString defaultInstallDir();

// The install folder for a folder the user typed or chose: empty means the
// default; backslashes become "/"; a file-system root gets "zorv" below it;
// any folder not already ending in "/zorv" gets "/zorv" appended.
QString normaliseInstallDir(const QString &text);

// The place of a manifest entry inside the install folder, with the client's
// Windows program name taken to its Linux form. Empty (and *why set) for an
// absolute name, a ".." part, or a cleaned path outside the folder.
QString entryTarget(const QString &installDir, const QString &fileName, QString *why = nullptr);

// Mode for an installed file: 0755 for programs (our programs' names, shared
// libraries), 0644 for everything else.
int fileMode(const QString &fileName, bool sourceExecutable = false);
// Sets 0755 or 0644 (any other mode counts as 0644).
bool setFileMode(const QString &path, int mode);

} // namespace zorv::install
