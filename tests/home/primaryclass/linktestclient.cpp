#include "linktestclient.h"

#include <QElapsedTimer>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavolo::test {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
    return bytes;
}

QByteArray linkFrame(const QByteArray &action, const QByteArray &message)
{
    return QByteArrayLiteral("ZORV") + bigEndian32(quint32(8 + action.size() + message.size()))
           + bigEndian32(quint32(action.size())) + action + bigEndian32(quint32(message.size())) + message;
}

LinkTestClient::~LinkTestClient()
{
    close();
}

bool LinkTestClient::connectTo(quint16 port, const char *address)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &target.sin_addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        close();
        return false;
    }
    return true;
}

bool LinkTestClient::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

QByteArray LinkTestClient::read(int size, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    while (bytes.size() < size && m_fd >= 0) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            break;
        pollfd wait {m_fd, POLLIN, 0};
        if (::poll(&wait, 1, left) <= 0)
            continue;
        const ssize_t got = ::recv(m_fd, buffer, qMin(sizeof buffer, size_t(size - bytes.size())), 0);
        if (got <= 0)
            break;
        bytes.append(buffer, int(got));
    }
    return bytes;
}

QByteArray LinkTestClient::readAvailable(int waitMs)
{
    return read(1 << 24, waitMs);
}

bool LinkTestClient::waitClosed(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    while (clock.elapsed() < timeoutMs) {
        pollfd wait {m_fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return true;
    }
    return false;
}

void LinkTestClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace kavolo::test
