/*
 * Runs one download thread of the pool. `run` keeps asking the pool for an entry and stops when it
 * gets back an empty one. It fetches the first file of each entry with a network manager that
 * belongs to this thread, and signals each stored file or failure. `fetch` writes through a
 * `QSaveFile` while counting bytes and hashing them with MD5. It commits only when the status,
 * size and MD5 all match the entry, and sets the file's mode from its name. After the loop, the
 * end marker goes out through the same signal that carries file names.
 */
#include "tools/setup/cdownlaodtask.h"

#include "tools/setup/cdownlaodpool.h"
#include "tools/setup/installpaths.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace zorv {

CDownlaodTask::CDownlaodTask(CDownlaodPool *pool, int stallLimitMs)
    : QThread(pool)
    , m_stallLimitMs(stallLimitMs)
{
}

bool CDownlaodTask::Init(const QString &szUrlBase, const QString &szInstallPath, bool bLastThread)
{
    if (szUrlBase.isEmpty() || szInstallPath.isEmpty())
        return false;
    m_urlBase = szUrlBase;
    m_installPath = szInstallPath;
    m_last = bLastThread;
    return QDir().mkpath(m_installPath);
}

void CDownlaodTask::StopThread()
{
    m_running = false;
    qDebug() << "StopThread  ----------------StopThread--------------------------  StopThread";
}

void CDownlaodTask::run()
{
    auto pool = static_cast<CDownlaodPool *>(parent());
    // The manager is created inside `run`, so it belongs to the task thread; a
    // `QNetworkAccessManager` must be used from the thread it lives in.
    QNetworkAccessManager manager;
    while (m_running) {
        UpdateLiveSt entry;
        // This call runs on the task thread, not the pool's; the pool hands out one entry per call
        // from its shared list.
        pool->GetDownloadInfo(entry, m_last);
        // An empty list means the pool has nothing left for this task, so the loop ends and the
        // end marker is sent.
        if (entry.vecstMd.isEmpty()) {
            m_running = false;
            break;
        }
        m_current = entry;
        // Stopped while taking the entry: the entry is dropped, but the end
        // marker still goes out so the pool can count this task as ended.
        if (!m_running)
            break;
        // Only the first file of an entry is fetched.
        const UpdateFileSt &file = m_current.vecstMd.constFirst();
        QString error;
        if (fetch(manager, file, &error)) {
            emit SigUpdateLiveFinish(file.fileName);
        } else {
            qDebug() << "下载失败:" << file.fileName << error;
            emit SigDownloadFailed(file.fileName, error);
        }
    }
    qDebug() << "----------------" << kOverMarker << "----------------";
    // The pool tells this apart from a stored file only by its text, so no manifest file may carry
    // this name.
    emit SigUpdateLiveFinish(QString::fromLatin1(kOverMarker));
}

bool CDownlaodTask::fetch(QNetworkAccessManager &manager, const UpdateFileSt &entry, QString *error)
{
    QString why;
    // Absolute names, names with a `..` part and names that clean up to a path outside the folder
    // give an empty target; `why` then holds the reason.
    const QString target = install::entryTarget(m_installPath, entry.fileName, &why);
    if (target.isEmpty()) {
        *error = why;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).path())) {
        *error = QStringLiteral("cannot make the folder of ") + target;
        return false;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "写入文件失败！" << target;
        *error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString();
        return false;
    }

    // The URL is the base plus the manifest name with no separator added, so the base must end
    // where the name begins.
    QNetworkRequest request(QUrl(m_urlBase + entry.fileName, QUrl::TolerantMode));
    QNetworkReply *reply = manager.get(request);
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 received = 0;
    bool writeFailed = false;
    bool stalled = false;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallLimitMs);
    // The timeout aborts the reply, which makes it finish and quits the loop; `stalled` tells this
    // case apart from other network errors.
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // The timer restarts on every chunk, so the limit is per gap, not per file: with 60000 ms,
        // a ten-minute download that gets data every second never stalls.
        stall.start();
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        hash.addData(chunk);
        // After one failed write the rest is still counted and hashed but no longer written, so
        // the reported error stays the write error.
        if (!writeFailed && file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    // If the reply already finished, `finished` was emitted before the connect and the loop would
    // wait for nothing.
    if (!reply->isFinished())
        loop.exec();
    stall.stop();

    // Collects data that arrived with `finished` and was never handed to `readyRead`.
    const QByteArray rest = reply->readAll();
    received += rest.size();
    hash.addData(rest);
    if (!writeFailed && file.write(rest) != rest.size())
        writeFailed = true;

    // The first matching cause wins. A status of 0 means no HTTP response arrived, for example
    // after a connection error or the stall abort. A 404 gives "HTTP status 404", and a 200 whose
    // body has the wrong length gives the size error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString md5 = QString::fromLatin1(hash.result().toHex());
    if (stalled)
        *error = QStringLiteral("no data for %1 ms").arg(m_stallLimitMs);
    else if (status == 0)
        *error = reply->errorString();
    else if (status < 200 || status > 299)
        *error = QStringLiteral("HTTP status %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        *error = reply->errorString();
    else if (writeFailed)
        *error = QStringLiteral("write error: ") + file.errorString();
    else if (received != entry.size)
        *error = QStringLiteral("size %1, expected %2").arg(received).arg(entry.size);
    else if (md5.compare(entry.MD5.trimmed(), Qt::CaseInsensitive) != 0)
        *error = QStringLiteral("MD5 %1, expected %2").arg(md5, entry.MD5);
    // The loop has ended, so none of the lambdas above can touch the reply after this.
    delete reply;
    if (!error->isEmpty()) {
        // `commit` after `cancelWriting` discards the temporary file, so the file already at the
        // target stays as it was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot store ") + target + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // A downloaded file has no source permission bits, so its mode comes from the target name
    // alone.
    install::setFileMode(target, install::fileMode(target));
    return true;
}

} // namespace zorv
