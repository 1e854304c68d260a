/*
 * Test helpers for the update tests: writeZip builds a zip archive at test time from name and data
 * pairs through minizip. programDir and programFile resolve paths inside the test executable's
 * folder, and cleanProgramFolder deletes the fixed list of folders and files there. UpdateRecorder
 * connects to a CDownloadThread's signals with queued connections and stores the reports, total
 * sizes and init signals it receives. Its waitFor methods spin the event loop, so those queued
 * slots run while a test waits.
 */
#include "updatetestsupport.h"

#include "home/cdownloadthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <zip.h>

namespace kavolo::test {

bool writeZip(const QString &path, const QVector<ZipItem> &items)
{
    // Any earlier file at path is removed first, so a failed open leaves no old archive behind.
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // Once one entry fails, the && chain skips every later entry's calls, but the loop still runs
    // to the end.
    bool ok = true;
    for (const ZipItem &item : items) {
        // The zeroed file info gives each entry no time stamp and no attributes.
        zip_fileinfo info{};
        ok = ok
             && zipOpenNewFileInZip64(zip, item.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0)
                    == ZIP_OK
             && zipWriteInFileInZip(zip, item.data.constData(), unsigned(item.data.size())) == ZIP_OK
             && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose runs even after a failed entry, so the handle is always closed. The result is true
    // only if the close and every entry succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QString programFile(const QString &name)
{
    return QDir(programDir()).filePath(name);
}

void cleanProgramFolder()
{
    for (const char *folder : {"UpdateLive", "quenbrix", "Effects"})
        QDir(programFile(QString::fromLatin1(folder))).removeRecursively();
    for (const char *file : {"Swaplet", "swaplet-started.txt", "cef.pak", "source.zip", "sourceAnswerGif.zip",
                             "primaryclass.zip", "x", "kavolo.ini"})
        QFile::remove(programFile(QString::fromLatin1(file)));
}

UpdateRecorder::UpdateRecorder(zorv::CDownloadThread *worker)
{
    // Queued connections run the slots on the recorder's thread, and only while its event loop
    // runs, which qWaitFor drives.
    connect(worker, &zorv::CDownloadThread::SigUpdateLiveFinish, this, &UpdateRecorder::onReport,
            Qt::QueuedConnection);
    connect(worker, &zorv::CDownloadThread::SigAllSize, this, &UpdateRecorder::onAllSize, Qt::QueuedConnection);
    connect(worker, &zorv::CDownloadThread::SigOverInit, this, &UpdateRecorder::onCheck, Qt::QueuedConnection);
}

bool UpdateRecorder::waitForReport(const QString &name, int timeoutMs) const
{
    // qWaitFor processes events between polls, so queued reports land while it waits. It returns
    // false if the time runs out.
    return QTest::qWaitFor(
        [&] {
            for (const Report &report : reports) {
                // Element 2 of a Report is the file name; elements 0 and 1 are iAll and iIdx, in
                // onReport's order.
                if (std::get<2>(report) == name)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool UpdateRecorder::waitForCheck(int timeoutMs) const
{
    // checks counts SigOverInit signals, so this returns once any one has arrived.
    return QTest::qWaitFor([&] { return checks > 0; }, timeoutMs);
}

void UpdateRecorder::onReport(int iAll, int iIdx, QString name)
{
    reports.append(Report(iAll, iIdx, name));
}

void UpdateRecorder::onAllSize(qlonglong size)
{
    allSizes.append(size);
}

void UpdateRecorder::onCheck()
{
    ++checks;
}

} // namespace kavolo::test
