#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kavolo::test {

// A TLS server on loopback with a self-signed certificate made at set-up,
// which no client may trust. It counts finished handshakes and serves nothing.
class SelfSignedTlsServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit SelfSignedTlsServer(QObject *parent = nullptr);

    // Makes the certificate with openssl and listens on 127.0.0.1; on failure
    // says why (no TLS support, no openssl) so the caller can skip.
    bool setUp(QString *why);

    int handshakes() const { return m_handshakes; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_handshakes = 0;
};

} // namespace kavolo::test
