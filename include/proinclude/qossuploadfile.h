#pragma once

#include "entity/qosssecretent.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QThread;

namespace zorv {

// The process-wide snapshot uploader: PutFile queues one upload of a local
// picture with temporary credentials; the worker thread puts it into object
// storage and reports every job, in call order, with SigPutFileOver:
//   iErr 1  success, data.file_url holds the public address;
//   iErr -1 failure, status 400 and the storage's error text in data.file_url;
//   iErr 0  no local file (emitted by PutFile itself).
// szServerPath is always a JSON object text; index is always 0.
//
// Threads: PutFile runs on the caller's thread and touches the queue only under
// m_mutex; uploads and their SigPutFileOver run on the worker thread.
class QOssUploadFile : public QObject
{
    Q_OBJECT
public:
    // The one uploader, made on first use. Thread-safe.
    static QOssUploadFile *instance();

    // Prefer instance(); an uploader made directly becomes the instance when
    // there is none yet and stops being it when deleted.
    QOssUploadFile();
    ~QOssUploadFile() override;

    void PutFile(const QString &localPath, QOssSecretEnt *credentials);

    static QByteArray noLocalFileResult();
    static QByteArray successResult(const QString &fileUrl);
    static QByteArray failureResult(const QString &errorMessage);

signals:
    void SigPutFileOver(QByteArray szServerPath, int iErr, int index);

private:
    void CreateOssPufThread();
    void ensureSdk();
    // Worker thread: uploads every queued job, in queue order.
    void uploadQueued();
    void upload(const QOssSecretEnt &job);

    // Read and written from both threads: whether this uploader brought the
    // storage layer up and has not shut it down since.
    std::atomic_bool m_sdkInitialised{false};
    QMutex m_mutex;
    // Guarded by m_mutex.
    QVector<QOssSecretEnt> m_jobs;
    // Owned; quit and waited for by the destructor.
    QThread *m_thread = nullptr;
    // Lives on m_thread: queued calls to it run the uploads there.
    QObject *m_worker = nullptr;
    std::atomic_bool m_running{true};
    // Worker thread only: an upload is under way.
    bool m_uploading = false;
};

} // namespace zorv
