// Unpacks one archive into a fresh folder and proves containment: after the
// run the folder's parent holds nothing but that folder, the folder holds
// nothing but the archive and the target, and nothing below the target is a
// link or resolves outside it.
#include "services/qzipex.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *g_root = nullptr;

[[noreturn]] void escaped(const QString &what)
{
    std::fprintf(stderr, "zip extraction wrote outside its folder: %s\n", qPrintable(what));
    std::abort();
}

void checkOnly(const QString &folder, const QStringList &allowed)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!allowed.contains(name))
            escaped(QDir(folder).filePath(name));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // A memory-backed folder where there is one: every input writes files.
    const QString shm = QStringLiteral("/dev/shm");
    g_root = QFileInfo(shm).isWritable()
        ? new QTemporaryDir(QDir(shm).filePath(QStringLiteral("fuzz_zip-XXXXXX")))
        : new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = QDir(g_root->path()).filePath(QStringLiteral("w"));
    const QString archive = QDir(work).filePath(QStringLiteral("in.zip"));
    const QString target = QDir(work).filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    zorv::QZipEx().unZip(archive, target);

    checkOnly(g_root->path(), {QStringLiteral("w")});
    checkOnly(work, {QStringLiteral("in.zip"), QStringLiteral("out")});
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath() + QLatin1Char('/');
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !info.canonicalFilePath().startsWith(canonicalTarget))
            escaped(info.filePath());
    }
    QDir(work).removeRecursively();
    return 0;
}
