#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

class QProcess;

namespace kavolo::test {

// One line of an update manifest.
struct ManifestLine
{
    QString fileName;
    QString md5;
    qint64 size = 0;
};

// MD5 of the bytes in hexadecimal, upper case unless asked otherwise.
QString md5Hex(const QByteArray &data, bool upperCase = true);
// The manifest line that vouches for these bytes.
ManifestLine lineFor(const QString &fileName, const QByteArray &data, bool upperCase = true);
QByteArray manifestXml(const QVector<ManifestLine> &lines, const QString &log = QStringLiteral("log"));

// A program folder made at test time, with its staging folder UpdateLive/.
class ProgramFolder
{
public:
    ProgramFolder();

    bool isValid() const;
    QString path() const;
    QString filePath(const QString &relative) const;
    QString stagedPath(const QString &relative) const;

    // Writes a file in the program folder with the given mode.
    bool write(const QString &relative, const QByteArray &data, int mode = 0644) const;
    bool stage(const QString &relative, const QByteArray &data) const;
    bool writeManifest(const QVector<ManifestLine> &lines) const;
    QByteArray read(const QString &relative) const;
    // Permission bits, or -1 when the file is missing.
    int mode(const QString &relative) const;
    bool exists(const QString &relative) const;
    // Copies a program (bin folder) under the given name, mode 0755.
    bool installProgram(const QString &program, const QString &name) const;
    // Temporary and set-aside files of the copier left anywhere in the folder.
    QStringList leftovers() const;

private:
    QTemporaryDir m_dir;
};

// The entries of a zip archive in their order: name and content.
QVector<QPair<QString, QByteArray>> zipEntries(const QString &archive);

// Starts a copy of the dummy client (in the given working folder, or this
// program's); waits until it runs. The caller owns it.
QProcess *startDummy(const QString &executable, bool ignoreTerm = false, const QString &workingFolder = QString());

} // namespace kavolo::test
