#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

// Our own object-storage layer: the calls the client makes to upload a file
// with temporary credentials. PutObject is a real HTTP(S) PUT signed with the
// storage's header signature (HMAC-SHA1 over the canonical request, header
// "Authorization: OSS <AccessKeyId>:<signature>", "x-oss-security-token").
namespace zorv::oss {

// Global state of the layer. Clients work only between InitializeSdk and
// ShutdownSdk; every call is thread-safe and a shut-down layer may be
// initialised again.
bool InitializeSdk();
bool IsSdkInitialized();
void ShutdownSdk();

struct ClientConfiguration
{
    // The whole request, connection included; a request still running then is
    // cancelled and fails with the code "RequestTimeout".
    int requestTimeoutMs = 60000;
};

struct OssError
{
    QString code;    // the storage's error code, or this layer's own (NetworkError, ...)
    QString message; // text for people; never holds a credential
    int httpStatus = 0;

    const QString &Code() const { return code; }
    const QString &Message() const { return message; }
};

class PutObjectOutcome
{
public:
    static PutObjectOutcome success(const QByteArray &eTag);
    static PutObjectOutcome failure(const OssError &error);

    bool isSuccess() const { return m_success; }
    const OssError &error() const { return m_error; }
    const QByteArray &eTag() const { return m_eTag; }

private:
    bool m_success = false;
    OssError m_error;
    QByteArray m_eTag;
};

class OssClient
{
public:
    // `endpoint` is a host[:port], optionally with "http://" or "https://";
    // without a scheme the client speaks HTTPS.
    OssClient(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
              const QString &securityToken, const ClientConfiguration &configuration);

    // Uploads the whole file as object `key` of `bucket`. Blocks the calling
    // thread, which must not be the GUI thread, until the storage answered, the
    // request failed or the time-out passed.
    PutObjectOutcome PutObject(const QString &bucket, const QString &key, const QString &filePath) const;

private:
    QString m_endpoint;
    QString m_accessKeyId;
    QString m_accessKeySecret;
    QString m_securityToken;
    ClientConfiguration m_configuration;
};

// The address a request for an object goes to: virtual-hosted (bucket.host)
// for a named endpoint, path style (host/bucket/key) for an IP address or
// localhost, which cannot carry a bucket as a sub-domain. The key is
// percent-encoded; its slashes stay.
QUrl objectRequestUrl(const QString &endpoint, const QString &bucket, const QString &key);

// The string that the signature covers: verb, Content-MD5, Content-Type and
// Date lines, then the x-oss- headers (names in lower case, sorted, one
// "name:value" line each), then the resource "/bucket/key".
QByteArray canonicalString(const QByteArray &verb, const QByteArray &contentMd5, const QByteArray &contentType,
                           const QByteArray &date, const QMap<QByteArray, QByteArray> &ossHeaders,
                           const QByteArray &resource);
// Base64 of HMAC-SHA1(secret, canonical).
QByteArray signature(const QByteArray &accessKeySecret, const QByteArray &canonical);

} // namespace zorv::oss
