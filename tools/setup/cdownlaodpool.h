#pragma once

#include "core/xmloperation.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class CJosnAnalyze;
class QThread;

namespace zorv {

class CDownlaodTask;

// Fetches the update manifest, keeps a copy of it in the install folder and
// downloads every file it lists on one thread per ten entries. Ends with
// "TASK_DOWNLOAD_OVER" in SigDownloadProgress when every file is stored, or
// with SigDownloadFailed when the manifest or any file could not be had.
class CDownlaodPool : public QObject
{
    Q_OBJECT
public:
    // A manifest or file request that receives nothing for this long fails.
    static constexpr int kStallLimitMs = 60000;

    explicit CDownlaodPool(QObject *parent = nullptr);
    ~CDownlaodPool() override;

    void Start();
    // Runs on the manifest thread.
    void GetServerInfo();

    // Shortens the stall limit (tests); takes effect for the next Start().
    void setStallLimitMs(int ms);

signals:
    void SigServerInfoFinish();
    void SigDownloadProgress(int iProg, QString szOp);
    void SigStopThread();
    // Emitted once, in place of the end marker, when every task has ended.
    void SigDownloadFailed(QString reason);

public slots:
    void SltFinishFile(QString fileName);
    void SltServerInfoFinish();
    void SetJsonAnalyze(CJosnAnalyze *pJsonAna);
    void SetInstallPath(QString szInstallPath);
    void GetDownloadInfo(UpdateLiveSt &liveSt, bool bLastThread);
    void GetDownloadInfo(UpdateLiveSt &liveSt);

private:
    void SltFileFailed(const QString &fileName, const QString &reason);
    void fail(const QString &reason);
    void reportEndIfDone(int percent, const QString &message);

    // Written by the manifest thread before SigServerInfoFinish, then read by
    // the GUI thread; vecstMd is shared with the task threads under m_listLock.
    QThread *m_manifestThread = nullptr;
    UpdateLiveSt m_liveSt;
    QByteArray m_reply;
    XmlOperation *m_xml = nullptr;
    QString m_manifestError;

    // GUI thread only.
    int m_entryCount = 0;
    int m_messageCount = 0;
    int m_taskCount = 0;
    int m_iDownOver = 0;
    int m_storedCount = 0;
    CJosnAnalyze *m_jsonAna = nullptr;
    bool m_ownsJsonAna = false;
    QString m_installPath;
    QVector<CDownlaodTask *> m_tasks;
    QString m_failure;
    bool m_ended = false;
    int m_stallLimitMs = kStallLimitMs;

    QMutex m_listLock;
};

} // namespace zorv
