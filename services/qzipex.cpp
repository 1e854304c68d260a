/*
 * Walks a zip archive's entries with minizip's unz calls and writes each one below a target
 * folder. unZip opens the archive under an owning handle and reads each entry's header into an
 * Entry. It reduces the name with cleanEntryName, creates folders for directory entries, skips
 * entries whose Unix type is not a regular file, and hands the rest to extractFile. extractFile
 * inflates the current entry in chunks into a QSaveFile and commits it only after minizip's close
 * check and a size check pass. The handle's current entry is shared state: every helper acts on
 * whichever entry unZip last moved to.
 */
#include "services/qzipex.h"

#include "core/logging.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <unzip.h>

#include <memory>

namespace zorv {

namespace {

// The entry is copied in pieces of at most this many bytes, one unzReadCurrentFile call each.
constexpr int kReadChunkBytes = 64 * 1024;

// "Version made by" hosts whose external attributes carry a Unix mode.
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostMacOsX = 19;
// MS-DOS attribute byte, written by Windows and Unix archivers alike.
constexpr unsigned kDosDirectory = 0x10;

// The Unix st_mode file-type field and its values for regular files and directories, in the upper
// half of external_fa.
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixRegular = 0100000;
constexpr quint32 kUnixDirectory = 0040000;

struct UnzCloser
{
    // Closes the archive when an UnzHandle goes out of scope, so each return from unZip releases
    // it.
    void operator()(void *zip) const { unzClose(zip); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// One entry's minizip header and its name as stored in the archive, before any cleaning.
struct Entry
{
    QString rawName;
    unz_file_info64 info{};
};

quint32 unixMode(const unz_file_info64 &info)
{
    // The upper byte of "version made by" names the host; e.g. version 0x031e gives host 3, so the
    // mode is the upper 16 bits of external_fa. Any other host yields 0, which callers read as "no
    // mode".
    const unsigned host = (info.version >> 8) & 0xff;
    if (host != kHostUnix && host != kHostMacOsX)
        return 0;
    return static_cast<quint32>((info.external_fa >> 16) & 0xffff);
}

bool isDirectoryEntry(const Entry &entry)
{
    // Any one of the three signs is enough: a trailing separator, the DOS directory bit, or a Unix
    // directory type.
    if (entry.rawName.endsWith(QLatin1Char('/')) || entry.rawName.endsWith(QLatin1Char('\\')))
        return true;
    if (entry.info.external_fa & kDosDirectory)
        return true;
    return (unixMode(entry.info) & kUnixTypeMask) == kUnixDirectory;
}

// Only the access bits of an entry are used: no set-id or sticky bits, and
// the owner keeps read and write so a later extraction can replace the file.
QFileDevice::Permissions permissionsOf(quint32 mode)
{
    // Owner read and write are always granted; each mode bit below adds one more right. E.g. mode
    // 0755 adds owner execute, group read and execute, and other read and execute.
    QFileDevice::Permissions result = QFileDevice::ReadOwner | QFileDevice::ReadUser
        | QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        result |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040)
        result |= QFileDevice::ReadGroup;
    if (mode & 0020)
        result |= QFileDevice::WriteGroup;
    if (mode & 0010)
        result |= QFileDevice::ExeGroup;
    if (mode & 0004)
        result |= QFileDevice::ReadOther;
    if (mode & 0002)
        result |= QFileDevice::WriteOther;
    if (mode & 0001)
        result |= QFileDevice::ExeOther;
    return result;
}

QDateTime entryTime(const tm_unz &time)
{
    // tm_unz holds the full year and a month counted from 0, so only the month needs +1;
    // out-of-range fields give an invalid date or time, which extractFile checks with isValid.
    const QDate date(static_cast<int>(time.tm_year), static_cast<int>(time.tm_mon) + 1,
                     static_cast<int>(time.tm_mday));
    const QTime clock(static_cast<int>(time.tm_hour), static_cast<int>(time.tm_min),
                      static_cast<int>(time.tm_sec));
    // DOS time stamps carry no zone; archivers write local time.
    return QDateTime(date, clock, Qt::LocalTime);
}

bool readEntryInfo(unzFile zip, Entry *entry)
{
    // The first call learns the name's length; the second fetches the name into a zero-filled
    // buffer one byte longer than it.
    if (unzGetCurrentFileInfo64(zip, &entry->info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    QByteArray name(static_cast<int>(entry->info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &entry->info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0)
        != UNZ_OK)
        return false;
    // qstrnlen stops at the first zero byte, so a name with an embedded zero is cut there.
    entry->rawName = QString::fromUtf8(name.constData(), static_cast<int>(qstrnlen(name.constData(), name.size())));
    return true;
}

// Writes the current entry through a temporary file that replaces the target
// only when the whole entry inflated with a matching checksum.
bool extractFile(unzFile zip, const Entry &entry, const QString &path)
{
    // Bit 0 of the general-purpose flag marks encryption; no password is ever passed, so such
    // entries are refused before any file is touched.
    if (entry.info.flag & 1) {
        ZLOG << "zip entry " << entry.rawName << " is encrypted; skipped";
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        ZLOG << "zip entry " << entry.rawName << ": cannot create the folder of " << path;
        return false;
    }
    // Until commit() the target path is untouched; cancelWriting(), or returning without a commit,
    // discards the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ZLOG << "zip entry " << entry.rawName << ": cannot write " << path << ": " << file.errorString();
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        ZLOG << "zip entry " << entry.rawName << " cannot be opened; skipped";
        return false;
    }

    QByteArray buffer(kReadChunkBytes, '\0');
    quint64 total = 0;
    bool ok = true;
    for (;;) {
        // unzReadCurrentFile returns the bytes it produced, 0 at the entry's end and a negative
        // code on an inflate error.
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) {
            ZLOG << "zip entry " << entry.rawName << " is corrupt (" << read << ")";
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (file.write(buffer.constData(), read) != read) {
            ZLOG << "zip entry " << entry.rawName << ": write failed: " << file.errorString();
            ok = false;
            break;
        }
        total += static_cast<quint64>(read);
    }
    // Closing the entry is where minizip reports a CRC mismatch, so it runs even after a failed
    // loop; its result only counts when the loop succeeded.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && closed != UNZ_OK) {
        ZLOG << "zip entry " << entry.rawName << " failed its checksum (" << closed << ")";
        ok = false;
    }
    // A stream that ends early with a good CRC is still refused when its byte count differs from
    // the header's uncompressed size.
    if (ok && total != entry.info.uncompressed_size) {
        ZLOG << "zip entry " << entry.rawName << " ended after " << total << " of "
             << static_cast<quint64>(entry.info.uncompressed_size) << " bytes";
        ok = false;
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }

    const quint32 mode = unixMode(entry.info);
    // Mode 0 means a non-Unix host, and the file keeps the default permissions it was created
    // with.
    if (mode != 0)
        file.setPermissions(permissionsOf(mode));
    const QDateTime time = entryTime(entry.info.tmu_date);
    // Time stamps go on the finished data: a later flush would move them.
    if (time.isValid() && file.flush()) {
        file.setFileTime(time, QFileDevice::FileModificationTime);
        file.setFileTime(time, QFileDevice::FileAccessTime);
    }
    if (!file.commit()) {
        ZLOG << "zip entry " << entry.rawName << ": cannot write " << path << ": " << file.errorString();
        return false;
    }
    return true;
}

} // namespace

QZipEx::QZipEx(QObject *parent)
    : QObject(parent)
{
}

QString QZipEx::cleanEntryName(const QString &entryName)
{
    // Example: "C:\a\..\..\b/./c" becomes "C:/a/../../b/./c", loses "C:", and its steps a, .., ..,
    // b, ., c leave "b/c"; the next pass changes nothing and returns it. "../C:/x" needs three
    // passes: "C:/x", then "x", then the same again.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Each rule can expose another (a drive after a parent step, a parent
    // step after a drive), so they run until the name stays the same.
    for (;;) {
        const QString before = name;
        if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
            name.remove(0, 2);
        QStringList parts;
        const QStringList steps = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &step : steps) {
            if (step == QLatin1String("."))
                continue;
            if (step == QLatin1String("..")) {
                parts.clear();
                continue;
            }
            parts.append(step);
        }
        name = parts.join(QLatin1Char('/'));
        if (name == before)
            return name;
    }
}

void QZipEx::unZip(const QString &archivePath, const QString &targetFolder)
{
    if (archivePath.isEmpty() || targetFolder.isEmpty())
        return;
    // minizip takes a char path, which encodeName supplies in the platform's file-name encoding.
    const QByteArray encodedPath = QFile::encodeName(archivePath);
    UnzHandle zip(unzOpen64(encodedPath.constData()));
    if (!zip) {
        ZLOG << "not a zip archive: " << archivePath;
        return;
    }
    const QDir base(targetFolder);

    // After the last entry unzGoToNextFile returns a non-OK status, which ends the loop, as any
    // other failure does.
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        Entry entry;
        if (!readEntryInfo(zip.get(), &entry)) {
            ZLOG << "unreadable zip entry in " << archivePath;
            continue;
        }
        const QString name = cleanEntryName(entry.rawName);
        // A name that cleans to nothing, such as "../" or "/", is skipped; only non-folder entries
        // are logged.
        if (name.isEmpty()) {
            if (!entry.rawName.isEmpty() && !isDirectoryEntry(entry))
                ZLOG << "zip entry " << entry.rawName << " names no file; skipped";
            continue;
        }
        // The trailing-slash case keeps a plain folder entry such as "docs/" from being logged as
        // renamed.
        if (name != entry.rawName && name + QLatin1Char('/') != entry.rawName)
            ZLOG << "zip entry " << entry.rawName << " written as " << name;
        // The cleaned name has no drive, leading slash or parent step, so filePath appends it to
        // the target folder instead of replacing it.
        const QString path = base.filePath(name);

        if (isDirectoryEntry(entry)) {
            if (!QDir().mkpath(path))
                ZLOG << "zip entry " << entry.rawName << ": cannot create " << path;
            continue;
        }
        // Type 0 means the header carries no Unix mode, and the entry is treated as a regular
        // file.
        const quint32 type = unixMode(entry.info) & kUnixTypeMask;
        if (type != 0 && type != kUnixRegular) {
            // Links, devices and pipes from an archive are never created.
            ZLOG << "zip entry " << entry.rawName << " is not a regular file; skipped";
            continue;
        }
        // The result is not needed: extractFile logs its own failures, and the loop goes on with
        // the next entry.
        extractFile(zip.get(), entry, path);
    }
}

} // namespace zorv
