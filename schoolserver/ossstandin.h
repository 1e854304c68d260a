#pragma once

// Object-storage stand-in for the snapshot upload tests: a route of the school server that
// accepts path-style PUTs ("/<bucket>/<key>") and checks them the way the storage does.
//
//   OssStandIn storage(QStringLiteral("snap-bucket"), keyId, keySecret, securityToken);
//   server.setRoute(storage.route());
//   server.setRoute(storage.secretRoute(ossSecretPath, server.baseUrl()));
//   ... upload with endpoint server.baseUrl() ...
//   ... wait for the upload's result, then look at storage.objects() / storage.rejections()
//
// A PUT is stored and answered 200 (with an ETag) only when the Authorization header is
// "OSS <keyId>:<signature>" with the HMAC-SHA1 of the canonical request under the secret,
// x-oss-security-token is the expected token, Content-MD5 matches the body and a Date header is
// present; otherwise it is answered 403 with the storage's XML error (Code, Message).
// setForcedError makes every PUT fail with a chosen status, code and message.
// The canonical string is computed here independently of the client's code.
// Thread-safe: the route's handler runs on the server's thread.

#include "schoolserver/schoolroute.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVector>

namespace kavolo::test {

struct OssStoredObject
{
    QString key;              // object key, decoded
    QByteArray body;
    QByteArray contentType;
    QByteArray securityToken; // as the request carried it
};

struct OssRejection
{
    QString key;
    QString code;             // SignatureDoesNotMatch, InvalidAccessKeyId, ...
};

class OssStandIn
{
public:
    OssStandIn(const QString &bucket, const QString &accessKeyId, const QString &accessKeySecret,
               const QString &securityToken);

    // PUT route for "/<bucket>" and everything below it.
    SchoolRoute route();
    // GET route for "/<bucket>/<key>": the object stored last under the key (404 NoSuchKey when
    // there is none), so a page can show what was uploaded.
    SchoolRoute readRoute();
    // The school's credential reply at `path` (the conf.json key OssSecret): status 200 with
    // this storage's key, secret and token, the endpoint `endpoint` (the school server's base
    // URL, whose PUTs route() answers) and the object folder `folder`.
    SchoolRoute secretRoute(const QString &path, const QString &endpoint,
                            const QString &folder = QStringLiteral("snapshot")) const;

    // Answers every PUT with this error (status 0 turns it off).
    void setForcedError(int status, const QString &code, const QString &message);

    QVector<OssStoredObject> objects() const;
    QVector<OssRejection> rejections() const;

    // The canonical string a PUT is signed over, from the request as received.
    static QByteArray canonicalFor(const SchoolRequest &request, const QString &bucket, const QString &key);

private:
    SchoolReply handle(const SchoolRequest &request);
    SchoolReply reject(const QString &key, int status, const QString &code, const QString &message);

    const QString m_bucket;
    const QString m_accessKeyId;
    const QString m_accessKeySecret;
    const QString m_securityToken;

    mutable QMutex m_mutex;
    int m_forcedStatus = 0;
    QString m_forcedCode;
    QString m_forcedMessage;
    QVector<OssStoredObject> m_objects;
    QVector<OssRejection> m_rejections;
};

} // namespace kavolo::test
