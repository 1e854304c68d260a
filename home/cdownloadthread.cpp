/*
 * Runs the self-update worker. One process-wide CDownloadThread lives on its own QThread and
 * compares the server's UpdateLive.xml manifest with the local copy in the UpdateLive folder. On
 * request it downloads the changed files into that folder, checks each file's size and MD5, and
 * saves the server manifest locally as the last step. Queued signals reach runOnWorker, which runs
 * one step at a time; checkOnCallerThread runs a check on another thread under s_instanceMutex and
 * m_runMutex. Manifest state is shared under m_dataMutex, and m_aborting with SigAbort end a
 * transfer in flight.
 */
#include "home/cdownloadthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/programnames.h"

namespace zorv {

namespace {

// The staging folder lies below the program folder and holds both the downloaded files and the
// local manifest.
const QString kStagingFolder = QStringLiteral("UpdateLive");
const QString kLocalManifest = QStringLiteral("updateLive.xml");
// The copier entry is written next to the program, not into the staging folder.
const QString kCopierEntry = QStringLiteral("Swaplet.exe");
const QString kPrimaryClassZip = QStringLiteral("primaryclass.zip");

// Read without the mutex on the fast path; written only under s_instanceMutex.
QAtomicPointer<CDownloadThread> s_instance;
// Held by a check on a foreign thread for as long as it uses the worker;
// destroyInstance takes it before deleting.
QMutex s_instanceMutex;
// Atomic, so any thread may change the timeout; fetchOnce reads it for each request.
std::atomic<int> s_transferTimeoutMs{CDownloadThread::kTransferTimeoutMs};

QString threadId()
{
    // The thread id as a number, for the logs only.
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

bool isRedirect(int status)
{
    // 300 and 304 are not in the set, so a reply with those codes counts as a finished download.
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

QByteArray md5Hex(const QByteArray &data)
{
    // Upper-case hex digest; runDownload compares it to the manifest without regard to case.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper();
}

// An entry's name as a relative path below its folder; empty when it would
// leave the folder or names nothing.
QString relativeEntryPath(const QString &fileName)
{
    QString name = fileName;
    // Backslashes become slashes first, so "a\\b/./c" becomes "a/b/c", while "../x", "C:x" and "/"
    // all give an empty result.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))
        || name.contains(QChar(0)))
        return {};
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return {};
        parts << part;
    }
    if (parts.isEmpty())
        return {};
    // Only the last part goes through linuxProgramName; folder parts stay as they are.
    parts.last() = linuxProgramName(parts.last());
    return parts.join(QLatin1Char('/'));
}

} // namespace

CDownloadThread *CDownloadThread::instance()
{
    // Once a worker exists, callers get it without taking the mutex.
    if (CDownloadThread *worker = s_instance.loadAcquire())
        return worker;
    auto worker = new CDownloadThread;
    {
        QMutexLocker lock(&s_instanceMutex);
        // Stored under the mutex, so a check on a foreign thread sees either no worker or a fully
        // built one.
        s_instance.storeRelease(worker);
    }
    // Every new worker checks at once, on its own thread.
    emit worker->SigInit();
    return worker;
}

CDownloadThread *CDownloadThread::existingInstance()
{
    // Null before the first instance() call and after destroyInstance.
    return s_instance.loadAcquire();
}

void CDownloadThread::destroyInstance()
{
    CDownloadThread *worker = s_instance.loadAcquire();
    if (!worker)
        return;
    // Ends whatever is in flight first, so neither the worker thread nor a
    // foreign check keeps us waiting.
    worker->m_aborting = true;
    emit worker->SigAbort();
    {
        QMutexLocker lock(&s_instanceMutex);
        // Taking the mutex waits for any check that holds the worker in checkOnCallerThread; later
        // checks find null.
        s_instance.storeRelease(nullptr);
    }
    // The destructor quits and waits for the worker thread, on the calling thread.
    delete worker;
}

CDownloadThread::CheckResult CDownloadThread::checkOnCallerThread()
{
    // Held for the whole check, so destroyInstance cannot delete the worker while it is used here.
    QMutexLocker lock(&s_instanceMutex);
    CheckResult result;
    CDownloadThread *worker = s_instance.loadAcquire();
    // With no worker, or one being torn down, the result comes back without a check being run.
    if (!worker || worker->m_aborting)
        return result;
    // The answer is read before the worker's own thread can start another
    // check over it.
    QMutexLocker run(&worker->m_runMutex);
    // The check runs on the caller's thread: its network manager and nested event loop live there,
    // and SigOverInit is emitted from there.
    worker->runCheck();
    result.newVersion = worker->isNewVersion();
    result.serverVersion = worker->serverVersion();
    result.log = worker->GetUpdateLiveLog();
    return result;
}

void CDownloadThread::setTransferTimeoutMs(int ms)
{
    // Affects only requests started afterwards.
    s_transferTimeoutMs = ms;
}

int CDownloadThread::transferTimeoutMs()
{
    return s_transferTimeoutMs;
}

CDownloadThread::CDownloadThread()
{
    ServerContext *context = ServerContext::instance();
    m_programDir = QCoreApplication::applicationDirPath();
    // Every manifest and file URL is built from this configured base.
    m_updateBase = context->confValue(QStringLiteral("UpdateLive"));
    m_fileVersion = context->getFileVersion();
    m_strLocalXml = QDir(QDir(m_programDir).filePath(kStagingFolder)).filePath(kLocalManifest);
    m_thread.setObjectName(QStringLiteral("CDownloadThread"));
    // Moved before start and before the connections, so SigInit and SigStartDownload, emitted from
    // other threads, are queued onto m_thread.
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    ZLOG << "即将打印线程ID";
    ZLOG << "Main ThreadID:" << threadId();
    connect(this, &CDownloadThread::SigInit, this, &CDownloadThread::handleInit);
    connect(this, &CDownloadThread::SigStartDownload, this, &CDownloadThread::handleStartDownload);
}

CDownloadThread::~CDownloadThread()
{
    // The abort comes before quit, because quit only takes effect once a nested transfer loop has
    // returned.
    m_aborting = true;
    emit SigAbort();
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    disconnect(this, &CDownloadThread::SigInit, this, &CDownloadThread::handleInit);
    disconnect(this, &CDownloadThread::SigStartDownload, this, &CDownloadThread::handleStartDownload);
}

QString CDownloadThread::serverVersion() const
{
    QMutexLocker lock(&m_dataMutex);
    return m_upLiveStServer.ver;
}

QString CDownloadThread::localVersion() const
{
    QMutexLocker lock(&m_dataMutex);
    return m_upLiveSt.ver;
}

bool CDownloadThread::serverEntry(const QString &fileName, UpdateFileSt *entry) const
{
    QMutexLocker lock(&m_dataMutex);
    // After a failed manifest fetch, every name is reported as absent.
    if (!m_upLiveStServer.error.isEmpty())
        return false;
    for (const UpdateFileSt &file : m_upLiveStServer.vecstMd) {
        if (file.fileName == fileName) {
            if (entry)
                *entry = file;
            return true;
        }
    }
    return false;
}

QString CDownloadThread::stagedPath(const QString &fileName) const
{
    // The copier is the only entry written straight into the program folder.
    if (fileName == kCopierEntry)
        return QDir(m_programDir).filePath(linuxProgramName(fileName));
    const QString relative = relativeEntryPath(fileName);
    // An empty result means the name was refused; runDownload then fails the whole run.
    if (relative.isEmpty())
        return {};
    return QDir(QDir(m_programDir).filePath(kStagingFolder)).filePath(relative);
}

void CDownloadThread::handleInit()
{
    // Runs on m_thread, as the signal is queued there.
    runOnWorker(PendingCheck);
}

void CDownloadThread::runOnWorker(PendingStep step)
{
    // A transfer waits in a nested event loop, which also delivers the next
    // check or run asked for: that one is noted and done once the step in
    // progress has ended, never inside it (m_runMutex is not recursive). Two
    // requests for the same step while one is in progress make one more.
    m_pending |= step;
    if (m_workerBusy)
        return;
    m_workerBusy = true;
    // With both a check and a run pending, the check goes first and the run follows in the same
    // loop.
    while (m_pending != 0 && !m_aborting) {
        // A check before a run: the run works from the check's answer.
        const PendingStep next = (m_pending & PendingCheck) ? PendingCheck : PendingRun;
        m_pending &= ~next;
        // Taken per step, so a check on a foreign thread never overlaps one here.
        QMutexLocker run(&m_runMutex);
        if (next == PendingCheck) {
            runCheck();
        } else {
            ZLOG << "Download ThreadID:" << threadId();
            runDownload();
        }
    }
    // Requests left over after an abort are dropped.
    m_pending = 0;
    m_workerBusy = false;
}

void CDownloadThread::runCheck()
{
    ZLOG << "In --- Current ThreadID:" << threadId();
    // The path is rebuilt for every check from the same two parts as in the constructor.
    m_strLocalXml = QDir(QDir(m_programDir).filePath(kStagingFolder)).filePath(kLocalManifest);
    // The last answer stays readable until this check replaces it.
    GetLocalXmlInfo();
    GetServerXmlInfo();
    m_bNewVersion = NewVersion();
    // Set after the first check whether or not the manifest fetch worked.
    m_checkDone = true;
    emit SigOverInit();
    ZLOG << "Out Init";
}

void CDownloadThread::GetLocalXmlInfo()
{
    UpdateLiveSt local;
    ZLOG << m_strLocalXml << " --------------  本地路径";
    // Without a local manifest, local keeps its default: no version and an empty file list.
    if (QFile::exists(m_strLocalXml)) {
        XmlOperation xml;
        xml.readXmlFromFile(m_strLocalXml, local, local.error);
        ZLOG << m_strLocalXml << " --------- " << local.error << "-------" << local.log << "--------"
             << local.vecstMd.size();
    }
    QMutexLocker lock(&m_dataMutex);
    m_upLiveSt = local;
}

void CDownloadThread::GetServerXmlInfo()
{
    UpdateLiveSt server;
    QByteArray bytes;
    QNetworkAccessManager manager;
    const QString url = m_updateBase + QStringLiteral("/UpdateLive.xml");
    // The manifest is fetched by GET; the content type only sets a request header.
    if (doDownload(url, &manager, bytes, QStringLiteral("application/x-www-form-urlencoded"))) {
        XmlOperation xml;
        xml.readXmlFromText(QString::fromUtf8(bytes), server, server.error);
        if (!server.error.isEmpty() || server.vecstMd.isEmpty())
            ZLOG << server.error << "  -----  文件数量:" << server.vecstMd.size();
        ZLOG << server.log << "  ---------   大小：" << server.vecstMd.size() << " -- " << bytes.size();
    } else {
        // A failed fetch is marked by this error text: NewVersion then answers false and
        // runDownload reports OP_ERROR_DOWNLOAD.
        server.error = QStringLiteral("error");
        bytes.clear();
    }
    QMutexLocker lock(&m_dataMutex);
    // List and raw bytes are replaced together, so the manifest saved after a run always matches
    // the list it worked from.
    m_upLiveStServer = server;
    m_baServerXml = bytes;
}

bool CDownloadThread::CompareFileList(const QVector<UpdateFileSt> &server, const QVector<UpdateFileSt> &local)
{
    // Each server entry must match some local entry by both name and MD5.
    if (server.size() != local.size())
        return false;
    for (const UpdateFileSt &entry : server) {
        const bool found = std::any_of(local.cbegin(), local.cend(), [&](const UpdateFileSt &other) {
            return other.MD5 == entry.MD5 && other.fileName == entry.fileName;
        });
        if (!found)
            return false;
    }
    return true;
}

bool CDownloadThread::NewVersion()
{
    QMutexLocker lock(&m_dataMutex);
    const UpdateLiveSt &server = m_upLiveStServer;
    const UpdateLiveSt &local = m_upLiveSt;
    // Order matters. A failed fetch is never new. Otherwise a server version different from the
    // running file version or from the local manifest's version is new, as is a different file
    // count. For example, a matching file version with no local manifest is new, because the local
    // version is empty.
    if (!server.error.isEmpty())
        return false;
    if (server.ver != m_fileVersion)
        return true;
    if (server.ver != local.ver)
        return true;
    if (server.vecstMd.size() != local.vecstMd.size()) {
        ZLOG << "m_upLiveStServer.vecstMd.size : " << server.vecstMd.size()
             << "   -------------   m_upLiveSt.vecstMd.size：" << local.vecstMd.size();
        return true;
    }
    // Both lists are empty here, since their sizes matched.
    if (server.vecstMd.isEmpty()) {
        ZLOG << "  -------------------------IsNewVersion-------------------------没有新版本";
        return false;
    }
    const bool same = CompareFileList(server.vecstMd, local.vecstMd);
    ZLOG << "  -------------------------对比数据------------------------- " << same;
    return !same;
}

QString CDownloadThread::GetUpdateLiveLog()
{
    QMutexLocker lock(&m_dataMutex);
    ZLOG << "------------------------------" << m_upLiveStServer.log;
    return m_upLiveStServer.log;
}

QString CDownloadThread::GetPrimaryClassMd5() const
{
    // The program folder is tried before the staging folder; the first file that exists decides
    // the answer.
    const QStringList candidates{m_programDir + QLatin1Char('/') + kPrimaryClassZip,
                                 m_programDir + QStringLiteral("/UpdateLive/") + kPrimaryClassZip};
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.exists())
            continue;
        // A file that exists but cannot be opened gives an empty answer without trying the other
        // path.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        // Upper-case hex, matched exactly against the manifest's MD5 in runDownload.
        return QString::fromLatin1(hash.result().toHex().toUpper());
    }
    return {};
}

bool CDownloadThread::fetchOnce(const QUrl &url, QNetworkAccessManager *manager, const QString &contentType,
                                QByteArray &data, int *status, QUrl *redirect)
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Redirects are not followed by Qt; doDownload follows at most one itself and checks its
    // scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs());
    QNetworkReply *reply = manager->get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const auto progress =
        connect(reply, &QNetworkReply::downloadProgress, this, &CDownloadThread::SigDownloadProgress);
    // Queued from whichever thread deletes the worker.
    connect(this, &CDownloadThread::SigAbort, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    // Checked after SigAbort is connected, so an abort raised just before the request still ends
    // it.
    if (m_aborting)
        reply->abort();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(progress);
    const bool ok = reply->error() == QNetworkReply::NoError && !m_aborting;
    if (!ok) {
        ZLOG << QStringLiteral("下载文件 %1 失败: %2\n").arg(QString::fromLatin1(url.toEncoded()), reply->errorString());
        delete reply;
        return false;
    }
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    *redirect = url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    data = reply->readAll();
    reply->deleteLater();
    return true;
}

bool CDownloadThread::doDownload(QString url, QNetworkAccessManager *manager, QByteArray &data, QString contentType)
{
    if (url.isEmpty() || !manager || m_aborting)
        return false;
    QUrl target = QUrl::fromUserInput(url);
    int status = 0;
    QUrl redirect;
    if (!fetchOnce(target, manager, contentType, data, &status, &redirect))
        return false;
    if (isRedirect(status)) {
        target = redirect;
        ZLOG << " isHttpRedirect -- 重定向后的地址：" << target.toString();
        const QString scheme = target.scheme();
        // A redirect to any scheme but http or https, such as file:, ends the download.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return false;
        if (!fetchOnce(target, manager, contentType, data, &status, &redirect))
            return false;
        // One redirection is followed; a second one is no file.
        if (isRedirect(status)) {
            ZLOG << QStringLiteral("下载文件 %1 失败: %2\n").arg(QString::fromLatin1(target.toEncoded()),
                                                               QStringLiteral("too many redirections"));
            return false;
        }
    }
    ZLOG << " 下载文件大小:" << data.size() << " -- " << target.toString();
    return true;
}

void CDownloadThread::handleStartDownload()
{
    // Runs on m_thread, as the signal is queued there.
    runOnWorker(PendingRun);
}

bool CDownloadThread::runDownload()
{
    bool emptyList = false;
    {
        QMutexLocker lock(&m_dataMutex);
        emptyList = m_upLiveStServer.vecstMd.isEmpty();
    }
    if (emptyList) {
        GetServerXmlInfo();
        QMutexLocker lock(&m_dataMutex);
        // A successful fetch that lists no files ends the run with OP_NOFILE_DOWNLOAD; a failed
        // fetch falls through to the error branch below.
        if (m_upLiveStServer.vecstMd.isEmpty() && m_upLiveStServer.error.isEmpty()) {
            lock.unlock();
            emit SigUpdateLiveFinish(0, 0, QStringLiteral("OP_NOFILE_DOWNLOAD"));
            return true;
        }
    }

    QVector<UpdateFileSt> vecFmd;
    QByteArray serverXml;
    {
        QMutexLocker lock(&m_dataMutex);
        if (!m_upLiveStServer.error.isEmpty()) {
            lock.unlock();
            emit SigUpdateLiveFinish(0, 0, QStringLiteral("OP_ERROR_DOWNLOAD"));
            return false;
        }
        ZLOG << "1------------------------------------------------1: m_upLiveStServer.vecstMd:"
             << m_upLiveStServer.vecstMd.size();
        // With no usable local manifest, every server file is fetched and the server list is
        // emptied, so the next run fetches the manifest again.
        if (m_upLiveSt.vecstMd.isEmpty() || !m_upLiveSt.error.isEmpty()) {
            vecFmd = m_upLiveStServer.vecstMd;
            m_upLiveStServer.vecstMd.clear();
        } else {
            // Otherwise only server entries with no local entry of the same name and MD5 are
            // fetched.
            for (const UpdateFileSt &entry : qAsConst(m_upLiveStServer.vecstMd)) {
                const bool have = std::any_of(m_upLiveSt.vecstMd.cbegin(), m_upLiveSt.vecstMd.cend(),
                                              [&](const UpdateFileSt &local) {
                                                  return local.fileName == entry.fileName && local.MD5 == entry.MD5;
                                              });
                if (!have)
                    vecFmd.append(entry);
            }
        }
        // The raw manifest is copied under the same lock as the list, so the manifest saved at the
        // end is the one these files came from.
        serverXml = m_baServerXml;
        ZLOG << "2------------------------------------------------2: vecFmd:" << vecFmd.size();
    }
    if (vecFmd.isEmpty()) {
        emit SigUpdateLiveFinish(0, 0, QStringLiteral("OP_NOFILE_DOWNLOAD"));
        return true;
    }

    const int count = vecFmd.size();
    // The total includes primaryclass.zip even when it is later skipped.
    m_llAllSize = 0;
    for (const UpdateFileSt &entry : qAsConst(vecFmd))
        m_llAllSize += entry.size;
    emit SigAllSize(m_llAllSize);
    // Announces the file count before any transfer starts.
    emit SigUpdateLiveFinish(count, 0, QString());
    // Files staged so far stay in place, but the local manifest is not written, so the next check
    // still sees the differences.
    const auto fail = [&](const QString &why) {
        ZLOG << "下载文件失败,更新退出。" << why;
        emit SigUpdateLiveFinish(count, 0, QStringLiteral("OP_ERROR_DOWNLOAD"));
        return false;
    };

    QNetworkAccessManager manager;
    const QString base = m_updateBase + QStringLiteral("/updateLive/");
    // The copier is replaced only after every other file was staged, so a
    // broken run leaves the installed one in place.
    QByteArray copierBytes;
    QString copierPath;
    // k counts the files actually handled; a skipped primaryclass.zip does not advance it.
    int k = 1;
    for (const UpdateFileSt &entry : qAsConst(vecFmd)) {
        // The zip is skipped when a copy with the manifest's MD5 already exists in the program or
        // staging folder.
        if (entry.fileName == kPrimaryClassZip && GetPrimaryClassMd5() == entry.MD5)
            continue;
        const QString target = stagedPath(entry.fileName);
        if (target.isEmpty())
            return fail(QStringLiteral("unusable file name ") + entry.fileName);
        emit SigUpdateLiveFinish(count, k, entry.fileName);
        QByteArray data;
        // The URL uses the manifest's name as given, not the normalised staging path.
        if (!doDownload(base + entry.fileName, &manager, data, QString()))
            return fail(entry.fileName);
        // Both size and MD5 must match: an entry of 1024 bytes that arrives with 1000 bytes fails
        // the run.
        if (data.size() != entry.size
            || QString::fromLatin1(md5Hex(data)).compare(entry.MD5, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("content does not match the manifest: ") + entry.fileName);
        if (entry.fileName == kCopierEntry) {
            // Held in memory until every other file is staged.
            copierBytes = data;
            copierPath = target;
        } else {
            // Creates the parent folders that nested entry names need.
            QDir().mkpath(QFileInfo(target).path());
            // QSaveFile writes to a temporary file and renames it on commit, so a failed write
            // leaves the old file untouched.
            QSaveFile file(target);
            // Only program files get the executable bits.
            const bool program = isProgramName(QFileInfo(target).fileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()
                || (program
                    && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther))
                || !file.commit()) {
                ZLOG << "下载写入文件失败！" << target << " " << file.errorString();
                return fail(target);
            }
        }
        emit SigUpdateLiveFinish(count, k, entry.fileName);
        // Sent after each finished file, in addition to the per-file progress signal.
        emit SigUpdateLiveFinish(0, 0, QStringLiteral("OP_HAVE_FILE_OVER"));
        ++k;
    }

    if (!copierPath.isEmpty()) {
        // The copier always gets the executable bits.
        QSaveFile file(copierPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(copierBytes) != copierBytes.size()
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther)
            || !file.commit()) {
            ZLOG << "下载写入文件失败！" << copierPath << " " << file.errorString();
            return fail(copierPath);
        }
    }

    // Last: the local manifest claims only what was staged and checked.
    QDir().mkpath(QFileInfo(m_strLocalXml).path());
    QSaveFile manifest(m_strLocalXml);
    // The bytes written are the server manifest as fetched, so the next check finds the local list
    // equal to the server's.
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(serverXml) != serverXml.size() || !manifest.commit()) {
        ZLOG << "写入文件失败！" << m_strLocalXml;
        return fail(m_strLocalXml);
    }
    // Reports count of count even when primaryclass.zip was skipped.
    emit SigUpdateLiveFinish(count, count, QStringLiteral("OP_DOWNLOAD_OVER"));
    return true;
}

} // namespace zorv
