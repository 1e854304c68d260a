#include "home/primaryclass/cppsocketsend.h"

#include "core/logging.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/types.h>

namespace zorv {

namespace {

void writeBigEndian32(unsigned char *bytes, uint32_t value)
{
    bytes[0] = uchar(value >> 24);
    bytes[1] = uchar(value >> 16);
    bytes[2] = uchar(value >> 8);
    bytes[3] = uchar(value);
}

// Sends all `size` bytes, continuing short sends. MSG_NOSIGNAL: a peer that
// went away gives EPIPE here instead of a SIGPIPE that would end the client.
bool sendWhole(int fd, const unsigned char *data, size_t size)
{
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += size_t(sent);
    }
    return true;
}

} // namespace

CppSocketSend::CppSocketSend()
{
    m_sendThread.setObjectName(QStringLiteral("classroom-send"));
    moveToThread(&m_sendThread);
    m_sendThread.start(QThread::InheritPriority);
    connect(this, &CppSocketSend::SigSendMsg, this, &CppSocketSend::handleSendMsg);
}

CppSocketSend::~CppSocketSend()
{
    StopThread();
}

void CppSocketSend::SendMsg(QString action, QString szMsg)
{
    emit SigSendMsg(action, szMsg);
}

void CppSocketSend::SetStreamContextObj(PZORVStreamContext sct)
{
    m_streamContext = sct;
}

void CppSocketSend::StopThread()
{
    m_sendThread.quit();
    m_sendThread.wait();
}

void CppSocketSend::handleSendMsg(QString action, QString szMsg)
{
    const PZORVStreamContext ctx = m_streamContext;
    if (!ctx) {
        ZLOG << "ctx is nullptr.";
        return;
    }
    ZLOG << "action:{" << action << "} -- msg:{" << loggableLinkMessage(action, szMsg) << "} -- state:{"
         << ctx->running.load() << "}";

    const QByteArray actionBytes = action.toUtf8();
    // The receiver keeps 49 bytes of an action; a longer one (more than 49
    // characters, or fewer that take more bytes) would not fit the record.
    if (action.isEmpty() || action.size() > kZorvActionMaxBytes || actionBytes.size() > kZorvActionMaxBytes
        || ctx->running != 1)
        return;

    const QByteArray message = szMsg.toUtf8();
    ZORVMSG record;
    std::memcpy(record.action, actionBytes.constData(), size_t(actionBytes.size()));
    const int actionLen = actionBytes.size();
    const int msgLen = message.size();
    int remaining = msgLen;
    int offset = 0;

    // The descriptor is not closed while this lock is held (see ZORVStreamContext).
    std::lock_guard<std::mutex> sending(ctx->sendLock);
    const int fd = ctx->clientSocket;
    bool first = true;
    while (first || remaining > 0) {
        const int n = qMin(remaining, kZorvMsgMaxBytes);
        record.msgLen = n;
        std::memcpy(record.msg, message.constData() + offset, size_t(n));
        record.msg[n] = '\0';
        size_t packetBytes = 0;
        if (first) {
            record.payloadLen = kZorvHeaderBytes + actionLen + msgLen;
            record.actionLen = actionLen;
            record.frameLen = 16 + actionLen + n;
            record.firstLen = n;
            packetBytes = size_t(record.frameLen);
            record.raw = new unsigned char[packetBytes];
            unsigned char *out = record.raw;
            std::memcpy(out, "ZORV", 4);
            writeBigEndian32(out + 4, uint32_t(record.payloadLen));
            writeBigEndian32(out + 8, uint32_t(actionLen));
            std::memcpy(out + 12, actionBytes.constData(), size_t(actionLen));
            writeBigEndian32(out + 12 + actionLen, uint32_t(msgLen));
            std::memcpy(out + 16 + actionLen, message.constData() + offset, size_t(n));
            ZLOG << "待发送数据长度：{" << remaining << "} -- {" << n << "}";
        } else {
            packetBytes = size_t(n);
            record.raw = new unsigned char[packetBytes];
            std::memcpy(record.raw, message.constData() + offset, size_t(n));
        }
        const bool sent = sendWhole(fd, record.raw, packetBytes);
        record.releaseRaw();
        if (!sent) {
            ZLOG << "send data error";
            // The peer already has part of this frame: the connection cannot
            // carry another one. Ending it makes the server accept anew.
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
            return;
        }
        offset += n;
        remaining -= n;
        first = false;
    }
}

} // namespace zorv
