/*
 * Tests QZipEx::unZip by building zip archives with minizip, extracting them into a base folder
 * two levels below a temporary root, and comparing the resulting file tree and file contents. The
 * helpers write entries with exact raw names, modes and methods, overwrite part of one entry's
 * data in place, and list a folder as sorted relative paths. init() gives each test row a fresh
 * root, so no archive or extracted file carries over between rows. The checks cover hostile entry
 * names, repeated extraction over existing files, damaged entries, unusable inputs and Unix mode
 * handling.
 */
#include "services/qzipex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

using zorv::QZipEx;

namespace {

// One archive entry, written with exactly this name.
struct ZipEntry
{
    // Raw bytes are passed to minizip unchanged, so backslashes, drive letters and ".." steps
    // reach the extractor exactly as written.
    QByteArray name;
    QByteArray data;
    // 0: made on MS-DOS; otherwise the Unix mode stored in the entry.
    quint32 unixMode = 0;
    // 0 means stored; corruptMiddleEntry uses it so that the extractor sees a wrong checksum
    // rather than a broken deflate stream.
    int method = Z_DEFLATED;
};

// Uses an even second because DOS dates in zip entries store seconds in two-second steps;
// nestedAndRepeated compares the extracted modification time with this value exactly.
const QDateTime kEntryTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime);

bool writeZip(const QString &path, const QVector<ZipEntry> &entries)
{
    // APPEND_STATUS_CREATE truncates any existing file, so each call replaces the archive left by
    // an earlier call.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry &entry : entries) {
        // Zeroed so that fields not set below, such as the internal attributes, are written as 0.
        zip_fileinfo info{};
        info.tmz_date.tm_year = static_cast<uInt>(kEntryTime.date().year());
        // tm_mon counts from 0, while QDate counts months from 1.
        info.tmz_date.tm_mon = static_cast<uInt>(kEntryTime.date().month() - 1);
        info.tmz_date.tm_mday = static_cast<uInt>(kEntryTime.date().day());
        info.tmz_date.tm_hour = static_cast<uInt>(kEntryTime.time().hour());
        info.tmz_date.tm_min = static_cast<uInt>(kEntryTime.time().minute());
        info.tmz_date.tm_sec = static_cast<uInt>(kEntryTime.time().second());
        const bool directory = entry.name.endsWith('/');
        // With a Unix mode, the high 16 bits of the external attributes carry st_mode. Otherwise
        // 0x10, the MS-DOS directory attribute, marks names that end in '/'.
        info.external_fa = entry.unixMode ? (uLong(entry.unixMode) << 16) : (directory ? 0x10 : 0);
        // The high byte holds host 3 (Unix) when a mode is given, which tells the extractor to
        // read the high attribute bits. 20 is zip version 2.0.
        const uLong madeBy = entry.unixMode ? (3u << 8) | 20u : 20u;
        // Once one step fails, the && stops further open, write and close calls for that entry and
        // every later one. The loop still finishes, and the archive is still closed below.
        ok = ok
            && zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       entry.method, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zip, entry.data.constData(), static_cast<unsigned>(entry.data.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose runs even after a failed entry so the handle is released; the result is false if
    // either step failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Overwrites the middle of an entry's stored data with `garbage`.
bool damageEntry(const QString &path, const QByteArray &name, const QByteArray &garbage)
{
    // Opens the archive only to find where the named entry's compressed data starts, then closes
    // it before writing through QFile.
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    unz_file_info64 info{};
    qint64 offset = -1;
    if (unzLocateFile(zip, name.constData(), 1) == UNZ_OK
        && unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
        && unzOpenCurrentFile(zip) == UNZ_OK) {
        // The start of the compressed data plus a quarter of its size. For example, a 40000-byte
        // entry is overwritten from 10000 bytes in, so the local header before it is left intact.
        offset = static_cast<qint64>(unzGetCurrentFileZStreamPos64(zip))
            + static_cast<qint64>(info.compressed_size) / 4;
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    // Requires the entry to hold at least twice the garbage size. Writing then starts at one
    // quarter and ends by three quarters, so it stays inside this entry's data.
    if (offset < 0 || static_cast<qint64>(info.compressed_size) < garbage.size() * 2)
        return false;
    QFile file(path);
    // ReadWrite opens without truncating, so only the garbage bytes change and the central
    // directory still lists every entry.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(garbage) == garbage.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below `folder`, relative, sorted; folders end with "/".
QStringList tree(const QString &folder)
{
    QStringList result;
    const QDir base(folder);
    // Hidden and system entries are included, so a stray dotfile written by extraction is still
    // listed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Symlinks get no trailing slash even when they point at folders, so a link made by
        // extraction shows up as a plain entry.
        result << base.relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    // Sorting makes comparisons independent of directory iteration order.
    result.sort();
    return result;
}

// 4000 numbered lines, sized so that even the deflated data is large enough for damageEntry's size
// check.
QByteArray bigText(const QByteArray &seed)
{
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += seed + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

class TestZipEx : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every row; replacing the pointer deletes the previous root and everything
        // extracted into it.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Escapes from base would land in deep/ or the root; both stay watched.
        m_base = m_root->filePath(QStringLiteral("deep/base"));
        QVERIFY(QDir().mkpath(m_base));
        // The archive sits in the root, outside base, so the root listing in entryNames expects
        // it.
        m_archive = m_root->filePath(QStringLiteral("a.zip"));
    }

    // Entry names from other systems or hostile archivers: inside the base
    // folder or not written at all.
    void entryNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("expected");
        // Each of these parent-step names must end up directly in base, never above it.
        QTest::newRow("windows parent steps") << QByteArray("..\\..\\x.txt") << QStringList{"x.txt"};
        // The drive prefix is removed and the rest is kept as a relative path.
        QTest::newRow("windows drive") << QByteArray("C:\\Windows\\x.txt") << QStringList{"Windows/", "Windows/x.txt"};
        QTest::newRow("drive then parent") << QByteArray("C:..\\x.txt") << QStringList{"x.txt"};
        QTest::newRow("relative escape") << QByteArray("../x.txt") << QStringList{"x.txt"};
        QTest::newRow("inner escape") << QByteArray("a/../../x.txt") << QStringList{"x.txt"};
        QTest::newRow("mixed separators") << QByteArray("a\\b/../..\\../x.txt") << QStringList{"x.txt"};
        // entryNames replaces <outside> with a real temporary folder, so the absolute name points
        // at a path that exists.
        QTest::newRow("absolute") << QByteArray("<outside>/x.txt") << QStringList{"<outside>/", "<outside>/x.txt"};
        // The leading separators are dropped; server and share become folders.
        QTest::newRow("unc") << QByteArray("\\\\server\\share\\x.txt")
                             << QStringList{"server/", "server/share/", "server/share/x.txt"};
        QTest::newRow("current folder steps") << QByteArray("./a/./x.txt") << QStringList{"a/", "a/x.txt"};
        // Names that reduce to nothing produce no file, so only witness.txt appears.
        QTest::newRow("only a parent step") << QByteArray("..") << QStringList{};
        QTest::newRow("only a drive") << QByteArray("C:\\") << QStringList{};
        QTest::newRow("chinese name") << QByteArray("资料/课件.txt") << QStringList{"资料/", "资料/课件.txt"};
    }
    void entryNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, expected);
        // Lies outside the test root, so a write through an absolute name would land here and be
        // caught by the last check.
        QTemporaryDir outside;
        // An absolute name that points at a real folder outside the base.
        name.replace("<outside>", QFile::encodeName(outside.path()));
        // An absolute name's expected place is its path without the leading '/', under base; for
        // example "/tmp/abc" becomes "tmp/abc".
        const QString inside = outside.path().mid(1);
        for (QString &path : expected)
            path.replace(QStringLiteral("<outside>/"), inside + QLatin1Char('/'));
        // For an absolute name, every parent of that path is also created in base. For "tmp/abc",
        // parents is ["tmp/", "tmp/abc/"]; removeLast drops "tmp/abc/", which expected already
        // holds, and removeDuplicates covers any remaining overlap.
        if (name.startsWith('/')) {
            QStringList parents;
            QString step;
            for (const QString &part : inside.split(QLatin1Char('/')))
                parents << (step += part + QLatin1Char('/'));
            parents.removeLast();
            expected = parents + expected;
            expected.removeDuplicates();
        }
        expected.sort();

        // witness.txt comes after the tested entry, which shows that extraction went on past it.
        QVERIFY(writeZip(m_archive, {{name, "payload"}, {"witness.txt", "w"}}));
        QZipEx().unZip(m_archive, m_base);

        QStringList files = tree(m_base);
        QVERIFY(files.removeOne(QStringLiteral("witness.txt")));
        QCOMPARE(files, expected);
        for (const QString &path : expected) {
            if (!path.endsWith(QLatin1Char('/')))
                QCOMPARE(readAll(QDir(m_base).filePath(path)), QByteArray("payload"));
        }
        // Outside deep/base/, the root may hold only the archive and deep/, so no escape landed in
        // deep/ or in the root itself.
        QCOMPARE(tree(m_root->path()).filter(QRegularExpression("^(?!deep/base/)")),
                 (QStringList{"a.zip", "deep/"}));
        QVERIFY(tree(outside.path()).isEmpty());
    }

    // Folders come from file entries alone; a second run replaces the files
    // and leaves the same tree.
    void nestedAndRepeated()
    {
        // a/ and a/b/ have no entries of their own, while empty/ is a folder entry with no data.
        const QVector<ZipEntry> entries{
            {"a/b/c.txt", "c"}, {"a/d.txt", "d"}, {"top.txt", bigText("top")}, {"empty/", {}}};
        QVERIFY(writeZip(m_archive, entries));
        const QStringList expected{"a/", "a/b/", "a/b/c.txt", "a/d.txt", "empty/", "top.txt"};

        // A target folder given without its trailing separator.
        QZipEx().unZip(m_archive, m_base);
        QCOMPARE(tree(m_base), expected);
        QCOMPARE(readAll(m_base + "/a/b/c.txt"), QByteArray("c"));
        QCOMPARE(readAll(m_base + "/top.txt"), bigText("top"));
        // Extracted files take the entry time, which is why kEntryTime uses an even second.
        QCOMPARE(QFileInfo(m_base + "/a/d.txt").lastModified(), kEntryTime);

        // This local edit must be overwritten by the second run.
        QFile changed(m_base + "/a/d.txt");
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write("changed locally");
        changed.close();

        // The same archive again, this time with a trailing separator on the target path.
        QZipEx().unZip(m_archive, m_base + QLatin1Char('/'));
        QCOMPARE(tree(m_base), expected);
        // The edit is gone: existing files are replaced, not skipped.
        QCOMPARE(readAll(m_base + "/a/d.txt"), QByteArray("d"));
        QCOMPARE(readAll(m_base + "/top.txt"), bigText("top"));
    }

    // A damaged entry is skipped without touching an older file of its name;
    // the entries around it are still written.
    void corruptMiddleEntry_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("garbage");
        // Stored data has no stream to break, so only the CRC check can catch the eight
        // overwritten bytes.
        QTest::newRow("stored, checksum wrong") << 0 << QByteArray("XXXXXXXX");
        // Here 0xff bytes overwrite part of the deflate stream instead.
        QTest::newRow("deflated, stream broken") << int(Z_DEFLATED) << QByteArray(64, '\xff');
    }
    void corruptMiddleEntry()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, garbage);
        // unixMode 0 keeps MS-DOS attributes, so only the compression method changes between rows.
        QVERIFY(writeZip(m_archive, {{"first.txt", bigText("first"), 0, method},
                                     {"mid.txt", bigText("mid"), 0, method},
                                     {"last.txt", bigText("last"), 0, method}}));
        QVERIFY(damageEntry(m_archive, "mid.txt", garbage));
        // A file with the damaged entry's name already exists and must keep its old content.
        QFile old(m_base + "/mid.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old data");
        old.close();

        QZipEx().unZip(m_archive, m_base);
        // mid.txt is still listed because the old file remains, as the content check below
        // confirms.
        QCOMPARE(tree(m_base), (QStringList{"first.txt", "last.txt", "mid.txt"}));
        QCOMPARE(readAll(m_base + "/first.txt"), bigText("first"));
        QCOMPARE(readAll(m_base + "/last.txt"), bigText("last"));
        QCOMPARE(readAll(m_base + "/mid.txt"), QByteArray("old data"));
    }

    void nothingToExtract_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("withTarget");
        // Archive names are resolved against the root; an empty name is passed as an empty
        // QString.
        QTest::newRow("empty path") << "" << true;
        QTest::newRow("empty target") << "a.zip" << false;
        QTest::newRow("missing file") << "missing.zip" << true;
        QTest::newRow("not a zip") << "text.zip" << true;
        // deep is the folder that holds base, not a file.
        QTest::newRow("a folder") << "deep" << true;
        // The first 100 bytes of a valid archive, which lack the central directory.
        QTest::newRow("cut-off zip") << "cut.zip" << true;
    }
    void nothingToExtract()
    {
        QFETCH(QString, archive);
        QFETCH(bool, withTarget);
        // Written for every row so that the empty-target row has a valid archive that is still
        // refused.
        QVERIFY(writeZip(m_archive, {{"x.txt", bigText("x")}}));
        QFile text(m_root->filePath("text.zip"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Starts with "PK", the first two bytes of zip signatures.
        text.write("PK this is plain text, not an archive\n");
        text.close();
        QFile cut(m_root->filePath("cut.zip"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(readAll(m_archive).left(100));
        cut.close();
        // out is never created beforehand, and tree of a missing folder is empty.
        const QString target = m_root->filePath("out");
        // An empty path could resolve to the working folder, so that folder's listing is compared
        // before and after.
        const QString before = QDir::currentPath();
        const QStringList cwdBefore = tree(before);

        QZipEx().unZip(archive.isEmpty() ? QString() : m_root->filePath(archive), withTarget ? target : QString());
        QVERIFY(tree(target).isEmpty());
        QCOMPARE(tree(before), cwdBefore);
    }

    // Archives made on Unix carry modes: access bits are kept, set-id bits,
    // links and other special files never come out of an archive.
    void unixModes()
    {
        // Modes are 0104755 (regular file with set-user-ID and 0755 access), 0100640 (regular
        // file), 0120777 (symbolic link whose data is its target) and 0010644 (FIFO).
        QVERIFY(writeZip(m_archive, {{"bin/tool", "#!/bin/sh\n", 0104755},
                                     {"plain.txt", "p", 0100640},
                                     {"link", "/etc/passwd", 0120777},
                                     {"fifo", "", 0010644}}));
        QZipEx().unZip(m_archive, m_base);
        // link and fifo are not written at all.
        QCOMPARE(tree(m_base), (QStringList{"bin/", "bin/tool", "plain.txt"}));

        struct stat tool{};
        QCOMPARE(::stat(QFile::encodeName(m_base + "/bin/tool").constData(), &tool), 0);
        // The set-user-ID bit is dropped and the access bits are kept: 04755 becomes 0755.
        QCOMPARE(tool.st_mode & 07777, mode_t(0755));
        struct stat plain{};
        QCOMPARE(::stat(QFile::encodeName(m_base + "/plain.txt").constData(), &plain), 0);
        QCOMPARE(plain.st_mode & 07777, mode_t(0640));
    }

private:
    // Recreated by init() before each row.
    std::unique_ptr<QTemporaryDir> m_root;
    // The extraction target, <root>/deep/base.
    QString m_base;
    QString m_archive;
};

QTEST_GUILESS_MAIN(TestZipEx)
#include "tst_zipex.moc"
