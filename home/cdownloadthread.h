#pragma once

#include <QAtomicPointer>
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

#include "core/xmloperation.h"

class QNetworkAccessManager;

namespace zorv {

// The client's update worker. A check fetches the update manifest
// (<UpdateLive>/UpdateLive.xml), reads the local copy left by the last update
// (UpdateLive/updateLive.xml) and decides whether a new version exists; a run
// fetches the changed files into the staging folder UpdateLive, checks each
// against its manifest entry (MD5, size) before it is written, and stores the
// server manifest as the new local copy once every file is staged. Program
// files are never touched: the copier Swaplet puts the staged files in place.
//
// Threads: the worker lives on a thread of its own; handleInit and
// handleStartDownload run there (the new-version prompt runs a check on its own
// thread through checkOnCallerThread). Checks and runs are serialised by
// m_runMutex. The results (isNewVersion, serverVersion, localVersion,
// GetUpdateLiveLog) may be read from any thread at any moment.
class CDownloadThread : public QObject
{
    Q_OBJECT
public:
    // The process-wide worker, made on first use (which starts a check).
    // GUI thread only.
    static CDownloadThread *instance();
    // The worker when one exists; nothing is made.
    static CDownloadThread *existingInstance();
    // Aborts what the worker is fetching, deletes it and clears the instance.
    // Returns at once, also in the middle of a transfer. GUI thread only.
    static void destroyInstance();

    // What a check found, as the new-version prompt needs it.
    struct CheckResult
    {
        bool newVersion = false;
        QString serverVersion;
        QString log;
    };
    // Runs a check of the current worker on the calling thread (serialised
    // with the worker's own); no worker gives no new version. The worker is
    // not touched once this returns, so a caller on another thread never
    // meets a deleted worker.
    static CheckResult checkOnCallerThread();

    // A transfer that receives nothing for this long fails (tests shorten it).
    static void setTransferTimeoutMs(int ms);
    static int transferTimeoutMs();
    static constexpr int kTransferTimeoutMs = 30000;

    ~CDownloadThread() override;

    bool isNewVersion() const { return m_bNewVersion.load(); }
    // True once a check has ended (found something or not).
    bool checkDone() const { return m_checkDone.load(); }
    QString serverVersion() const;
    QString localVersion() const;
    // The server manifest's entry of that name, when the last check read one.
    bool serverEntry(const QString &fileName, UpdateFileSt *entry) const;
    QString GetUpdateLiveLog();
    QString GetPrimaryClassMd5() const;

    // Where a manifest entry is staged: below UpdateLive, program names in
    // their Linux form; "Swaplet.exe" as Swaplet in the program folder. Empty
    // for a name that would leave its folder (absolute, "..", drive letters).
    QString stagedPath(const QString &fileName) const;
    static bool CompareFileList(const QVector<UpdateFileSt> &server, const QVector<UpdateFileSt> &local);

signals:
    void SigInit();
    void SigOverInit();
    void SigStartDownload();
    void SigUpdateLiveFinish(int iAll, int iIdx, QString dlFileName);
    void SigDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void SigAllSize(qlonglong byteTotal);
    // Internal: asks every request in flight to end.
    void SigAbort();

public slots:
    void handleInit();
    void handleStartDownload();

private:
    CDownloadThread();
    enum PendingStep { PendingCheck = 1, PendingRun = 2 };
    // Runs the asked step on the worker's thread, and what is asked meanwhile.
    void runOnWorker(PendingStep step);
    // The check's body; the caller holds m_runMutex.
    void runCheck();
    void GetLocalXmlInfo();
    void GetServerXmlInfo();
    bool NewVersion();
    bool doDownload(QString url, QNetworkAccessManager *manager, QByteArray &data, QString contentType);
    bool fetchOnce(const QUrl &url, QNetworkAccessManager *manager, const QString &contentType, QByteArray &data,
                   int *status, QUrl *redirect);
    // The run's body; false when it failed (reported by the caller).
    bool runDownload();

    QThread m_thread;
    // Copied on the GUI thread at construction: the worker thread never
    // reaches into the context.
    QString m_programDir;
    QString m_updateBase;
    QString m_fileVersion;
    QString m_strLocalXml;

    // Guarded by m_dataMutex (written by a check, read from any thread).
    mutable QMutex m_dataMutex;
    UpdateLiveSt m_upLiveSt;
    UpdateLiveSt m_upLiveStServer;
    QByteArray m_baServerXml;

    std::atomic<bool> m_bNewVersion{false};
    std::atomic<bool> m_checkDone{false};
    std::atomic<bool> m_aborting{false};
    qint64 m_llAllSize = 0;
    // One check or run at a time, whatever thread asks.
    QMutex m_runMutex;
    // The worker's thread only: a step in progress and the steps asked for meanwhile.
    bool m_workerBusy = false;
    int m_pending = 0;
};

} // namespace zorv
