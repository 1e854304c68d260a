/*
 * Checks path-style PUTs the way the object storage does and keeps what passes. handle() runs its
 * checks in a fixed order: bucket path, forced error, Date, Content-MD5, security token, key id,
 * and the HMAC-SHA1 signature over canonicalFor. The first check that fails goes through reject(),
 * which records the key and code and answers with an XML error. Accepted uploads are appended to
 * m_objects, and readRoute serves the newest one for a key. m_mutex guards the forced error, the
 * objects and the rejections; the bucket and credentials are const from construction.
 */
#include "schoolserver/ossstandin.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QMap>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QUrl>

namespace kavolo::test {

namespace {

// toHtmlEscaped covers &, <, > and ", which is enough for XML text content, e.g. "a<b" becomes
// "a&lt;b".
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The request's path as sent: the recorded path has repeated slashes merged,
// and an object key may hold them.
QString objectPath(const SchoolRequest &request)
{
    // The query is cut before decoding, so "/bkt//x%2Fy?acl" gives "/bkt//x/y" and the key "/x/y".
    QByteArray rawPath = request.target;
    const int queryStart = rawPath.indexOf('?');
    if (queryStart >= 0)
        rawPath.truncate(queryStart);
    return QUrl::fromPercentEncoding(rawPath);
}

} // namespace

OssStandIn::OssStandIn(const QString &bucket, const QString &accessKeyId, const QString &accessKeySecret,
                       const QString &securityToken)
    : m_bucket(bucket)
    , m_accessKeyId(accessKeyId)
    , m_accessKeySecret(accessKeySecret)
    , m_securityToken(securityToken)
{
}

SchoolRoute OssStandIn::route()
{
    // The handler captures this, so the object must outlive every server the route is given to;
    // prefix makes it match every path below "/<bucket>".
    SchoolRoute route = SchoolRoute::custom(QLatin1Char('/') + m_bucket,
                                            [this](const SchoolRequest &request) { return handle(request); });
    route.method = "PUT";
    route.prefix = true;
    return route;
}

SchoolRoute OssStandIn::readRoute()
{
    SchoolRoute route = SchoolRoute::custom(QLatin1Char('/') + m_bucket, [this](const SchoolRequest &request) {
        const QString path = objectPath(request);
        const QString bucketPrefix = QLatin1Char('/') + m_bucket + QLatin1Char('/');
        // A path not below the bucket, such as "/bkt" alone, leaves the key empty, which matches
        // nothing and ends in 404.
        const QString key = path.startsWith(bucketPrefix) ? path.mid(bucketPrefix.size()) : QString();
        QMutexLocker lock(&m_mutex);
        // Walks from the newest object back, so a key uploaded twice answers with its last body.
        for (auto it = m_objects.crbegin(); it != m_objects.crend(); ++it) {
            if (!key.isEmpty() && it->key == key)
                return SchoolReply::text(it->body, it->contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                                             : it->contentType);
        }
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>NoSuchKey</Code>\n"
                               "  <Message>The specified key does not exist.</Message>\n</Error>\n";
        return SchoolReply::text(xml, "application/xml", 404);
    });
    route.method = "GET";
    route.prefix = true;
    return route;
}

SchoolRoute OssStandIn::secretRoute(const QString &path, const QString &endpoint, const QString &folder) const
{
    const QJsonObject credentials{{QStringLiteral("AccessKeyId"), m_accessKeyId},
                                  {QStringLiteral("AccessKeySecret"), m_accessKeySecret},
                                  {QStringLiteral("Expiration"), QStringLiteral("2030-01-01T00:00:00Z")},
                                  {QStringLiteral("SecurityToken"), m_securityToken}};
    const QJsonObject data{{QStringLiteral("endpoint"), endpoint},
                           {QStringLiteral("bucket"), m_bucket},
                           {QStringLiteral("path"), folder},
                           {QStringLiteral("Credentials"), credentials}};
    return SchoolRoute::json(path, QJsonObject{{QStringLiteral("status_code"), 200},
                                               {QStringLiteral("message"), QStringLiteral("成功")},
                                               {QStringLiteral("data"), data}});
}

void OssStandIn::setForcedError(int status, const QString &code, const QString &message)
{
    QMutexLocker lock(&m_mutex);
    m_forcedStatus = status;
    m_forcedCode = code;
    m_forcedMessage = message;
}

QVector<OssStoredObject> OssStandIn::objects() const
{
    QMutexLocker lock(&m_mutex);
    return m_objects;
}

QVector<OssRejection> OssStandIn::rejections() const
{
    QMutexLocker lock(&m_mutex);
    return m_rejections;
}

QByteArray OssStandIn::canonicalFor(const SchoolRequest &request, const QString &bucket, const QString &key)
{
    QMap<QByteArray, QByteArray> ossHeaders;
    for (const auto &header : request.headers) {
        // Names are lowercased and only x-oss- headers are kept; QMap keeps them sorted by name,
        // and a repeated name keeps its last value.
        const QByteArray name = header.first.toLower();
        if (name.startsWith("x-oss-"))
            ossHeaders.insert(name, header.second.trimmed());
    }
    // For example:
    // "PUT\n<md5>\nimage/jpeg\n<date>\nx-oss-security-token:<token>\n/bkt/snap/a.jpg", with no
    // newline after the resource.
    QByteArray canonical = request.method + '\n' + request.header("Content-MD5") + '\n'
        + request.header("Content-Type") + '\n' + request.header("Date") + '\n';
    for (auto it = ossHeaders.constBegin(); it != ossHeaders.constEnd(); ++it)
        canonical += it.key() + ':' + it.value() + '\n';
    // The key is the percent-decoded one from objectPath, so a signature must be made over the
    // decoded key.
    canonical += '/' + bucket.toUtf8() + '/' + key.toUtf8();
    return canonical;
}

SchoolReply OssStandIn::reject(const QString &key, int status, const QString &code, const QString &message)
{
    {
        // The lock is released before the XML is built. Callers such as handle() must not hold
        // m_mutex here, because QMutex is not recursive.
        QMutexLocker lock(&m_mutex);
        m_rejections.append({key, code});
    }
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + xmlEscaped(code)
        + "</Code>\n  <Message>" + xmlEscaped(message) + "</Message>\n  <RequestId>standin</RequestId>\n</Error>\n";
    return SchoolReply::text(xml, "application/xml", status);
}

SchoolReply OssStandIn::handle(const SchoolRequest &request)
{
    const QString path = objectPath(request);
    const QString bucketPrefix = QLatin1Char('/') + m_bucket + QLatin1Char('/');
    // Here the whole path, not a key, is recorded with the rejection.
    if (!path.startsWith(bucketPrefix))
        return reject(path, 404, QStringLiteral("NoSuchBucket"), QStringLiteral("The specified bucket does not exist."));
    const QString key = path.mid(bucketPrefix.size());

    int forcedStatus = 0;
    QString forcedCode;
    QString forcedMessage;
    {
        QMutexLocker lock(&m_mutex);
        forcedStatus = m_forcedStatus;
        forcedCode = m_forcedCode;
        forcedMessage = m_forcedMessage;
    }
    if (forcedStatus != 0)
        return reject(key, forcedStatus, forcedCode, forcedMessage);

    // Only the first failing check is recorded, so a request missing Date and also wrongly signed
    // is logged as AccessDenied only.
    if (request.header("Date").isEmpty())
        return reject(key, 403, QStringLiteral("AccessDenied"), QStringLiteral("Date header is missing."));
    // The header must equal the base64 of the body's MD5 byte for byte.
    const QByteArray md5 = QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64();
    if (request.header("Content-MD5") != md5)
        return reject(key, 400, QStringLiteral("InvalidDigest"), QStringLiteral("The Content-MD5 you specified is not valid."));
    if (request.header("x-oss-security-token") != m_securityToken.toUtf8())
        return reject(key, 403, QStringLiteral("InvalidSecurityToken"), QStringLiteral("The security token you provided is invalid."));

    const QByteArray authorization = request.header("Authorization");
    const QByteArray prefix = "OSS " + m_accessKeyId.toUtf8() + ':';
    // E.g. "OSS AKID:abc=" with key id AKID passes here and leaves "abc=" to compare with the
    // expected signature.
    if (!authorization.startsWith(prefix))
        return reject(key, 403, QStringLiteral("InvalidAccessKeyId"), QStringLiteral("The OSS Access Key Id you provided does not exist in our records."));
    const QByteArray expected = QMessageAuthenticationCode::hash(canonicalFor(request, m_bucket, key),
                                                                 m_accessKeySecret.toUtf8(), QCryptographicHash::Sha1)
                                    .toBase64();
    if (authorization.mid(prefix.size()) != expected)
        return reject(key, 403, QStringLiteral("SignatureDoesNotMatch"),
                      QStringLiteral("The request signature we calculated does not match the signature you provided."));

    {
        QMutexLocker lock(&m_mutex);
        // Stored only after every check, together with the token the request carried.
        m_objects.append({key, request.body, request.header("Content-Type"), request.header("x-oss-security-token")});
    }
    SchoolReply reply = SchoolReply::text(QByteArray(), "application/xml", 200);
    // The ETag is the body's MD5 in upper-case hex inside quotes, unlike the base64 Content-MD5.
    reply.setHeader("ETag", '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex().toUpper() + '"');
    return reply;
}

} // namespace kavolo::test
