/*
 * Uploads a file to object storage with a signed HTTP PUT. A process-wide flag, switched by
 * InitializeSdk and ShutdownSdk, is checked at the start of each PutObject. PutObject reads the
 * whole file and builds the object URL with objectRequestUrl. It signs the method, Content-MD5,
 * Content-Type, Date, any security-token header and the /bucket/key resource through
 * canonicalString and signature. It then waits in a local event loop for the reply or the
 * time-out, and turns the result into a PutObjectOutcome that holds either the ETag or an OssError
 * taken from the storage's XML error body.
 */
#include "platform/oss/ossclient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

namespace zorv::oss {

namespace {

QMutex g_stateMutex;
bool g_initialised = false;

// RFC 1123 date, always in English whatever the process locale.
QByteArray httpDate(const QDateTime &utc)
{
    // The format has no zone, so the appended GMT holds only when the caller passes a UTC time, as
    // PutObject does.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
}

// The storage answers errors with <Error><Code/><Message/>...</Error>.
OssError errorFromBody(const QByteArray &body, int httpStatus)
{
    OssError error;
    error.httpStatus = httpStatus;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        // Code and Message are read at any nesting depth, and a later occurrence overwrites an
        // earlier one. A body that is not XML, or that lacks them, leaves both empty, and
        // PutObject then fills them from the HTTP status.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Code"))
            error.code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            error.message = xml.readElementText();
    }
    return error;
}

} // namespace

bool InitializeSdk()
{
    QMutexLocker lock(&g_stateMutex);
    g_initialised = true;
    return true;
}

bool IsSdkInitialized()
{
    QMutexLocker lock(&g_stateMutex);
    return g_initialised;
}

void ShutdownSdk()
{
    QMutexLocker lock(&g_stateMutex);
    g_initialised = false;
}

PutObjectOutcome PutObjectOutcome::success(const QByteArray &eTag)
{
    PutObjectOutcome outcome;
    outcome.m_success = true;
    outcome.m_eTag = eTag;
    return outcome;
}

PutObjectOutcome PutObjectOutcome::failure(const OssError &error)
{
    PutObjectOutcome outcome;
    outcome.m_error = error;
    return outcome;
}

QByteArray canonicalString(const QByteArray &verb, const QByteArray &contentMd5, const QByteArray &contentType,
                           const QByteArray &date, const QMap<QByteArray, QByteArray> &ossHeaders,
                           const QByteArray &resource)
{
    // Names are lower-cased and trimmed, and values are trimmed; the QMap then orders the lines by
    // name in byte order. Names that differ only in case collapse into one entry, and the value of
    // the one that sorts last in the input wins.
    QMap<QByteArray, QByteArray> lowered;
    for (auto it = ossHeaders.constBegin(); it != ossHeaders.constEnd(); ++it)
        lowered.insert(it.key().toLower().trimmed(), it.value().trimmed());

    // Empty Content-MD5 or Content-Type values still get their newline, so the line layout is
    // fixed. For example, PUT with the token header T and resource /b/k gives
    // "PUT\nMD5\nTYPE\nDATE\nx-oss-security-token:T\n/b/k".
    QByteArray text = verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n';
    for (auto it = lowered.constBegin(); it != lowered.constEnd(); ++it)
        text += it.key() + ':' + it.value() + '\n';
    text += resource;
    return text;
}

QByteArray signature(const QByteArray &accessKeySecret, const QByteArray &canonical)
{
    // The secret is the HMAC key; the 20-byte SHA-1 digest becomes 28 Base64 characters.
    return QMessageAuthenticationCode::hash(canonical, accessKeySecret, QCryptographicHash::Sha1).toBase64();
}

OssClient::OssClient(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
                     const QString &securityToken, const ClientConfiguration &configuration)
    : m_endpoint(endpoint.trimmed())
    , m_accessKeyId(accessKeyId)
    , m_accessKeySecret(accessKeySecret)
    , m_securityToken(securityToken)
    , m_configuration(configuration)
{
}

QUrl objectRequestUrl(const QString &endpointText, const QString &bucket, const QString &key)
{
    const QString trimmed = endpointText.trimmed();
    const QString withScheme = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl endpoint(withScheme);
    const QString host = endpoint.host();
    // QHostAddress parses only IP literals, so any host name other than localhost yields a null
    // address and virtual-hosted style.
    const bool pathStyle = !QHostAddress(host).isNull() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;

    QByteArray path = "/";
    if (pathStyle)
        path += QUrl::toPercentEncoding(bucket) + '/';
    path += QUrl::toPercentEncoding(key, "/");

    QUrl url;
    url.setScheme(endpoint.scheme().toLower());
    url.setHost(pathStyle ? host : bucket + QLatin1Char('.') + host);
    // port() is -1 when the endpoint named none, which leaves the URL without an explicit port.
    url.setPort(endpoint.port());
    url.setPath(QString::fromLatin1(path), QUrl::TolerantMode);
    return url;
}

PutObjectOutcome OssClient::PutObject(const QString &bucket, const QString &key, const QString &filePath) const
{
    if (!IsSdkInitialized())
        return PutObjectOutcome::failure({QStringLiteral("SdkNotInitialized"),
                                          QStringLiteral("the object-storage layer is not initialised"), 0});
    // The key is not checked; an empty key addresses the bucket root, with resource "/bucket/".
    if (bucket.isEmpty() || m_endpoint.isEmpty())
        return PutObjectOutcome::failure({QStringLiteral("InvalidArgument"),
                                          QStringLiteral("no bucket or no endpoint given"), 0});
    const QUrl url = objectRequestUrl(m_endpoint, bucket, key);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return PutObjectOutcome::failure({QStringLiteral("InvalidArgument"),
                                          QStringLiteral("unusable endpoint: ") + m_endpoint, 0});

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return PutObjectOutcome::failure({QStringLiteral("FileNotReadable"),
                                          QStringLiteral("cannot read ") + filePath + QStringLiteral(": ")
                                              + file.errorString(),
                                          0});
    const QByteArray body = file.readAll();
    // readAll reports no failure by itself and can return a partial or empty array, so the device
    // error is checked separately.
    if (file.error() != QFileDevice::NoError)
        return PutObjectOutcome::failure({QStringLiteral("FileNotReadable"),
                                          QStringLiteral("cannot read ") + filePath + QStringLiteral(": ")
                                              + file.errorString(),
                                          0});
    file.close();

    // Base64 of the raw 16-byte digest, not hex. The same bytes go into the header and the signed
    // string, and the two must match exactly.
    const QByteArray contentMd5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
    const QByteArray contentType =
        QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension).name().toUtf8();
    const QByteArray date = httpDate(QDateTime::currentDateTimeUtc());
    QMap<QByteArray, QByteArray> ossHeaders;
    if (!m_securityToken.isEmpty())
        ossHeaders.insert("x-oss-security-token", m_securityToken.toUtf8());
    // The signed resource uses the raw UTF-8 bucket and key, not the percent-encoded path of the
    // URL.
    const QByteArray resource = '/' + bucket.toUtf8() + '/' + key.toUtf8();
    const QByteArray canonical = canonicalString("PUT", contentMd5, contentType, date, ossHeaders, resource);

    QNetworkRequest request(url);
    // A 3xx answer is not followed, so it falls into the status branch below as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Content-MD5", contentMd5);
    request.setRawHeader("Date", date);
    // Sends exactly the headers that were signed; this set and the one passed to canonicalString
    // must stay in step.
    for (auto it = ossHeaders.constBegin(); it != ossHeaders.constEnd(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setRawHeader("Authorization",
                         "OSS " + m_accessKeyId.toUtf8() + ':' + signature(m_accessKeySecret.toUtf8(), canonical));

    // The manager, loop and timer all live on this stack, so the calling thread needs no event
    // loop of its own; the local loop drives the transfer.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.put(request, body);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply finish and so ends the loop. The timedOut flag lets the outcome
    // tell this case apart from a network error.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_configuration.requestTimeoutMs);
    // A reply that is already finished will not emit finished again, so entering the loop then
    // would wait for nothing.
    if (!reply->isFinished())
        loop.exec();
    // The loop also ends when the thread is told to quit.
    if (!reply->isFinished())
        reply->abort();
    deadline.stop();

    // Status 0 means no HTTP answer arrived, for example a DNS, connection or TLS failure, and
    // selects the NetworkError branch below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After an abort the reply may be closed, so the body is read only while it is still open.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    PutObjectOutcome outcome;
    if (timedOut) {
        outcome = PutObjectOutcome::failure({QStringLiteral("RequestTimeout"),
                                             QStringLiteral("no answer within %1 ms").arg(m_configuration.requestTimeoutMs),
                                             0});
    } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        outcome = PutObjectOutcome::success(reply->rawHeader("ETag"));
    } else if (status != 0) {
        OssError error = errorFromBody(answer, status);
        if (error.code.isEmpty())
            error.code = QStringLiteral("HttpStatus%1").arg(status);
        if (error.message.isEmpty())
            error.message = QStringLiteral("HTTP %1 %2")
                                .arg(status)
                                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        outcome = PutObjectOutcome::failure(error);
    } else {
        outcome = PutObjectOutcome::failure({QStringLiteral("NetworkError"), reply->errorString(), 0});
    }
    // The reply is deleted here, before the stack-held manager is destroyed on return.
    delete reply;
    return outcome;
}

} // namespace zorv::oss
