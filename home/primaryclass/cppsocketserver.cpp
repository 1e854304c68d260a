#include "home/primaryclass/cppsocketserver.h"

#include "core/logging.h"

#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace zorv {

namespace {

constexpr int kDefaultLinkPort = 8989;
constexpr int kLowestLinkPort = 1000;
// A failing accept (no descriptors left, say) is retried after a short pause
// rather than in a tight loop that floods the log.
constexpr unsigned long kAcceptRetryPauseMs = 100;

quint64 threadId()
{
    return quint64(quintptr(QThread::currentThreadId()));
}

} // namespace

CppSocketServer::CppSocketServer()
{
    // Received messages cross to the GUI thread by value in queued signals.
    qRegisterMetaType<ZORVMSG>("ZORVMSG");
    connect(this, &CppSocketServer::SigStartServer, this, &CppSocketServer::handleStartServer, Qt::QueuedConnection);
    connect(this, &CppSocketServer::SigCloseSocket, this, &CppSocketServer::handleCloseSocket, Qt::QueuedConnection);
    // Direct: the server thread is blocked while it serves, the sender is not.
    connect(this, &CppSocketServer::SigSendMsg, this, &CppSocketServer::handleSendMsg, Qt::DirectConnection);
    m_streamContext = new ZORVStreamContext;
    m_sender.SetStreamContextObj(m_streamContext);
    m_serverThread.setObjectName(QStringLiteral("classroom-server"));
    moveToThread(&m_serverThread);
    m_serverThread.start(QThread::InheritPriority);
}

CppSocketServer::~CppSocketServer()
{
    StopThread();
    m_sender.SetStreamContextObj(nullptr);
    delete m_streamContext;
}

void CppSocketServer::handleStartServer(int iPort)
{
    ZLOG << "In handleStartServer:" << threadId();
    // A request queued behind a run, or sent after the stop, must not begin a
    // run that the stop no longer waits for.
    if (m_stopped || !m_lock.tryLock())
        return;
    serve(iPort);
    m_lock.unlock();
}

void CppSocketServer::serve(int iPort)
{
    const PZORVStreamContext ctx = m_streamContext;
    m_port = iPort <= kLowestLinkPort ? kDefaultLinkPort : iPort;
    const QString key = classLinkKey();

    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        ZLOG << "create socket server error.";
        return;
    }
    // The next home window (next login) can listen on the port at once, even
    // while the last connection of this one lingers in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_port));
    // Loopback only: the classroom program runs on this computer.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_port > 0xffff || ::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ZLOG << "bind socket error.";
        ::close(listenFd);
        return;
    }
    if (::listen(listenFd, SOMAXCONN) != 0) {
        ZLOG << "listen socket error.";
        ::close(listenFd);
        return;
    }
    ZLOG << "Sever listen on {" << m_port << "}";
    {
        // Published under the lock, so a stop either sees this socket and
        // wakes it, or has already marked the stop for us to see here.
        std::lock_guard<std::mutex> sockets(ctx->socketLock);
        if (m_stopped) {
            ::close(listenFd);
            return;
        }
        ctx->listenSocket = listenFd;
        ctx->clientSocket = -1;
        ctx->running = 1;
    }

    while (ctx->running == 1) {
        sockaddr_in peer {};
        socklen_t peerSize = sizeof peer;
        const int clientFd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &peerSize, SOCK_CLOEXEC);
        if (clientFd < 0) {
            const int error = errno;
            if (ctx->running != 1)
                break;
            if (error == EINTR)
                continue;
            ZLOG << "accept error {" << error << "}";
            QThread::msleep(kAcceptRetryPauseMs);
            continue;
        }
        {
            std::lock_guard<std::mutex> sockets(ctx->socketLock);
            if (ctx->running != 1) {
                ::close(clientFd);
                break;
            }
            ctx->clientSocket = clientFd;
        }
        char peerText[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
        ZLOG << "****************************client:" << peerText << "****************************";

        const ZorvReadFunc read = [clientFd](char *data, long size) -> long {
            for (;;) {
                const ssize_t got = ::recv(clientFd, data, size_t(size), 0);
                if (got < 0 && errno == EINTR)
                    continue;
                return long(got);
            }
        };

        ctx->keyChecked = 0;
        {
            ZORVMSG first;
            if (!readZorvFrame(read, first)) {
                ZLOG << "get msg error";
                closeClientSocket();
                ZLOG << "CLOSE SOCKET";
                continue;
            }
            if (std::strcmp(first.action, kCheckKeyAction) != 0) {
                ZLOG << "check key error";
                closeClientSocket();
                ZLOG << "CLOSE SOCKET";
                continue;
            }
            dispatch(first, key);
        }
        ctx->connectionActive = 1;
        while (ctx->connectionActive == 1 && ctx->keyChecked == 1 && ctx->running == 1) {
            ZORVMSG msg;
            if (!readZorvFrame(read, msg)) {
                ZLOG << "get msg error ";
                ctx->connectionActive = 0;
            } else {
                dispatch(msg, key);
            }
        }
        ctx->connectionActive = 0;
        closeClientSocket();
        ZLOG << "CLOSE SOCKET";
    }
    closeClientSocket();
    closeListenSocket();
    // A run ends only when it was told to stop: it is not begun again.
    m_stopped = true;
}

void CppSocketServer::dispatch(ZORVMSG &msg, const QString &key)
{
    const PZORVStreamContext ctx = m_streamContext;
    if (std::strcmp(msg.action, kCheckKeyAction) == 0) {
        const QByteArray expected = key.toUtf8();
        // Compared whole: the length from the frame as well as the bytes.
        if (msg.msgLen != expected.size() || QByteArray(msg.msg) != expected) {
            ctx->keyChecked = 0;
            return;
        }
        ctx->keyChecked = 1;
    }
    if (const SocketCbFunc callback = m_callback)
        callback(&msg);
}

void CppSocketServer::wakeSockets()
{
    const PZORVStreamContext ctx = m_streamContext;
    std::lock_guard<std::mutex> sockets(ctx->socketLock);
    ctx->running = 0;
    // Closing alone wakes neither accept nor recv on Linux; shutdown does.
    if (ctx->listenSocket >= 0)
        ::shutdown(ctx->listenSocket, SHUT_RDWR);
    if (ctx->clientSocket >= 0)
        ::shutdown(ctx->clientSocket, SHUT_RDWR);
}

void CppSocketServer::closeClientSocket()
{
    const PZORVStreamContext ctx = m_streamContext;
    const int fd = ctx->clientSocket;
    if (fd < 0)
        return;
    // Wakes a send that is blocked on it; the descriptor is closed only once
    // no send uses it any more.
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> sending(ctx->sendLock);
    std::lock_guard<std::mutex> sockets(ctx->socketLock);
    ctx->clientSocket = -1;
    ::close(fd);
}

void CppSocketServer::closeListenSocket()
{
    const PZORVStreamContext ctx = m_streamContext;
    std::lock_guard<std::mutex> sockets(ctx->socketLock);
    const int fd = ctx->listenSocket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void CppSocketServer::handleCloseSocket()
{
    wakeSockets();
    // Without a run in progress nobody else closes them.
    if (m_lock.tryLock()) {
        closeClientSocket();
        closeListenSocket();
        m_lock.unlock();
    }
}

void CppSocketServer::handleSendMsg(QString action, QString szMsg)
{
    emit m_sender.SigSendMsg(action, szMsg);
}

bool CppSocketServer::IsServering()
{
    return m_streamContext && m_streamContext->running == 1;
}

void CppSocketServer::StopThread()
{
    m_stopped = true;
    wakeSockets();
    m_serverThread.quit();
    m_serverThread.wait();
    m_sender.StopThread();
    // Both threads have ended: nothing uses the sockets any more.
    closeClientSocket();
    closeListenSocket();
}

void CppSocketServer::SetCallback(SocketCbFunc func)
{
    m_callback = func;
}

} // namespace zorv
