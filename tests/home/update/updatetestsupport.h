#pragma once

// Shared by the update tests: a folder to publish as an update, zip archives
// made at test time and a recorder of the update worker's reports.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <tuple>

namespace zorv {
class CDownloadThread;
}

namespace kavolo::test {

using Report = std::tuple<int, int, QString>;

struct ZipItem
{
    QByteArray name;
    QByteArray data;
};
bool writeZip(const QString &path, const QVector<ZipItem> &items);

// The program folder of an in-process test (the test executable's folder).
QString programDir();
QString programFile(const QString &name);
// Removes what update runs and packs leave in the program folder.
void cleanProgramFolder();

// Collects the worker's reports on the GUI thread (queued, in the order sent).
class UpdateRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UpdateRecorder(zorv::CDownloadThread *worker);

    QVector<Report> reports;
    QVector<qlonglong> allSizes;
    int checks = 0;

    // True once a report with that file name arrived (waits up to timeoutMs).
    bool waitForReport(const QString &name, int timeoutMs = 15000) const;
    bool waitForCheck(int timeoutMs = 15000) const;

private slots:
    void onReport(int iAll, int iIdx, QString name);
    void onAllSize(qlonglong size);
    void onCheck();
};

} // namespace kavolo::test
