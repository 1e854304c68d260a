/*
 * Queues lesson-material downloads asked for by the page and fetches them one at a time. The queue
 * is polled by loop on a timer. Each file is written into a hidden part file in its target folder
 * and renamed into place once the reply passes every check. wattingMutex marks a download in
 * flight: loop takes it with tryLock, and finishCurrent or abortFile releases it. Every status
 * change goes out as compact JSON text through signalUpdateStatus, and list requests are answered
 * through signalUpdateFileList. Target paths are built from course, lesson, type, id and name
 * below the download path, and a record is refused when any name is not one component or the
 * result leaves the anchor folder.
 */
#include "home/downloadserver.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/materialfolder.h"
#include "core/settingskeys.h"
#include "platform/shell/desktopshell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorv {

namespace {

// Status codes as the page and DownloadInfo::status use them: not on disk, on disk, waiting,
// failed.
const QString kStatusNotOnDisk = QStringLiteral("0");
const QString kStatusOnDisk = QStringLiteral("1");
const QString kStatusWaiting = QStringLiteral("2");
const QString kStatusFailed = QStringLiteral("3");

// One name below the download folder: never "." or "..", no separator of
// either platform, no NUL or other control character. Empty is allowed (an
// empty lesson leaves its level out).
bool isOneComponent(const QString &part)
{
    // For example "lesson1" passes, "a/b" and "..\x" fail on a separator, and "" passes because
    // the loop never runs.
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    for (const QChar c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The folder that the names hang from: the download folder when it ends with
// "/", otherwise the folder its last part lies in (the course name is appended
// without a separator).
QString anchorFolder(const QString &downloadFolder)
{
    // cleanPath drops a trailing "/", which is why liesUnder adds one back before comparing.
    return QDir::cleanPath(materialAnchor(downloadFolder, QDir::currentPath()).folder);
}

// True only when path, made absolute against the current folder and cleaned, lies strictly inside
// folder. For folder "/d" the prefix is "/d/", so "/d/x" passes while "/d" itself and "/dx/y"
// fail.
bool liesUnder(const QString &path, const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return clean.startsWith(prefix) && clean.size() > prefix.size();
}

bool isFetchableUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A JSON string literal of `text`.
QString jsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets QJsonDocument do the escaping; stripping the
    // brackets leaves the quoted literal, so a"b comes out as "a\"b".
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A compact JSON object of texts, keys in the given order.
QString orderedObject(const QVector<QPair<QString, QString>> &fields)
{
    // Built by hand so the keys keep the given order; a QJsonObject would sort them.
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto &field : fields)
        parts.append(jsonString(field.first) + QLatin1Char(':') + jsonString(field.second));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// stallLimitMs is how long a running transfer may go without data or progress before stalled
// aborts it. The loop timer starts here and polls the queue from construction on.
DownloadServer::DownloadServer(int stallLimitMs, QObject *parent)
    : QObject(parent)
{
    // Registered so these types can be passed through queued signal/slot connections.
    qRegisterMetaType<DownloadInfo>("DownloadInfo");
    qRegisterMetaType<QVector<DownloadInfo>>("QVector<DownloadInfo>");

    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(stallLimitMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &DownloadServer::stalled);

    loopTimer.setInterval(kLoopIntervalMs);
    connect(&loopTimer, &QTimer::timeout, this, &DownloadServer::loop);
    loopTimer.start();
}

DownloadServer::~DownloadServer()
{
    // Disconnected first so the abort's finished signal cannot reach downloadDone while the object
    // is being destroyed.
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    discardPartFile();
    // Held while a download runs; released so the mutex dies unlocked.
    wattingMutex.tryLock();
    wattingMutex.unlock();
}

QString DownloadServer::downloadPath()
{
    QSettings *settings = ServerContext::instance()->m_settings;
    // Other settings objects (the settings dialog) may have changed it.
    settings->sync();
    return settings->value(SettingsKey::kDownloadPath).toString();
}

void DownloadServer::checkDownloadDir()
{
    QString path = downloadPath();
    ZLOG << "downloadpath:" << path;
    // An unset path is replaced by the default folder below the current directory and saved
    // through the context. It is then read back so later calls see the stored form.
    if (!isDownloadSettingSet(path)) {
        path = defaultDownloadFolder(QDir::currentPath());
        ServerContext::instance()->setDownloadPath(path);
        path = downloadPath();
        ZLOG << "downloadpath set to:" << path;
    }
    // mkdir makes only the last level: a missing parent leaves the folder uncreated, and that is
    // only logged.
    if (!QFileInfo::exists(path) && !QDir().mkdir(path))
        ZLOG << "cannot create the download folder " << path;
}

bool DownloadServer::isSafeRecord(const DownloadInfo &info) const
{
    // Each of these names becomes one path level. url and status never reach a path, so they are
    // not checked.
    for (const QString *part : {&info.courseId, &info.lessonId, &info.typeText, &info.id, &info.name}) {
        if (!isOneComponent(*part))
            return false;
    }
    return true;
}

QString DownloadServer::getFileDir(const DownloadInfo &info) const
{
    if (!isSafeRecord(info)) {
        ZLOG << "names of " << info.id << " leave the download folder; refused";
        return {};
    }
    const QString base = downloadPath();
    // The base is joined without a separator. For base "D:/dl/", course "c1", empty lesson and
    // type T this gives "D:/dl/c1/T/", with the lesson level left out.
    QString folder = base + info.courseId + QLatin1Char('/');
    if (!info.lessonId.isEmpty())
        folder += info.lessonId + QLatin1Char('/');
    folder += info.typeText + QLatin1Char('/');
    // Catches the case where the assembled folder still ends up outside the anchor folder, for
    // example through the base itself.
    if (!liesUnder(folder, anchorFolder(base))) {
        ZLOG << "folder " << folder << " lies outside the download folder; refused";
        return {};
    }
    return folder;
}

QString DownloadServer::getFilePath(const DownloadInfo &info) const
{
    const QString folder = getFileDir(info);
    if (folder.isEmpty())
        return {};
    // The file is named id-name: id "7" and name "a.pdf" give ".../7-a.pdf". It is checked again
    // against the folder made absolute.
    const QString path = folder + info.id + QLatin1Char('-') + info.name;
    if (!liesUnder(path, QDir::cleanPath(QDir::current().absoluteFilePath(folder))))
        return {};
    return path;
}

QString DownloadServer::makeDirPath(const QString &path)
{
    // Returns path when it is, or becomes, a folder, and empty otherwise. For "/m/x/y" with only
    // "/m" existing, the walk truncates to "/m/x" (missing), then "/m" (exists), and mkpath makes
    // the rest. An ancestor that exists as a file refuses the path.
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isDir())
        return path;
    // The nearest existing ancestor; a path that runs out of "/" before one
    // is found (a folder on a drive that is gone) cannot be made.
    QString ancestor = path;
    for (;;) {
        const int slash = ancestor.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return {};
        ancestor.truncate(slash);
        // An absolute path truncated to nothing means the root "/".
        const QFileInfo probe(ancestor.isEmpty() ? QStringLiteral("/") : ancestor);
        if (probe.exists()) {
            if (!probe.isDir())
                return {};
            break;
        }
        if (ancestor.isEmpty())
            return {};
    }
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return {};
    return path;
}

void DownloadServer::sendStatus(const DownloadInfo &info)
{
    emit signalUpdateStatus(statusJson(info));
}

void DownloadServer::addFile(DownloadInfo info)
{
    // A refused record is reported failed at once and never queued.
    if (!isSafeRecord(info) || !isFetchableUrl(info.url)) {
        ZLOG << "下载失败 refused: id " << info.id << " url " << info.url;
        info.status = kStatusFailed;
        sendStatus(info);
        return;
    }
    // The record being fetched is not queued again, and a waiting record with the same id, lesson
    // and course is not added twice. Either way the page is told "waiting".
    if (!(reply && info.id == currentInfo.id)) {
        bool inQueue = false;
        for (const DownloadInfo &waiting : qAsConst(waitingList)) {
            if (waiting.id == info.id && waiting.lessonId == info.lessonId && waiting.courseId == info.courseId) {
                inQueue = true;
                break;
            }
        }
        if (!inQueue)
            waitingList.append(info);
        ZLOG << "inQueue：" << (inQueue ? 1 : 0);
    }
    info.status = kStatusWaiting;
    ZLOG << info.id << " --- 待下载文件数量：" << waitingList.size();
    sendStatus(info);
}

void DownloadServer::loop()
{
    // tryLock fails while a download holds the mutex, so at most one runs. The mutex stays held
    // until finishCurrent or abortFile releases it.
    if (waitingList.isEmpty() || !wattingMutex.tryLock())
        return;
    ZLOG << "队列还有文件数：" << waitingList.size();
    currentInfo = waitingList.takeFirst();
    ZLOG << "开始下载 " << currentInfo.id << " " << currentInfo.name;

    // Only one manager is kept; the old reply is disconnected first so nothing it still emits
    // reaches this object.
    if (manager) {
        if (reply)
            disconnect(reply, nullptr, this, nullptr);
        delete manager;
        manager = nullptr;
    }

    // The target folder is known and writable before anything is fetched.
    checkDownloadDir();
    const QString folder = getFileDir(currentInfo);
    m_targetPath = getFilePath(currentInfo);
    ZLOG << "folder:" << folder;
    // The folder is checked and made, and the part file opened, before any request goes out, so an
    // unwritable target fails without network traffic.
    if (folder.isEmpty() || m_targetPath.isEmpty() || makeDirPath(folder).isEmpty()) {
        ZLOG << "下载失败 无法创建文件夹 -- :" << folder;
        finishCurrent(kStatusFailed);
        return;
    }
    if (!openPartFile(folder)) {
        ZLOG << "下载失败 打开文件失败 -- :" << (m_partFile ? m_partFile->errorString() : QString());
        discardPartFile();
        finishCurrent(kStatusFailed);
        return;
    }

    manager = new QNetworkAccessManager(this);
    // The request member is reused across downloads; only its URL changes.
    request.setUrl(QUrl(currentInfo.url, QUrl::TolerantMode));
    reply = manager->get(request);
    m_received = 0;
    m_failure.clear();

    // When finished cannot be connected, nothing would ever end this download, so it is failed and
    // the mutex released at once.
    if (!connect(reply, &QNetworkReply::finished, this, &DownloadServer::downloadDone)) {
        ZLOG << "即将解锁 wattingMutex.unlock() ----连接失败。";
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        discardPartFile();
        finishCurrent(kStatusFailed);
        return;
    }
    connect(reply, &QNetworkReply::readyRead, this, &DownloadServer::writeArrived);
    // Any progress restarts the stall timer. The ratio is only logged, and only when the total is
    // known.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_stallTimer.start();
        if (total > 0)
            updateProgress(double(received) / double(total));
    });
    // Started here as well, so a server that never answers also counts as stalled.
    m_stallTimer.start();
}

bool DownloadServer::openPartFile(const QString &folder)
{
    // Hidden beside the target, so the final rename stays on one file system.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A random 16-hex-digit name is tried. NewOnly refuses an existing file, which is retried
        // up to eight times; any other open failure ends the attempt at once.
        const QString name = QStringLiteral(".download-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_partFile = std::make_unique<QFile>(folder + name);
        if (m_partFile->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (QFileInfo::exists(m_partFile->fileName()))
            continue;
        return false;
    }
    return false;
}

void DownloadServer::writeArrived()
{
    // Once a failure is recorded nothing more is written, so the part file stops at the first bad
    // write.
    if (!reply || !m_partFile || !m_failure.isEmpty())
        return;
    m_stallTimer.start();
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_partFile->write(chunk) != chunk.size()) {
        m_failure = QStringLiteral("下载失败 写入数据失败 -- :") + m_partFile->errorString();
        // finished arrives at once and ends the download as failed.
        reply->abort();
        return;
    }
    // m_received counts bytes actually written; downloadDone compares it with Content-Length.
    m_received += chunk.size();
}

void DownloadServer::stalled()
{
    if (!reply)
        return;
    // The reason is recorded before the abort so downloadDone reports the stall rather than the
    // resulting network error.
    m_failure = QStringLiteral("下载失败 %1 ms 没有收到数据").arg(m_stallTimer.interval());
    reply->abort();
}

void DownloadServer::updateProgress(double progress)
{
    ZLOG << "PROGRESS " << progress;
}

void DownloadServer::downloadDone()
{
    QNetworkReply *done = qobject_cast<QNetworkReply *>(sender());
    // Only the current reply counts; replies dropped by abortFile were already disconnected.
    if (!done || done != reply)
        return;
    m_stallTimer.stop();
    // Drains bytes still buffered when finished arrives, before anything is checked.
    writeArrived();

    const QString target = m_targetPath;
    const int httpStatus = done->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = done->header(QNetworkRequest::ContentLengthHeader);
    // The first failure wins, in this order: recorded failure, network error, non-2xx status,
    // empty body, length mismatch, failed flush. A 404 with a body therefore fails on its HTTP
    // status.
    QString failure = m_failure;
    if (failure.isEmpty() && done->error() != QNetworkReply::NoError)
        failure = QStringLiteral("下载失败 网络错误 -- :") + done->errorString();
    if (failure.isEmpty() && (httpStatus < 200 || httpStatus > 299))
        failure = QStringLiteral("下载失败 HTTP 状态 -- :") + QString::number(httpStatus);
    if (failure.isEmpty() && m_received == 0)
        failure = QStringLiteral("下载失败 没有数据");
    // A compressed body is counted after Qt unpacked it; only a plain one can be compared.
    const QByteArray encoding = done->rawHeader("Content-Encoding").trimmed().toLower();
    const bool plain = encoding.isEmpty() || encoding == "identity";
    // For example a Content-Length of 1000 with 900 bytes received fails as incomplete.
    if (failure.isEmpty() && plain && announced.isValid() && announced.toLongLong() != m_received)
        failure = QStringLiteral("下载失败 数据不完整 -- :%1/%2").arg(m_received).arg(announced.toLongLong());
    if (failure.isEmpty() && !m_partFile->flush())
        failure = QStringLiteral("下载失败 写入数据失败 -- :") + m_partFile->errorString();
    m_partFile->close();
    // rename(2) replaces an earlier copy in one step.
    if (failure.isEmpty()
        && std::rename(QFile::encodeName(m_partFile->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        failure = QStringLiteral("下载失败 写入数据失败 -- :") + QString::fromLocal8Bit(std::strerror(errno));

    // Cleared before reporting, so addFile and abortFile no longer treat this record as in flight.
    reply = nullptr;
    done->deleteLater();
    if (failure.isEmpty()) {
        // The part file was renamed to the target, so it is only dropped, not removed.
        m_partFile.reset();
        ZLOG << "下载完成 " << target;
        finishCurrent(kStatusOnDisk);
    } else {
        ZLOG << failure;
        discardPartFile();
        finishCurrent(kStatusFailed);
    }
}

void DownloadServer::discardPartFile()
{
    // Removes an unfinished part file; with none open nothing happens.
    if (!m_partFile)
        return;
    m_partFile->close();
    m_partFile->remove();
    m_partFile.reset();
}

void DownloadServer::finishCurrent(const QString &status)
{
    // Reports the final status, clears the record and releases the mutex so the next loop tick can
    // start the next file. Callers reach it only after loop took the mutex.
    m_stallTimer.stop();
    currentInfo.status = status;
    sendStatus(currentInfo);
    currentInfo.clear();
    ZLOG << "即将解锁 wattingMutex.unlock() ----downloadDone。";
    wattingMutex.unlock();
}

void DownloadServer::abortFile(DownloadInfo info)
{
    ZLOG << "###########################";
    ZLOG << "#" << info.id << " " << currentInfo.id;
    ZLOG << "###########################";

    // The record in flight is torn down here. Any other id is only removed from the queue, and the
    // page is told "not on disk" either way.
    if (reply && info.id == currentInfo.id) {
        // The aborted reply must never be stored.
        disconnect(reply, nullptr, this, nullptr);
        QNetworkReply *aborted = reply;
        reply = nullptr;
        aborted->abort();
        aborted->deleteLater();
        discardPartFile();
        m_stallTimer.stop();
        currentInfo.status = kStatusNotOnDisk;
        sendStatus(currentInfo);
        currentInfo.clear();
        ZLOG << "即将解锁 wattingMutex.unlock() ----abortFile。";
        // tryLock first makes sure the mutex is held before unlock, whatever state it was left in.
        wattingMutex.tryLock();
        wattingMutex.unlock();
        return;
    }

    // Only the first waiting entry with that id is removed, matched on id alone.
    for (int i = 0; i < waitingList.size(); ++i) {
        if (waitingList.at(i).id == info.id) {
            waitingList.removeAt(i);
            ZLOG << "REMOVE WATTING FILES";
            break;
        }
    }
    info.status = kStatusNotOnDisk;
    sendStatus(info);
}

void DownloadServer::handleGetDownloadList(QVector<DownloadInfo> infos)
{
    checkDownloadDir();
    ZLOG << "downloadpath:" << downloadPath();
    // An empty list is answered as it came.
    if (infos.isEmpty()) {
        emit signalUpdateFileList(infos);
        return;
    }
    // Each record is looked for in its own folder: a list may mix lessons and types.
    for (DownloadInfo &info : infos) {
        const QString path = getFilePath(info);
        ZLOG << "path:" << path;
        // A record is "on disk" when its file exists, "waiting" when a queued record has the same
        // name, id and lesson, and otherwise "not on disk". A refused path never counts as
        // waiting.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            info.status = kStatusOnDisk;
        } else {
            info.status = kStatusNotOnDisk;
            for (const DownloadInfo &waiting : qAsConst(waitingList)) {
                if (!path.isEmpty() && waiting.name == info.name && waiting.id == info.id
                    && waiting.lessonId == info.lessonId) {
                    info.status = kStatusWaiting;
                    break;
                }
            }
        }
        ZLOG << info.name << " status " << info.status;
    }
    emit signalUpdateFileList(infos);
    ZLOG << "END download list";
}

bool DownloadServer::openDownloadFile(const DownloadInfo &info, int opType)
{
    ZLOG << info.typeText << "  ---  " << opType;
    // opType 0 opens the file itself; any other value opens its folder.
    QString path = opType == 0 ? getFilePath(info) : getFileDir(info);
    ZLOG << "open:" << path;
    // A failed open tells the page and, with its reason, the log: without a
    // desktop opener the pupil sees nothing else of it.
    QString reason;
    bool opened = false;
    if (path.isEmpty())
        reason = QStringLiteral("the record's names leave the download folder");
    else if (!QFileInfo::exists(path))
        reason = QStringLiteral("not in the download folder");
    else
        opened = platform::shell::openLocalPath(path, &reason);
    if (!opened) {
        ZLOG << "open failed: " << path << " -- " << reason;
        DownloadInfo missing = info;
        missing.status = kStatusNotOnDisk;
        sendStatus(missing);
    }
    return opened;
}

QJsonObject DownloadServer::pageObject(const QString &text)
{
    // Invalid JSON or a non-object gives an empty object, so every field then reads empty.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString DownloadServer::pageText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Non-string values read as empty: a numeric id gives "".
    return value.isString() ? value.toString() : QString();
}

QString DownloadServer::typeText(const QJsonValue &downloadType)
{
    // The codes must be JSON strings "0" to "3"; a number 1, or any other value, falls to the last
    // word.
    const QString type = downloadType.isString() ? downloadType.toString() : QString();
    if (type == QLatin1String("0"))
        return QStringLiteral("学习资料");
    if (type == QLatin1String("1"))
        return QStringLiteral("预习");
    if (type == QLatin1String("2"))
        return QStringLiteral("复习");
    if (type == QLatin1String("3"))
        return QStringLiteral("作业");
    return QStringLiteral("其他");
}

DownloadInfo DownloadServer::recordFromPage(const QJsonObject &object)
{
    DownloadInfo info;
    info.id = pageText(object, QStringLiteral("id"));
    info.url = pageText(object, QStringLiteral("download_url"));
    info.name = pageText(object, QStringLiteral("name"));
    info.lessonId = pageText(object, QStringLiteral("lesson_id"));
    info.courseId = pageText(object, QStringLiteral("course_id"));
    info.typeText = typeText(object.value(QStringLiteral("download-type")));
    return info;
}

int DownloadServer::pageOpType(const QJsonObject &object)
{
    const QJsonValue value = object.value(QStringLiteral("op-type"));
    // op-type must be a JSON number; a string "1" gives 0, which means open the file.
    return value.isDouble() ? value.toInt() : 0;
}

QString DownloadServer::statusJson(const DownloadInfo &info)
{
    // Example: {"oper":"download-status","id":"7","lesson_id":"","status":"1","course_id":"c1"}.
    return orderedObject({{QStringLiteral("oper"), QStringLiteral("download-status")},
                          {QStringLiteral("id"), info.id},
                          {QStringLiteral("lesson_id"), info.lessonId},
                          {QStringLiteral("status"), info.status},
                          {QStringLiteral("course_id"), info.courseId}});
}

QString DownloadServer::listJson(const QVector<DownloadInfo> &infos)
{
    QStringList items;
    items.reserve(infos.size());
    for (const DownloadInfo &info : infos) {
        items.append(orderedObject({{QStringLiteral("id"), info.id},
                                    {QStringLiteral("lesson_id"), info.lessonId},
                                    {QStringLiteral("name"), info.name},
                                    {QStringLiteral("status"), info.status},
                                    {QStringLiteral("course_id"), info.courseId}}));
    }
    // Each item keeps the key order id, lesson_id, name, status, course_id inside a download-list
    // envelope.
    return QStringLiteral("{\"oper\":\"download-list\",\"list\":[") + items.join(QLatin1Char(',')) + QStringLiteral("]}");
}

} // namespace zorv
