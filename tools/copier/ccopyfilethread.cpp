/*
 * Moves files staged in the UpdateLive folder under the program folder into the program folder,
 * one target per relative path, and only when a staged file's size and MD5 match some manifest
 * entry. updateFiles drives the run: it settles any interrupted earlier run, stops the client,
 * builds a plan, writes verified temp files next to each target, then swaps them in with rename. A
 * journal in the staging folder records the Prepare, Commit and Cleanup phases so
 * recoverInterruptedRun can undo or finish a run that stopped halfway. Progress and failure are
 * reported through SigCopyProgress and SigCopyFailed from the thread's run.
 */
#include "tools/copier/ccopyfilethread.h"

#include "core/programnames.h"
#include "tools/shared/qpublictool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStagingFolder = QStringLiteral("UpdateLive");
const QString kManifestName = QStringLiteral("updateLive.xml");
const QString kJournalName = QStringLiteral(".swaplet-journal");
const QString kClientName = QStringLiteral("kavolo.exe");
// Each read in copyBytes takes at most 1 MiB, so large files are never held whole in memory.
constexpr qint64 kCopyChunkBytes = 1024 * 1024;
// Used only when a target is new: names that zorv::isProgramName accepts get rwxr-xr-x, all others
// rw-r--r--.
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kDataMode = 0644;

QByteArray nativePath(const QString &path)
{
    // The POSIX calls below take local 8-bit paths, so every QString path goes through this
    // conversion.
    return QFile::encodeName(path);
}

// True when something (a file, a folder or a link, even a dangling one) has the name.
bool present(const QString &path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

QString errnoText()
{
    // Gives text such as the errno number, a space, then the C library message; it must run before
    // another call can change errno.
    return QString::number(errno) + QStringLiteral(" ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces the target in one step: readers see the old or the new file.
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) == 0)
        return true;
    qDebug() << "rename" << from << "->" << to << "failed:" << errnoText();
    return false;
}

void removeQuietly(const QString &path)
{
    // A missing name is not an error here, and a failed unlink is only logged, so callers go on
    // regardless.
    if (present(path) && ::unlink(nativePath(path).constData()) != 0)
        qDebug() << "删除失败" << " --- " << path << errnoText();
}

// Copies source to dest with the given mode and makes the bytes durable.
bool copyBytes(const QString &source, const QString &dest, mode_t mode, QString &why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return false;
    }
    // Unlinking first makes the write create a fresh file instead of truncating an inode that
    // another name, such as a hard-linked backup, may share.
    removeQuietly(dest);
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        why = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunkBytes);
        // read returns an empty chunk on failure; an empty chunk with no error just ends the loop
        // through atEnd.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            why = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            why = out.errorString();
            return false;
        }
    }
    // fsync makes the bytes durable before a later rename exposes them, and fchmod sets the exact
    // mode whatever the umask was. A failure here leaves dest behind; callers remove it.
    if (!out.flush() || ::fsync(out.handle()) != 0 || ::fchmod(out.handle(), mode) != 0) {
        why = errnoText();
        return false;
    }
    out.close();
    return true;
}

// An existing target keeps its own permission bits (including setuid, setgid and sticky), so
// replacing a file does not change its mode.
mode_t modeFor(const QString &target, bool hadOld)
{
    struct stat st {};
    if (hadOld && ::stat(nativePath(target).constData(), &st) == 0)
        return st.st_mode & 07777;
    return zorv::isProgramName(QFileInfo(target).fileName()) ? kProgramMode : kDataMode;
}

// Keeps the old target under the set-aside name; a hard link costs nothing
// and leaves the target itself in place.
bool setAside(const QString &target, const QString &backup)
{
    removeQuietly(backup);
    // The link fails where hard links are not allowed, for example across file systems; then a
    // full copy is made instead.
    if (::link(nativePath(target).constData(), nativePath(backup).constData()) == 0)
        return true;
    // The copy goes to a .part name and is renamed in, so the backup name only ever holds a
    // complete file.
    const QString part = backup + QStringLiteral(".part");
    QString why;
    struct stat st {};
    const mode_t mode = ::stat(nativePath(target).constData(), &st) == 0 ? (st.st_mode & 07777) : kDataMode;
    if (copyBytes(target, part, mode, why) && renameOver(part, backup))
        return true;
    qDebug() << "set aside" << target << "failed:" << why;
    removeQuietly(part);
    return false;
}

// Puts one entry back as it was before the run, from any point of the commit.
void restoreEntry(const UpdateJournalEntry &entry)
{
    // Traced by phase: a backup means the old file was set aside, so it goes back over the target;
    // with no old file and no temp left, the target can only be the new file; with an old file but
    // no backup yet, the target was never touched.
    if (present(entry.backup)) {
        renameOver(entry.backup, entry.target);
    } else if (!entry.hadOld && !present(entry.temp) && present(entry.target)) {
        // The new file was already renamed in where none stood before.
        removeQuietly(entry.target);
    }
    removeQuietly(entry.temp);
    // Removes a half-made copy left by setAside's fallback.
    removeQuietly(entry.backup + QStringLiteral(".part"));
}

void discardTemps(const QVector<UpdateJournalEntry> &entries)
{
    for (const UpdateJournalEntry &entry : entries)
        removeQuietly(entry.temp);
}

void removeEmptyFolders(const QString &root)
{
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    // prepend reverses the iteration order, so folders listed after their parents are tried first.
    // The root itself is never listed, so the staging folder stays.
    while (it.hasNext())
        folders.prepend(it.next());
    // Deepest first; rmdir leaves folders that still hold something.
    for (const QString &folder : qAsConst(folders))
        QDir().rmdir(folder);
}

} // namespace

CCopyFIleThread::CCopyFIleThread(QObject *parent, const QString &programDir)
    : QThread(parent)
{
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // A folder that does not exist has no canonical path, so the cleaned path is used;
    // insideProgramDir compares against this value.
    m_programDir = canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
}

QString CCopyFIleThread::stagingDir() const
{
    return QDir(m_programDir).filePath(kStagingFolder);
}

// For /opt/app/lib/a.dll this gives /opt/app/lib/.a.dll.swaplet-new; backupPathFor gives
// .a.dll.swaplet-old. Both sit in the target's folder, so rename stays on one file system.
QString CCopyFIleThread::tempPathFor(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".swaplet-new"));
}

QString CCopyFIleThread::backupPathFor(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".swaplet-old"));
}

// Returns uppercase hex, or an empty string when the file cannot be opened or read; callers treat
// empty as a failure.
QString CCopyFIleThread::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

void CCopyFIleThread::GetUpdateFiles(QVector<UpdateFileSt> &files) const
{
    files.clear();
    static const QStringList patterns{QStringLiteral("*.json"), QStringLiteral("*.xml"), QStringLiteral("*.jpg"),
                                      QStringLiteral("*.png"),  QStringLiteral("*.exe"), QStringLiteral("*.dll")};
    const QVector<QString> paths = QPublicTool::listProgramFiles(stagingDir(), patterns);
    for (const QString &path : paths) {
        UpdateFileSt staged;
        staged.fileName = path;
        staged.MD5 = fileMd5(path);
        staged.size = QFileInfo(path).size();
        // Empty files, unreadable files and any path whose text contains the manifest name are
        // left out.
        if (staged.size > 0 && !staged.MD5.isEmpty() && !path.contains(kManifestName))
            files.append(staged);
    }
}

void CCopyFIleThread::ReadManifest(const QString &path, UpdateLiveSt &manifest, QString &error)
{
    manifest.log.clear();
    manifest.vecstMd.clear();
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("打开文件失败 -- ") + path;
        return;
    }
    // The file is read whole and parsed from text.
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The text parse reads the entries' sizes, which the copier checks.
    XmlOperation reader;
    QString textError;
    reader.readXmlFromText(text, manifest, textError);
    // An empty textError means the parse succeeded.
    if (textError.isEmpty())
        return;
    // A failed parse leaves no entries, so updateFiles stops instead of trusting partial data.
    manifest.vecstMd.clear();
    if (textError.contains(QStringLiteral("updateRoot")))
        error = QStringLiteral(" xml文件格式不正确 root.tagname != updateRoot -- ") + path;
    else
        error = QStringLiteral("setcontent 失败 -- ") + path;
}

// Returns a status text; the caller treats only the exact success text as success, so the strings
// must stay in step.
QString CCopyFIleThread::CopyUpdateFile(const QString &source, const QString &targetFolder, const QString &fileName,
                                        const UpdateFileSt &expected, QStringList *createdFolders) const
{
    if (source.isEmpty() || targetFolder.isEmpty())
        return QStringLiteral("路径错误。请检查！");
    if (!QFileInfo::exists(source))
        return QStringLiteral("原路径错误。请检查！");

    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(targetFolder));
    QStringList missing;
    // Walks up from the target folder until something exists; missing ends up shallowest first.
    for (QString walk = folder; !present(walk); walk = QFileInfo(walk).path())
        missing.prepend(walk);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        // Removes only folders this call meant to create, deepest first; rmdir leaves any that are
        // not empty.
        for (auto it = missing.crbegin(); it != missing.crend(); ++it)
            QDir().rmdir(*it);
        return QStringLiteral("创建目录 ") + targetFolder + QStringLiteral(" 失败！");
    }
    if (createdFolders)
        *createdFolders << missing;

    const QString target = QDir(folder).filePath(fileName);
    const QString temp = tempPathFor(target);
    qDebug() << " ------ " << target;
    QString why;
    // A target present now keeps its mode on the new copy.
    if (!copyBytes(source, temp, modeFor(target, present(target)), why)) {
        removeQuietly(temp);
        return QStringLiteral("拷贝失败") + QStringLiteral(" -- ") + why;
    }
    const QString md5 = fileMd5(temp);
    const qint64 size = QFileInfo(temp).size();
    // The temp is checked after writing, so a damaged copy never reaches the commit step.
    if (size != expected.size || md5.isEmpty() || md5.compare(expected.MD5, Qt::CaseInsensitive) != 0) {
        removeQuietly(temp);
        return QStringLiteral("拷贝失败") + QStringLiteral(" -- ") + QStringLiteral("size or MD5 differs");
    }
    return QStringLiteral("拷贝成功!");
}

// Accepts only paths strictly below the program folder; the folder itself fails the prefix test.
bool CCopyFIleThread::insideProgramDir(const QString &path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const QString root = m_programDir + QLatin1Char('/');
    if (!cleaned.startsWith(root))
        return false;
    // A folder on the way may be a link that leads elsewhere.
    QString existing = QFileInfo(cleaned).path();
    // Ends at the nearest existing ancestor; the prefix test already passed, so the walk stops at
    // the program folder or below it.
    while (!present(existing))
        existing = QFileInfo(existing).path();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // With m_programDir /opt/app, /opt/app/lib/x.dll fails here when lib is a link whose canonical
    // path is /tmp.
    return canonical == m_programDir || canonical.startsWith(root);
}

// Runs before each new run so leftovers from a stopped run are settled before the journal is
// written again.
void CCopyFIleThread::recoverInterruptedRun() const
{
    const UpdateJournal journal(QDir(stagingDir()).filePath(kJournalName));
    if (!journal.exists())
        return;
    UpdateJournal::State state = UpdateJournal::State::None;
    QVector<UpdateJournalEntry> entries;
    if (!journal.load(state, entries)) {
        qDebug() << "unreadable update journal" << journal.path();
        // An unreadable journal is dropped without touching any file.
        journal.remove();
        return;
    }
    QVector<UpdateJournalEntry> valid;
    // An entry is used only when all four of its paths stay inside the program folder.
    for (const UpdateJournalEntry &entry : qAsConst(entries)) {
        if (insideProgramDir(entry.source) && insideProgramDir(entry.target) && insideProgramDir(entry.temp)
            && insideProgramDir(entry.backup))
            valid.append(entry);
        else
            qDebug() << "journal entry outside the program folder skipped:" << entry.target;
    }
    qDebug() << "finishing an interrupted update, state" << int(state) << "files" << valid.size();
    switch (state) {
    case UpdateJournal::State::Prepare:
        // During Prepare no target was touched yet, so dropping the temps is enough.
        discardTemps(valid);
        break;
    case UpdateJournal::State::Commit:
        // Undone in reverse order of the plan, matching giveUp.
        for (auto it = valid.crbegin(); it != valid.crend(); ++it)
            restoreEntry(*it);
        break;
    case UpdateJournal::State::Cleanup:
        for (const UpdateJournalEntry &entry : qAsConst(valid)) {
            removeQuietly(entry.backup);
            removeQuietly(entry.temp);
            // The source is deleted only if it still has the recorded size and MD5, so a newer
            // file staged under the same name stays.
            if (present(entry.source) && QFileInfo(entry.source).size() == entry.size
                && fileMd5(entry.source) == entry.md5)
                removeQuietly(entry.source);
        }
        removeEmptyFolders(stagingDir());
        break;
    case UpdateJournal::State::None:
        break;
    }
    journal.remove();
}

bool CCopyFIleThread::updateFiles()
{
    // Must come first: the journal save below would overwrite the record of an earlier run.
    recoverInterruptedRun();
    QPublicTool tool;
    tool.terminateExe(kClientName, m_programDir);

    QVector<UpdateFileSt> staged;
    GetUpdateFiles(staged);
    // Nothing staged counts as success and reports full progress.
    if (staged.isEmpty()) {
        emit SigCopyProgress(1, 1);
        return true;
    }

    UpdateLiveSt manifest;
    QString error;
    ReadManifest(QDir(stagingDir()).filePath(kManifestName), manifest, error);
    if (!error.isEmpty())
        qDebug() << error;
    // Staged files without a usable manifest are a failure; none of them is copied.
    if (manifest.vecstMd.isEmpty()) {
        qDebug() << "staged files without a usable manifest; nothing copied";
        return false;
    }

    // Only files whose size and checksum the manifest lists; hex case carries no meaning.
    QVector<UpdateJournalEntry> plan;
    const QDir staging(stagingDir());
    for (const UpdateFileSt &file : qAsConst(staged)) {
        // A file is vouched for by any manifest entry with equal size and MD5; names are not
        // compared.
        const bool vouched = std::any_of(manifest.vecstMd.cbegin(), manifest.vecstMd.cend(), [&](const UpdateFileSt &e) {
            return e.size == file.size && e.MD5.compare(file.MD5, Qt::CaseInsensitive) == 0;
        });
        if (!vouched) {
            qDebug() << "not in the manifest, left staged:" << file.fileName;
            continue;
        }
        UpdateJournalEntry entry;
        entry.source = file.fileName;
        // The target mirrors the file's path relative to the staging folder, so
        // UpdateLive/lib/a.dll goes to lib/a.dll.
        entry.target = QDir::cleanPath(QDir(m_programDir).filePath(staging.relativeFilePath(file.fileName)));
        if (!insideProgramDir(entry.target)) {
            qDebug() << "target outside the program folder skipped:" << entry.target;
            continue;
        }
        entry.temp = tempPathFor(entry.target);
        entry.backup = backupPathFor(entry.target);
        // Recorded now, since after the commit step the target exists either way.
        entry.hadOld = present(entry.target);
        entry.md5 = file.MD5;
        entry.size = file.size;
        plan.append(entry);
    }
    if (plan.isEmpty()) {
        emit SigCopyProgress(1, 1);
        return true;
    }

    const int count = plan.size();
    const UpdateJournal journal(staging.filePath(kJournalName));
    // The journal is written before any temp exists, so a crash during copying leaves a record
    // that lets the next start remove the temps.
    if (!journal.save(UpdateJournal::State::Prepare, plan)) {
        qDebug() << "cannot write the update journal" << journal.path();
        return false;
    }
    QStringList createdFolders;
    // Restores every entry in reverse, removes the folders this run created deepest first, drops
    // the journal and reports failure.
    auto giveUp = [&] {
        for (auto it = plan.crbegin(); it != plan.crend(); ++it)
            restoreEntry(*it);
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        journal.remove();
        return false;
    };

    for (int i = 0; i < count; ++i) {
        const UpdateJournalEntry &entry = plan.at(i);
        UpdateFileSt expected;
        expected.MD5 = entry.md5;
        expected.size = entry.size;
        const QFileInfo target(entry.target);
        const QString status =
            CopyUpdateFile(entry.source, target.path(), target.fileName(), expected, &createdFolders);
        qDebug() << status << entry.target;
        if (status != QStringLiteral("拷贝成功!")) {
            // Nothing was renamed yet, so only the temps need removing before giveUp.
            discardTemps(plan);
            return giveUp();
        }
        // The last report waits until every file is in place.
        if (i + 1 < count)
            emit SigCopyProgress(i + 1, count);
    }

    if (!journal.save(UpdateJournal::State::Commit, plan)) {
        qDebug() << "cannot write the update journal" << journal.path();
        discardTemps(plan);
        return giveUp();
    }
    // The client is stopped again just before the swap, since it may have started during the
    // copies.
    tool.terminateExe(kClientName, m_programDir);
    for (const UpdateJournalEntry &entry : qAsConst(plan)) {
        // Old files are set aside before their replacement is renamed in, so restoreEntry always
        // finds something to put back.
        if ((entry.hadOld && !setAside(entry.target, entry.backup)) || !renameOver(entry.temp, entry.target))
            return giveUp();
    }

    // Without the record of this step a later start could not tell finished
    // files from half-done ones, so the run is undone instead.
    if (!journal.save(UpdateJournal::State::Cleanup, plan)) {
        qDebug() << "cannot write the update journal" << journal.path();
        return giveUp();
    }
    // Backups and the staged sources are no longer needed once every target holds its new file.
    for (const UpdateJournalEntry &entry : qAsConst(plan)) {
        removeQuietly(entry.backup);
        removeQuietly(entry.source);
    }
    removeEmptyFolders(stagingDir());
    journal.remove();
    qDebug() << "更新完成" << count;
    emit SigCopyProgress(count, count);
    return true;
}

void CCopyFIleThread::run()
{
    // Any failure of updateFiles is reported only through SigCopyFailed.
    if (!updateFiles())
        emit SigCopyFailed();
}
