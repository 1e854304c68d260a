// Feeds one update manifest to the manifest readers: as text and, through a
// file of its bytes, as the local copy the client keeps beside the program
// and as the staged copy the update copier reads.
#include "core/xmloperation.h"
#include "tools/copier/ccopyfilethread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *g_dir = nullptr;
// One reader for the run: each one opens the settings file when it is made.
XmlOperation *g_reader = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The reader opens its settings file in the program folder.
    static QCoreApplication app(*argc, *argv);
    const QString shm = QStringLiteral("/dev/shm");
    g_dir = QFileInfo(shm).isWritable()
        ? new QTemporaryDir(QDir(shm).filePath(QStringLiteral("fuzz_manifest-XXXXXX")))
        : new QTemporaryDir;
    g_reader = new XmlOperation;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    XmlOperation &reader = *g_reader;
    UpdateLiveSt result;
    QString error;
    reader.readXmlFromText(QString::fromUtf8(bytes), result, error);

    const QString path = g_dir->filePath(QStringLiteral("UpdateLive.xml"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        UpdateLiveSt fromFile;
        QString fileError;
        reader.readXmlFromFile(path, fromFile, fileError);
        UpdateLiveSt staged;
        QString stagedError;
        CCopyFIleThread::ReadManifest(path, staged, stagedError);
    }
    return 0;
}
