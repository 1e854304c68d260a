#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThread;

Q_DECLARE_METATYPE(QUrlQuery)

namespace zorv {

// The REST worker of one request client. It moves itself onto a thread of its
// own; senders start that thread (startThread) and emit SigPost, SigGet or
// SigPostWatchLog with the token, the full URL, the parameters and a request
// code. Every request is answered exactly once with SigGetNetRes (body,
// request code, error code, index): the body as received and error code 0, or,
// after any failure (transport, TLS, HTTP status 400 and above, time-out), the
// fixed failure text of the request kind and error code 400.
//
// Threads: the slots, the network manager and the reply handling run on the
// worker thread; the request signals may be emitted from the thread that owns
// the request client. SigGetNetRes is emitted on the worker thread.
class QHttp : public QObject
{
    Q_OBJECT
public:
    // A request that has no complete reply by then ends as a network failure.
    static constexpr int kTransferTimeoutMs = 60000;

    QHttp();
    // A worker on `sharedThread`, which others use too and which outlives it:
    // such a worker is deleted on that thread (deleteLater), never directly
    // from another one.
    explicit QHttp(QThread *sharedThread);
    ~QHttp() override;

    // The worker thread; not started by the constructor.
    QThread *workerThread() const;
    // Starts the worker thread with QThread::InheritPriority unless it runs.
    void startThread();

    // Starts the thread when needed and posts a form body (x-www-form-urlencoded).
    void PostWatchLog(const QString &token, const QString &url, const QString &param, int netType);

    // The one place where REST requests are built: content type, then
    // "Authorization" (the token, sent only to the school's own hosts),
    // "ZORV-ONLINE-VERSION" and "APP-NAME"; redirects are never followed.
    static QNetworkRequest buildRequest(const QUrl &url, const QString &token, const QByteArray &contentType);

    // The JSON POST made outside a worker (login, SMS code): built like SltPost,
    // posted with the caller's manager in the caller's thread. The caller reads
    // the reply; one that has not finished within the time-out is aborted and
    // finishes with QNetworkReply::OperationCanceledError.
    static QNetworkReply *jsonPost(QNetworkAccessManager &manager, const QString &token, const QString &url,
                                   const QJsonObject &param);

    // The time-out of every request; tests shorten it. Safe from any thread.
    static void setTransferTimeoutMs(int ms);
    static int transferTimeoutMs();

    // The fixed failure bodies, by request kind.
    static QByteArray postFailureText();
    static QByteArray getFailureText();
    static QByteArray formFailureText();

signals:
    void SigPost(const QString &token, const QString &url, const QJsonObject &param, int netType);
    void SigPostWatchLog(const QString &token, const QString &url, const QString &param, int netType);
    void SigGet(const QString &token, const QString &url, const QUrlQuery &query, int netType);
    // Declared for the request client's connection; every reply comes as SigGetNetRes.
    void SigPostNetRes(const QByteArray &ayNetRes, int netType, int errCode, int index);
    void SigGetNetRes(const QByteArray &ayNetRes, int netType, int errCode, int index);

public slots:
    void SltPost(const QString &token, const QString &url, const QJsonObject &param, int netType);
    void handlePostWatchLog(const QString &token, const QString &url, const QString &param, int netType);
    void SltGet(const QString &token, const QString &url, const QUrlQuery &query, int netType);

private:
    enum class RequestKind { None, JsonPost, Get, FormPost };

    QNetworkAccessManager *manager();
    void watchReply(QNetworkReply *reply, int netType, RequestKind kind);
    void handleFinished(QNetworkReply *reply, int netType, RequestKind kind);

    // The worker lives on it; owned (quit, waited for and deleted by the
    // destructor) unless it is shared.
    QThread *m_thread = nullptr;
    bool m_ownsThread = true;
    // Worker thread only: made by the first request, deleted on that thread
    // when it finishes (which also aborts the replies still in flight).
    QNetworkAccessManager *m_manager = nullptr;
};

} // namespace zorv
