#include "include/proinclude/qossuploadfile.h"

#include "core/logging.h"
#include "platform/oss/ossclient.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>
#include <QUuid>

namespace zorv {

namespace {

QMutex g_instanceMutex;
QOssUploadFile *g_instance = nullptr;

quint64 currentThreadNumber()
{
    return static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// The result body of an upload: status, message and data.file_url. Built as
// JSON so that whatever the storage says stays one valid JSON string.
QByteArray resultJson(int status, const QString &message, const QString &fileUrlText)
{
    QJsonObject data;
    // The blank on each side of the address is part of the result the pages expect.
    data.insert(QStringLiteral("file_url"), QLatin1Char(' ') + fileUrlText + QLatin1Char(' '));
    QJsonObject result;
    result.insert(QStringLiteral("status_code"), status);
    result.insert(QStringLiteral("message"), message);
    result.insert(QStringLiteral("data"), data);
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}

} // namespace

QOssUploadFile *QOssUploadFile::instance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance)
        g_instance = new QOssUploadFile;
    return g_instance;
}

QOssUploadFile::QOssUploadFile()
{
    CreateOssPufThread();
    if (!oss::IsSdkInitialized()) {
        oss::InitializeSdk();
        m_sdkInitialised = true;
    }
}

QOssUploadFile::~QOssUploadFile()
{
    if (oss::IsSdkInitialized()) {
        oss::ShutdownSdk();
        m_sdkInitialised = false;
    }
    m_running = false;
    // Quitting also cancels an upload that is under way.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;

    QMutexLocker lock(&g_instanceMutex);
    if (g_instance == this)
        g_instance = nullptr;
}

void QOssUploadFile::CreateOssPufThread()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("QOssUploadFile"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

QByteArray QOssUploadFile::noLocalFileResult()
{
    return QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"没有本地文件\"}");
}

QByteArray QOssUploadFile::successResult(const QString &fileUrl)
{
    return resultJson(200, QStringLiteral("成功"), fileUrl);
}

QByteArray QOssUploadFile::failureResult(const QString &errorMessage)
{
    return resultJson(400, QStringLiteral("失败"), errorMessage);
}

void QOssUploadFile::ensureSdk()
{
    if (!m_sdkInitialised && !oss::IsSdkInitialized()) {
        oss::InitializeSdk();
        m_sdkInitialised = true;
    }
}

void QOssUploadFile::PutFile(const QString &localPath, QOssSecretEnt *credentials)
{
    if (localPath.isEmpty() || !QFileInfo(localPath).isFile()) {
        emit SigPutFileOver(noLocalFileResult(), 0, 0);
        return;
    }
    if (!credentials) {
        ZLOG << " OSS图片发送： no credentials for " << localPath;
        emit SigPutFileOver(failureResult(QStringLiteral("no credentials")), -1, 0);
        return;
    }

    credentials->localPath = localPath;
    credentials->objectKey = credentials->path + QLatin1Char('/') + QUuid::createUuid().toString()
        + QStringLiteral("snapshot.png");
    ensureSdk();
    ZLOG << " OSS图片发送： " << localPath << " ---- ThreadID:" << currentThreadNumber();
    {
        QMutexLocker lock(&m_mutex);
        m_jobs.append(*credentials);
    }
    QMetaObject::invokeMethod(m_worker, [this] { uploadQueued(); }, Qt::QueuedConnection);
}

void QOssUploadFile::uploadQueued()
{
    // An upload waits in a local event loop, which runs the next queued call:
    // that call must leave the jobs to the loop below, or a later job would
    // overtake the one under way.
    if (m_uploading)
        return;
    m_uploading = true;
    while (m_running) {
        QVector<QOssSecretEnt> jobs;
        {
            QMutexLocker lock(&m_mutex);
            jobs.swap(m_jobs);
        }
        if (jobs.isEmpty())
            break;
        for (const QOssSecretEnt &job : qAsConst(jobs)) {
            if (!m_running)
                break;
            upload(job);
        }
    }
    m_uploading = false;
}

void QOssUploadFile::upload(const QOssSecretEnt &job)
{
    // A failed upload before this one may have shut the layer down after
    // this job was queued; it must not fail for that.
    if (!oss::IsSdkInitialized()) {
        oss::InitializeSdk();
        m_sdkInitialised = true;
    }

    const oss::ClientConfiguration configuration;
    const oss::OssClient client(job.endpoint, job.AccessKeyId, job.AccessKeySecret, job.SecurityToken,
                                configuration);
    const oss::PutObjectOutcome outcome = client.PutObject(job.bucket, job.objectKey, job.localPath);

    if (outcome.isSuccess()) {
        const QString url = QStringLiteral("https://") + job.bucket + QLatin1Char('.') + job.endpoint
            + QLatin1Char('/') + job.objectKey;
        const QByteArray result = successResult(url);
        ZLOG << " 上传OSS图片完成： " << url << " ---- ThreadID:" << currentThreadNumber();
        emit SigPutFileOver(result, 1, 0);
        return;
    }

    const oss::OssError &error = outcome.error();
    const QByteArray result = failureResult(error.Message());
    if (oss::IsSdkInitialized()) {
        oss::ShutdownSdk();
        m_sdkInitialised = false;
    }
    ZLOG << " 上传OSS图片发送异常： " << error.Message() << " (" << error.Code() << ", HTTP " << error.httpStatus
         << ")";
    emit SigPutFileOver(result, -1, 0);
}

} // namespace zorv
