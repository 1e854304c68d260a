/*
 * A loopback TLS server whose certificate and key openssl writes into a temporary folder during
 * setUp. Each accepted connection gets a server-side QSslSocket with that certificate and key, and
 * each finished handshake is counted. The sockets are children of the server and nothing ever
 * reads from them, so a client can only complete the handshake or fail it.
 */
#include "selfsignedtlsserver.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>

namespace kavolo::test {

SelfSignedTlsServer::SelfSignedTlsServer(QObject *parent)
    : QTcpServer(parent)
{
}

bool SelfSignedTlsServer::setUp(QString *why)
{
    if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        *why = QStringLiteral("no TLS support or no openssl to make a certificate");
        return false;
    }
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    // The key is written without a passphrase (-nodes) so QSslKey can read it. The certificate is
    // valid for two days and names 127.0.0.1.
    const int rc = QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                      QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                      QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
    QFile keyFile(key);
    // A non-zero exit code (QProcess::execute gives -2 when openssl cannot start and -1 when it
    // crashes), an unreadable certificate or an unopenable key each count as failure.
    if (rc != 0 || certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("openssl could not make a certificate");
        return false;
    }
    m_certificate = certs.first();
    m_key = QSslKey(&keyFile, QSsl::Rsa);
    return listen(QHostAddress::LocalHost);
}

void SelfSignedTlsServer::incomingConnection(qintptr descriptor)
{
    auto socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // Counted only when the handshake completes; a client that rejects the certificate never
    // reaches encrypted.
    connect(socket, &QSslSocket::encrypted, this, [this] { ++m_handshakes; });
    socket->startServerEncryption();
}

} // namespace kavolo::test
