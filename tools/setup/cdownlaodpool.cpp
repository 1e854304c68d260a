/*
 * Downloads an install from a manifest. Start fetches UpdateLive.xml on a separate thread from the
 * address configured under "UpdateLive", checks and sorts its entries, then signals
 * SltServerInfoFinish, which starts one CDownlaodTask per ten entries. The tasks draw entries one
 * at a time through GetDownloadInfo under m_listLock. Each SigUpdateLiveFinish counts as a stored
 * file unless it carries the task's over marker, which counts as a task's end. Once every task has
 * ended, reportEndIfDone emits either SigDownloadProgress with the last message or, a single time,
 * SigDownloadFailed with the first failure reason.
 */
#include "tools/setup/cdownlaodpool.h"

#include "tools/setup/cdownlaodtask.h"
#include "tools/setup/installpaths.h"
#include "tools/shared/cjosnanalyze.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zorv {

CDownlaodPool::CDownlaodPool(QObject *parent)
    : QObject(parent)
{
}

CDownlaodPool::~CDownlaodPool()
{
    for (CDownlaodTask *task : qAsConst(m_tasks)) {
        // Running tasks are told to stop and are waited for before deletion; the manifest thread
        // is also waited for.
        if (task->isRunning()) {
            task->StopThread();
            task->quit();
            task->wait();
        }
    }
    qDeleteAll(m_tasks);
    m_tasks.clear();
    if (m_manifestThread) {
        m_manifestThread->wait();
        delete m_manifestThread;
    }
    delete m_xml;
    if (m_ownsJsonAna)
        delete m_jsonAna;
}

void CDownlaodPool::setStallLimitMs(int ms)
{
    m_stallLimitMs = ms;
}

void CDownlaodPool::SetJsonAnalyze(CJosnAnalyze *pJsonAna)
{
    if (m_ownsJsonAna)
        delete m_jsonAna;
    // A null argument makes the pool create and own its own analyzer, while a given one stays the
    // caller's.
    m_ownsJsonAna = pJsonAna == nullptr;
    m_jsonAna = pJsonAna ? pJsonAna : new CJosnAnalyze;
}

void CDownlaodPool::SetInstallPath(QString szInstallPath)
{
    m_installPath = szInstallPath.isEmpty() ? install::defaultInstallDir() : szInstallPath;
}

void CDownlaodPool::Start()
{
    if (!m_jsonAna)
        SetJsonAnalyze(nullptr);
    if (!m_xml)
        m_xml = new XmlOperation;
    connect(this, &CDownlaodPool::SigServerInfoFinish, this, &CDownlaodPool::SltServerInfoFinish,
            Qt::UniqueConnection);
    m_manifestThread = QThread::create([this] {
        GetServerInfo();
        emit SigServerInfoFinish();
    });
    m_manifestThread->start(QThread::InheritPriority);
}

void CDownlaodPool::GetServerInfo()
{
    // Results are reset first so that a second fetch keeps nothing of an earlier one.
    m_liveSt = UpdateLiveSt();
    m_reply.clear();
    m_manifestError.clear();

    const QUrl url(m_jsonAna->GetValue(QStringLiteral("UpdateLive")) + QStringLiteral("/UpdateLive.xml"),
                   QUrl::TolerantMode);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = manager.get(request);
    bool stalled = false;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallLimitMs);
    // The timer restarts on every progress signal, so the limit bounds a silence rather than the
    // whole download. An abort finishes the reply, which ends the loop.
    connect(&stall, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&] { stall.start(); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    // A reply that has already finished would never emit finished again, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    stall.stop();

    m_reply = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked in this order: a stall, no HTTP status at all, a status outside 2xx (404 gives
    // "manifest: HTTP status 404"), and then any other reply error.
    if (stalled)
        m_manifestError = QStringLiteral("manifest: no data for %1 ms").arg(m_stallLimitMs);
    else if (status == 0)
        m_manifestError = QStringLiteral("manifest: ") + reply->errorString();
    else if (status < 200 || status > 299)
        m_manifestError = QStringLiteral("manifest: HTTP status %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        m_manifestError = QStringLiteral("manifest: ") + reply->errorString();
    delete reply;
    if (!m_manifestError.isEmpty()) {
        qDebug() << m_manifestError;
        return;
    }

    QString parseError;
    m_xml->readXmlFromText(QString::fromUtf8(m_reply), m_liveSt, parseError);
    if (!parseError.isEmpty()) {
        m_manifestError = QStringLiteral("manifest: ") + parseError;
    } else if (m_liveSt.vecstMd.isEmpty()) {
        m_manifestError = QStringLiteral("manifest lists no file");
    } else {
        // Every entry is checked so that each rejection is logged; the message keeps the last
        // rejected name, and the whole list is then dropped.
        for (const UpdateFileSt &entry : qAsConst(m_liveSt.vecstMd)) {
            QString why;
            if (install::entryTarget(m_installPath, entry.fileName, &why).isEmpty()) {
                qDebug() << "rejected manifest entry" << entry.fileName << why;
                m_manifestError = QStringLiteral("manifest entry rejected: ") + entry.fileName;
            }
        }
    }
    if (!m_manifestError.isEmpty()) {
        qDebug() << m_manifestError;
        m_liveSt.vecstMd.clear();
        return;
    }
    // Largest first, with equal sizes keeping manifest order: sizes 3, 9, 1, 5 become 9, 5, 3, 1.
    std::stable_sort(m_liveSt.vecstMd.begin(), m_liveSt.vecstMd.end(),
                     [](const UpdateFileSt &a, const UpdateFileSt &b) { return a.size > b.size; });

    const QString stageDir = QDir(m_installPath).filePath(QStringLiteral("UpdateLive"));
    QDir().mkpath(stageDir);
    QSaveFile copy(QDir(stageDir).filePath(QStringLiteral("updateLive.xml")));
    // A failed copy is only logged, and the install goes on without it.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(m_reply) != m_reply.size() || !copy.commit())
        qDebug() << "cannot keep the manifest copy" << copy.fileName() << copy.errorString();
}

void CDownlaodPool::SltServerInfoFinish()
{
    if (!m_manifestError.isEmpty()) {
        fail(m_manifestError);
        return;
    }
    if (m_liveSt.vecstMd.isEmpty()) {
        fail(QStringLiteral("manifest lists no file"));
        return;
    }
    if (!m_jsonAna)
        SetJsonAnalyze(nullptr);

    m_entryCount = m_liveSt.vecstMd.size();
    // One task per ten entries, with at least one: 5 entries give 1 task, 25 give 2, and 100 give
    // 10.
    m_taskCount = std::max(1, m_entryCount / 10);
    const QString urlBase = m_jsonAna->GetValue(QStringLiteral("UpdateLive")) + QStringLiteral("/updateLive/");
    for (int i = 0; i < m_taskCount; ++i) {
        auto task = new CDownlaodTask(this, m_stallLimitMs);
        connect(task, &CDownlaodTask::SigUpdateLiveFinish, this, &CDownlaodPool::SltFinishFile);
        connect(task, &CDownlaodTask::SigDownloadFailed, this, &CDownlaodPool::SltFileFailed);
        connect(this, &CDownlaodPool::SigStopThread, task, &CDownlaodTask::StopThread, Qt::DirectConnection);
        // Only the last task is flagged, so it takes entries from the small end while the others
        // take from the large end.
        if (task->Init(urlBase, m_installPath, i == m_taskCount - 1)) {
            task->start(QThread::InheritPriority);
            m_tasks.append(task);
        } else {
            // A task that cannot start has ended at once, and the install with it.
            delete task;
            ++m_iDownOver;
            if (m_failure.isEmpty())
                m_failure = QStringLiteral("a download task could not start");
        }
    }
    // Tasks that already started are told to stop after a failed start.
    if (!m_failure.isEmpty())
        emit SigStopThread();
    // Covers the case where no task started: every task then counts as ended, so the failure is
    // reported here.
    reportEndIfDone(0, QString());
}

void CDownlaodPool::GetDownloadInfo(UpdateLiveSt &liveSt, bool bLastThread)
{
    QMutexLocker lock(&m_listLock);
    liveSt = UpdateLiveSt();
    if (m_liveSt.vecstMd.isEmpty())
        return;
    // Hands out one entry per call, or an empty list when none is left; with 9, 5, 3, 1 queued,
    // the last task gets 1 and any other gets 9.
    if (bLastThread)
        liveSt.vecstMd.append(m_liveSt.vecstMd.takeLast());
    else
        liveSt.vecstMd.append(m_liveSt.vecstMd.takeFirst());
}

void CDownlaodPool::GetDownloadInfo(UpdateLiveSt &liveSt)
{
    GetDownloadInfo(liveSt, false);
}

void CDownlaodPool::SltFinishFile(QString fileName)
{
    ++m_messageCount;
    // Every message counts, over markers included: the 10th message for 20 entries gives 50.
    const int percent = int(float(m_messageCount) / float(m_entryCount) * 100.0f);
    if (fileName == QLatin1String(CDownlaodTask::kOverMarker))
        ++m_iDownOver;
    else
        ++m_storedCount;
    qDebug() << "Download file:" << fileName << "  ------------   已下载：" << percent << "%"
             << "  -----------  已下载数量：" << m_messageCount << "  -----  m_iDownOver:" << m_iDownOver;
    reportEndIfDone(percent, fileName);
}

void CDownlaodPool::SltFileFailed(const QString &fileName, const QString &reason)
{
    // Only the first failure is kept as the reason.
    if (m_failure.isEmpty())
        m_failure = fileName + QStringLiteral(": ") + reason;
    // The other tasks finish the file they fetch and take no more.
    emit SigStopThread();
}

void CDownlaodPool::reportEndIfDone(int percent, const QString &message)
{
    if (m_ended)
        return;
    if (m_iDownOver < m_taskCount) {
        // Until every task has ended, progress goes out without the file name, and a call with no
        // message sends nothing.
        if (!message.isEmpty())
            emit SigDownloadProgress(percent, QString());
        return;
    }
    m_ended = true;
    // Stopped tasks end without the files they did not take.
    if (m_failure.isEmpty() && m_storedCount < m_entryCount)
        m_failure = QStringLiteral("stopped with %1 of %2 files stored").arg(m_storedCount).arg(m_entryCount);
    if (!m_failure.isEmpty()) {
        fail(m_failure);
        return;
    }
    emit SigDownloadProgress(percent, message);
}

void CDownlaodPool::fail(const QString &reason)
{
    // Setting m_ended keeps reportEndIfDone from reporting again after a failure.
    m_ended = true;
    qDebug() << "download failed:" << reason;
    emit SigDownloadFailed(reason);
}

} // namespace zorv
