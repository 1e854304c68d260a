/*
 * Sends fixed-size records to a local TCP server from whatever thread the object lives on, driven
 * by SigInitSocket and SigSendMsg. handleInitSocket must run first to create the socket. Each send
 * then starts a connection if the socket is idle and writes only the first record of the message.
 * m_connected follows the socket's connected and disconnected signals.
 */
#include "services/qsocketclient.h"

#include "core/logging.h"
#include "services/h5coursetag.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace {

quint64 threadId()
{
    return quint64(quintptr(QThread::currentThreadId()));
}

} // namespace

QSocketClient::QSocketClient(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(this, &QSocketClient::SigInitSocket, this, &QSocketClient::handleInitSocket);
    connect(this, &QSocketClient::SigSendMsg, this, &QSocketClient::hanldeSendMsg);
}

void QSocketClient::handleInitSocket()
{
    ZLOG << "init socket threadid" << threadId();
    // The socket is made once and parented to this object. A repeated init keeps it and its
    // connections and only resets m_connected.
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &QSocketClient::handleConnected);
        connect(m_socket, &QTcpSocket::readyRead, this, &QSocketClient::handleReadyRead);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &QSocketClient::handleError);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_connected = false; });
    }
    m_connected = false;
}

void QSocketClient::handleConnectServer()
{
    // Only an idle socket connects: asking a connected one again only earns an error.
    if (m_socket && !m_connected && m_socket->state() == QAbstractSocket::UnconnectedState)
        m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
}

void QSocketClient::handleConnected()
{
    ZLOG << "connected  successfully!";
    m_connected = true;
}

void QSocketClient::handleReadyRead()
{
    const QByteArray data = m_socket->readAll();
    ZLOG << "readyRead : " << data;
}

void QSocketClient::handleError(QAbstractSocket::SocketError error)
{
    ZLOG << "socket error : " << int(error);
}

void QSocketClient::hanldeSendMsg(QByteArray message)
{
    ZLOG << "待发送数据：" << message << " -- " << quint64(quintptr(m_socket)) << " -- ThreadID:" << threadId();
    if (!m_socket)
        return;
    if (message.size() < H5CourseTag::kRecordSize) {
        ZLOG << "message of " << int(message.size()) << " bytes is shorter than one record of "
             << H5CourseTag::kRecordSize << " bytes, not sent";
        return;
    }
    handleConnectServer();
    // Only the first kRecordSize bytes go out, so a message two records long sends just the first.
    // The next line then blocks this thread for up to 30 s.
    m_socket->write(message.constData(), H5CourseTag::kRecordSize);
    m_socket->waitForBytesWritten(kWriteWaitMs);
}
