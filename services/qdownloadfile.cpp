#include "services/qdownloadfile.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QSaveFile>
#include <QUrl>

namespace zorv {

namespace {

// The request's query: the URL's own items first (a signed CDN address needs
// them; the request layer replaces the URL's query with this one), then the
// lesson's items. The lesson token goes only to the school's own hosts.
QUrlQuery downloadQuery(const QString &url)
{
    const QUrl target = QUrl::fromUserInput(url);
    QUrlQuery query(target);
    const QUrlQuery lesson = ServerContext::instance()->m_lessonInfo->ToLessonQuery();
    const bool school = isSchoolUrl(target);
    const auto items = lesson.queryItems();
    for (const auto &item : items) {
        if (!school && item.first == QLatin1String("student_lesson_token"))
            continue;
        query.addQueryItem(item.first, item.second);
    }
    return query;
}

} // namespace

QDownloadFile::QDownloadFile(QObject *parent)
    : QThread(parent)
    , m_client(new QHttpClient)
{
    setObjectName(QStringLiteral("QDownloadFile"));
    // The reply's third argument (the index) means nothing for a download.
    connect(m_client, &QHttpClient::SigDwonloadFile, this, &QDownloadFile::SltDownloadFile,
            Qt::QueuedConnection);
}

QDownloadFile::~QDownloadFile()
{
    {
        QMutexLocker lock(&m_mutex);
        m_running = false;
        m_stateChanged.wakeAll();
    }
    quit();
    wait();
    // Stops the request client's thread; replies still in flight go nowhere.
    delete m_client;
    m_client = nullptr;
}

void QDownloadFile::setSaveDir(const QString &folder)
{
    m_saveDir = folder;
}

QString QDownloadFile::saveDir() const
{
    if (!m_saveDir.isEmpty())
        return m_saveDir;
    const QString effects = ServerContext::instance()->m_effectsDir;
    if (!effects.isEmpty())
        return effects;
    // Before the start-up environment set it: the same place it will name.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects"));
}

QString QDownloadFile::safeFileName(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QChar(0)))
        return {};
    return name;
}

void QDownloadFile::addTask(const QString &url, const QString &fileName)
{
    if (url.isEmpty() || fileName.isEmpty())
        return;
    const QString name = safeFileName(fileName);
    if (name.isEmpty()) {
        ZLOG << "download skipped, unusable file name:" << fileName;
        return;
    }
    if (name != fileName)
        ZLOG << "download name " << fileName << " saved as " << name;

    Task task;
    task.url = url;
    task.fileName = name;
    task.token = ServerContext::instance()->token();
    task.query = downloadQuery(url);
    task.state = TaskState::Queued;

    // Started here, on the thread that owns the request client, so the worker
    // thread only emits.
    m_client->http()->startThread();

    bool start = false;
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(task);
        if (!m_running) {
            m_running = true;
            start = true;
        }
    }
    if (start) {
        // A loop that has just found the queue empty may still be returning;
        // start() would do nothing while it runs.
        wait();
        QThread::start(QThread::InheritPriority);
    }
}

void QDownloadFile::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_running = false;
        m_queue.clear();
        m_stateChanged.wakeAll();
    }
    quit();
    wait();
    QMutexLocker lock(&m_mutex);
    if (m_current.state == TaskState::InFlight) {
        ++m_abandonedReplies;
        m_current.state = TaskState::Done;
    }
}

void QDownloadFile::run()
{
    QMutexLocker lock(&m_mutex);
    while (m_running) {
        if (m_queue.isEmpty()) {
            m_running = false;
            break;
        }
        if (m_current.state == TaskState::InFlight) {
            // Woken by the reply slot or by stop().
            m_stateChanged.wait(&m_mutex);
            continue;
        }
        m_current = m_queue.takeFirst();
        m_current.state = TaskState::InFlight;
        // Emitted under the lock so stop() knows whether a reply is to come.
        emit m_client->http()->SigGet(m_current.token, m_current.url, m_current.query, DwonloadFile);
        ZLOG << "url:" << m_current.url;
    }
}

void QDownloadFile::SltDownloadFile(QByteArray byNetRes, int iErr)
{
    QString fileName;
    {
        QMutexLocker lock(&m_mutex);
        if (m_abandonedReplies > 0) {
            --m_abandonedReplies;
            return;
        }
        if (m_current.state != TaskState::InFlight)
            return;
        fileName = m_current.fileName;
    }

    const QString folder = saveDir();
    const QString path = folder + QLatin1Char('/') + fileName;
    if (iErr == 0) {
        ZLOG << "-------------------------------下载文件:" << fileName;
        QDir().mkpath(folder);
        // Written beside the old file and renamed over it, so a failed write
        // leaves the previous download in place.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            ZLOG << "cannot write " << path << ": " << file.errorString();
        else if (file.write(byNetRes) != byNetRes.size() || !file.commit())
            ZLOG << "cannot write " << path << ": " << file.errorString();
    } else {
        ZLOG << "download of " << fileName << " failed (" << iErr << "); " << path << " left as it was";
    }

    {
        QMutexLocker lock(&m_mutex);
        m_current.state = TaskState::Done;
        m_stateChanged.wakeAll();
    }
    emit SigDownloadOver(path);
}

} // namespace zorv
