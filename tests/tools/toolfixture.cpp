/*
 * Builds the shared fixtures of the update-tool tests: manifest lines and manifest XML made from
 * file bytes, a throwaway program folder with its UpdateLive staging folder, a reader for zip
 * archives and a launcher for the dummy client. ProgramFolder wraps one QTemporaryDir, and every
 * path it hands out is built from that folder. Files placed with write(), installProgram() and
 * stage() therefore land in the same tree that read(), mode(), exists() and leftovers() inspect
 * after the tool under test has run.
 */
#include "toolfixture.h"

#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unzip.h>

namespace kavolo::test {

QString md5Hex(const QByteArray &data, bool upperCase)
{
    // toHex() gives lower-case digits; they are raised to upper case only when upperCase is set.
    const QByteArray hex = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(upperCase ? hex.toUpper() : hex);
}

ManifestLine lineFor(const QString &fileName, const QByteArray &data, bool upperCase)
{
    // The size is the byte count of the data as given, so a line made from bytes that are later
    // changed no longer matches them.
    return ManifestLine{fileName, md5Hex(data, upperCase), data.size()};
}

QByteArray manifestXml(const QVector<ManifestLine> &lines, const QString &log)
{
    // The version attribute is fixed, and the log text and each file name are inserted as they
    // are, with no XML escaping.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updateRoot log=\"" + log.toUtf8() + "\" ver=\"2.7.5.0\">\n";
    for (const ManifestLine &line : lines)
        xml += "  <file fileName=\"" + line.fileName.toUtf8() + "\" MD5=\"" + line.md5.toUtf8() + "\" size=\""
               + QByteArray::number(line.size) + "\"/>\n";
    return xml + "</updateRoot>\n";
}

ProgramFolder::ProgramFolder()
{
    // stagedPath("") is the UpdateLive folder itself, so the staging folder exists from
    // construction on, even before anything is staged.
    QDir().mkpath(stagedPath(QString()));
}

bool ProgramFolder::isValid() const
{
    return m_dir.isValid();
}

QString ProgramFolder::path() const
{
    // Links in the temporary folder's path are resolved; the result is empty once the folder no
    // longer exists.
    return QFileInfo(m_dir.path()).canonicalFilePath();
}

QString ProgramFolder::filePath(const QString &relative) const
{
    return QDir(path()).filePath(relative);
}

QString ProgramFolder::stagedPath(const QString &relative) const
{
    // Built from the raw temporary path, not path(), so it can differ in form from filePath()
    // where the temporary root lies behind a link.
    return QDir(QDir(m_dir.path()).filePath(QStringLiteral("UpdateLive"))).filePath(relative);
}

bool ProgramFolder::write(const QString &relative, const QByteArray &data, int mode) const
{
    const QString file = filePath(relative);
    // chmod sets the exact mode whatever the umask; when only chmod fails, the file stays written
    // and false is returned.
    return writeFile(file, data) && ::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0;
}

bool ProgramFolder::stage(const QString &relative, const QByteArray &data) const
{
    // No chmod here: a staged file gets whatever mode the umask leaves.
    return writeFile(stagedPath(relative), data);
}

bool ProgramFolder::writeManifest(const QVector<ManifestLine> &lines) const
{
    return stage(QStringLiteral("updateLive.xml"), manifestXml(lines));
}

QByteArray ProgramFolder::read(const QString &relative) const
{
    return readFile(filePath(relative));
}

int ProgramFolder::mode(const QString &relative) const
{
    struct stat st {};
    // stat follows links; a missing file, or any other stat failure, gives -1.
    if (::stat(QFile::encodeName(filePath(relative)).constData(), &st) != 0)
        return -1;
    // 07777 keeps the set-id and sticky bits besides rwx, e.g. st_mode 0100755 gives 0755.
    return int(st.st_mode & 07777);
}

bool ProgramFolder::exists(const QString &relative) const
{
    return QFileInfo::exists(filePath(relative));
}

bool ProgramFolder::installProgram(const QString &program, const QString &name) const
{
    const QString target = filePath(name);
    // QFile::copy does not overwrite an existing file, so any earlier one is removed first.
    QFile::remove(target);
    return QFile::copy(QDir(binDir()).filePath(program), target)
           && ::chmod(QFile::encodeName(target).constData(), 0755) == 0;
}

QStringList ProgramFolder::leftovers() const
{
    QStringList found;
    // Hidden entries are included and subfolders are walked. Each match is reported relative to
    // path(), e.g. sub/x.swaplet-1 stays sub/x.swaplet-1.
    QDirIterator it(path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = it.fileName();
        if (name.contains(QLatin1String(".swaplet-")))
            found << QDir(path()).relativeFilePath(file);
    }
    return found;
}

QVector<QPair<QString, QByteArray>> zipEntries(const QString &archive)
{
    QVector<QPair<QString, QByteArray>> entries;
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    // An archive that cannot be opened gives the same empty list as an empty archive.
    if (!zip)
        return entries;
    // The loop ends at the end of the list or at any error; a failing info read stops it and keeps
    // the entries read so far.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        QByteArray name(1024, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // The name is read into a 1024-byte buffer and then cut to the length the header reports.
        name.truncate(int(info.size_filename));
        QByteArray content(int(info.uncompressed_size), '\0');
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            // Zero-length entries skip the read; a negative read result truncates the content to
            // nothing.
            const int read = content.isEmpty() ? 0 : unzReadCurrentFile(zip, content.data(), unsigned(content.size()));
            content.truncate(qMax(0, read));
            unzCloseCurrentFile(zip);
        }
        entries.append({QString::fromUtf8(name), content});
    }
    unzClose(zip);
    return entries;
}

QProcess *startDummy(const QString &executable, bool ignoreTerm, const QString &workingFolder)
{
    // The process has no parent; the caller must delete it.
    auto process = new QProcess;
    process->setProgram(executable);
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    if (ignoreTerm)
        process->setArguments({QStringLiteral("--ignore-term")});
    process->start();
    // The dummy prints "ready" once it runs, so waiting for output proves it reached main. A
    // timeout only warns, and the process is returned all the same.
    if (!process->waitForStarted(5000) || !process->waitForReadyRead(5000))
        qWarning("dummy client %s did not start", qPrintable(executable));
    return process;
}

} // namespace kavolo::test
