/*
 * Carries REST requests on a worker thread. The Sig signals are queued to the slots, which build
 * each request with buildRequest and send it through a manager made on that thread. watchReply
 * then arms a deadline and routes the finished reply to handleFinished, which turns it into
 * exactly one SigGetNetRes. The time-out is one process-wide value, also used by jsonPost, which
 * bypasses the worker.
 */
#include "include/proinclude/qhttp.h"

#include "core/logging.h"
#include "core/redaction.h"
#include "core/schoolhosts.h"
#include "entity/qbaseentity.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace zorv {

namespace {

// Each reply reads this once, when its deadline is armed, so a change affects only later requests.
std::atomic<int> g_transferTimeoutMs{QHttp::kTransferTimeoutMs};

const char kAppName[] = "duzare_zur_idev_evudovo";
// Reply property that carries a GET's index query item from SltGet to handleFinished.
const char kIndexProperty[] = "index";
// Set on a reply only by its deadline, so the log can tell a time-out from other cancellations.
const char kTimedOutProperty[] = "kavoloTimedOut";
// Reply bodies are logged as text, but a file download must not flood the log.
// Secrets are masked before the text is cut, so that a cut cannot leave half
// of a secret value unrecognised.
constexpr int kMaxLoggedBodyChars = 8192;
// 1 << 20 is 1,048,576 bytes; larger bodies are neither decoded nor masked.
constexpr int kMaxMaskedBodyBytes = 1 << 20;

QString loggedBody(const QByteArray &body)
{
    // Example: a 2,000,000-byte download is logged only as "(2000000 bytes)". A 10,000-character
    // reply is masked, cut to 8192 characters and followed by its byte count.
    if (body.size() > kMaxMaskedBodyBytes)
        return QStringLiteral("(%1 bytes)").arg(body.size());
    const QString text = redactText(QString::fromUtf8(body));
    if (text.size() <= kMaxLoggedBodyChars)
        return text;
    return text.left(kMaxLoggedBodyChars) + QStringLiteral(" ... (%1 bytes)").arg(body.size());
}

// Aborts the reply when it has not finished in time; the abort makes it finish
// with OperationCanceledError, so its owner handles it like any transport error.
void armDeadline(QNetworkReply *reply)
{
    const int timeoutMs = QHttp::transferTimeoutMs();
    // Parented to the reply, so the timer goes when the reply is deleted; the finished connection
    // stops it sooner.
    auto timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        // The time-out can be queued just as the reply finishes; a reply that has already finished
        // is left alone.
        if (reply->isFinished())
            return;
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(timeoutMs);
}

void logSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // The errors are only logged, not ignored, so a TLS failure still ends the reply with an
    // error, and so as a failure.
    for (const QSslError &error : errors)
        ZLOG_AS("zorv::QHttp") << "URL:" << reply->url() << " -- TLS error: " << error.errorString();
}

} // namespace

QHttp::QHttp()
    : QHttp(nullptr)
{
}

QHttp::QHttp(QThread *sharedThread)
    : m_thread(sharedThread ? sharedThread : new QThread)
    , m_ownsThread(!sharedThread)
{
    if (m_ownsThread)
        m_thread->setObjectName(QStringLiteral("QHttp"));
    // The worker moves before its thread is started, so once startThread has run, every queued
    // slot call runs there.
    moveToThread(m_thread);

    // Both types travel through the queued signals below and must be registered for that.
    qRegisterMetaType<QJsonObject>("QJsonObject");
    qRegisterMetaType<QUrlQuery>();

    // Queued explicitly, so a signal emitted on any thread reaches its slot through the worker's
    // event loop.
    connect(this, &QHttp::SigGet, this, &QHttp::SltGet, Qt::QueuedConnection);
    connect(this, &QHttp::SigPost, this, &QHttp::SltPost, Qt::QueuedConnection);
    connect(this, &QHttp::SigPostWatchLog, this, &QHttp::handlePostWatchLog, Qt::QueuedConnection);

    // finished is emitted on the worker thread itself: the manager and the
    // replies it still carries die on the thread that made them.
    connect(
        m_thread, &QThread::finished, this,
        [this] {
            delete m_manager;
            m_manager = nullptr;
        },
        Qt::DirectConnection);
}

QHttp::~QHttp()
{
    if (!m_ownsThread) {
        // On the shared thread itself (or after it ended): the manager and
        // its replies go with the worker.
        delete m_manager;
        m_manager = nullptr;
        return;
    }
    // Quitting and waiting lets the finished handler delete the manager on the worker thread
    // before the thread object itself is deleted.
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_thread;
}

QThread *QHttp::workerThread() const
{
    return m_thread;
}

void QHttp::startThread()
{
    if (!m_thread->isRunning())
        m_thread->start(QThread::InheritPriority);
}

void QHttp::PostWatchLog(const QString &token, const QString &url, const QString &param, int netType)
{
    // Started first, so callers of this method need no separate startThread call.
    startThread();
    emit SigPostWatchLog(token, url, param, netType);
}

void QHttp::setTransferTimeoutMs(int ms)
{
    g_transferTimeoutMs.store(ms > 0 ? ms : kTransferTimeoutMs);
}

int QHttp::transferTimeoutMs()
{
    return g_transferTimeoutMs.load();
}

QByteArray QHttp::postFailureText()
{
    return QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}");
}

QByteArray QHttp::getFailureText()
{
    return QByteArrayLiteral("{\"status_code\": 400,\"message\": \"网络异常\",\"data\" : \"网络异常\"}");
}

QByteArray QHttp::formFailureText()
{
    return QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}");
}

QNetworkRequest QHttp::buildRequest(const QUrl &url, const QString &token, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A followed redirect could carry the token to a host that is not the school's.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (isSchoolUrl(url)) {
        // Sent even when empty: the server tells a missing login from a missing header.
        QByteArray value = token.toUtf8();
        // A null token converts to a null array, which setRawHeader would take as removing the
        // header; the empty literal keeps it.
        if (value.isNull())
            value = QByteArray("");
        request.setRawHeader("Authorization", value);
    }
    request.setRawHeader("ZORV-ONLINE-VERSION", textToBytes(readApiVersion(), TextEncoding::Local8Bit));
    request.setRawHeader("APP-NAME", kAppName);
    return request;
}

QNetworkReply *QHttp::jsonPost(QNetworkAccessManager &manager, const QString &token, const QString &url,
                               const QJsonObject &param)
{
    const QNetworkRequest request = buildRequest(QUrl::fromUserInput(url), token, "application/json");
    const QByteArray body = QJsonDocument(param).toJson(QJsonDocument::Compact);
    ZLOG << "JSON POST:" << body;
    QNetworkReply *reply = manager.post(request, body);
    // The handler's context is the reply itself, because the caller, not a worker, owns it; no
    // SigGetNetRes follows.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError> &errors) { logSslErrors(reply, errors); });
    armDeadline(reply);
    return reply;
}

QNetworkAccessManager *QHttp::manager()
{
    // Made on first use, inside a slot and so on the worker thread. It has no parent; the thread's
    // finished handler or the destructor deletes it.
    if (!m_manager)
        m_manager = new QNetworkAccessManager;
    return m_manager;
}

void QHttp::SltPost(const QString &token, const QString &url, const QJsonObject &param, int netType)
{
    const QNetworkRequest request = buildRequest(QUrl::fromUserInput(url), token, "application/json");
    QNetworkReply *reply = manager()->post(request, QJsonDocument(param).toJson(QJsonDocument::Compact));
    watchReply(reply, netType, RequestKind::JsonPost);
}

void QHttp::handlePostWatchLog(const QString &token, const QString &url, const QString &param, int netType)
{
    const QNetworkRequest request =
        buildRequest(QUrl::fromUserInput(url), token, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager()->post(request, param.toUtf8());
    watchReply(reply, netType, RequestKind::FormPost);
}

void QHttp::SltGet(const QString &token, const QString &url, const QUrlQuery &query, int netType)
{
    QUrl target = QUrl::fromUserInput(url);
    target.setQuery(query);
    const QNetworkRequest request = buildRequest(target, token, "application/json");
    QNetworkReply *reply = manager()->get(request);
    bool ok = false;
    // Example: index=7 gives 7, while a missing or non-numeric index such as index=abc gives 0.
    const int index = query.queryItemValue(QStringLiteral("index")).toInt(&ok, 10);
    reply->setProperty(kIndexProperty, ok ? index : 0);
    watchReply(reply, netType, RequestKind::Get);
}

void QHttp::watchReply(QNetworkReply *reply, int netType, RequestKind kind)
{
    // The worker is the context of both connections, so the handlers run on its thread and stop
    // once it is deleted.
    connect(reply, &QNetworkReply::sslErrors, this,
            [reply](const QList<QSslError> &errors) { logSslErrors(reply, errors); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, netType, kind] { handleFinished(reply, netType, kind); });
    armDeadline(reply);
}

void QHttp::handleFinished(QNetworkReply *reply, int netType, RequestKind kind)
{
    // Redirects are not followed (the token must not travel to another host);
    // a redirect's body is not the answer, so it counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirected = status >= 300 && status < 400;
    if (reply->error() != QNetworkReply::NoError || redirected) {
        QByteArray failure;
        switch (kind) {
        case RequestKind::Get:
            failure = getFailureText();
            break;
        case RequestKind::FormPost:
            failure = formFailureText();
            break;
        case RequestKind::JsonPost:
        case RequestKind::None:
            failure = postFailureText();
            break;
        }
        // Every failure reports error code 400 and index 0, whatever the real status or error was.
        emit SigGetNetRes(failure, netType, 400, 0);
        ZLOG << "URL:" << reply->url() << " -- 请求出错：" << (redirected ? QStringLiteral("redirect not followed") : reply->errorString())
             << " --- 错误码：" << (redirected ? status : static_cast<int>(reply->error()));
        // An abort by the deadline shows above only as a cancellation, so the time-out gets its
        // own line.
        if (reply->property(kTimedOutProperty).toBool())
            ZLOG << "URL:" << reply->url() << " -- no complete reply within " << transferTimeoutMs()
                 << " ms; ended as a network failure";
    } else {
        const QByteArray body = reply->readAll();
        ZLOG << "URL:" << reply->url() << " -- 请求结果：" << loggedBody(body);
        const int index = kind == RequestKind::Get ? reply->property(kIndexProperty).toInt() : 0;
        emit SigGetNetRes(body, netType, 0, index);
    }
    // Deferred deletion, because the reply is still emitting finished when this runs.
    reply->deleteLater();
}

} // namespace zorv
