#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kavolo::test {

// One frame of the classroom link, built here independently of the client's
// code: "ZORV", N, A, action, M, message (big-endian lengths).
QByteArray linkFrame(const QByteArray &action, const QByteArray &message);
QByteArray bigEndian32(quint32 value);

// A blocking TCP client on loopback with plain sockets, so a test controls
// every byte and every pause.
class LinkTestClient
{
public:
    LinkTestClient() = default;
    ~LinkTestClient();
    LinkTestClient(const LinkTestClient &) = delete;
    LinkTestClient &operator=(const LinkTestClient &) = delete;

    // Connects to `address` (dotted IPv4) and `port`; false when refused.
    bool connectTo(quint16 port, const char *address = "127.0.0.1");
    bool write(const QByteArray &bytes);
    // Reads exactly `size` bytes, waiting at most timeoutMs in all; returns
    // what arrived.
    QByteArray read(int size, int timeoutMs = 5000);
    // Whatever arrives within waitMs.
    QByteArray readAvailable(int waitMs);
    // True when the server ends the connection within timeoutMs (EOF or reset).
    bool waitClosed(int timeoutMs = 5000);
    void close();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace kavolo::test
