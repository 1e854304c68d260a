#include "services/qsocketserver.h"

#include "core/logging.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

quint64 threadId()
{
    return quint64(quintptr(QThread::currentThreadId()));
}

} // namespace

QSocketServer::QSocketServer(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<H5CourseTag>("H5CourseTag");
    connect(this, &QSocketServer::SigInitSocket, this, &QSocketServer::handleInitSocket);
    connect(this, &QSocketServer::SigStartListen, this, &QSocketServer::handleStartListen);
}

void QSocketServer::handleInitSocket()
{
    ZLOG << threadId();
    if (!m_server)
        m_server = new QTcpServer(this);
}

void QSocketServer::handleStartListen(int port)
{
    if (!m_server) {
        ZLOG << "listen err -- " << port;
        return;
    }
    // The range check comes before the cast, so 70000 is refused instead of wrapping to another
    // port. A failed listen is only logged.
    const bool ok = port >= 0 && port <= 0xffff && m_server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port));
    if (ok)
        ZLOG << "listen ok -- " << int(m_server->serverPort());
    else
        ZLOG << "listen err -- " << port;
    // Hooked even when listen failed. UniqueConnection keeps a repeated start from connecting
    // twice; in that case it returns an invalid connection, which is logged as 0.
    const QMetaObject::Connection connection = connect(m_server, &QTcpServer::newConnection, this,
                                                       &QSocketServer::newClientConnect, Qt::UniqueConnection);
    ZLOG << " -------------------------- " << int(bool(connection));
}

void QSocketServer::newClientConnect()
{
    ZLOG << "new client connect -- " << threadId();
    // Drains every pending connection. With two queued, the first is replaced by the second at
    // once.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // One client at a time: the newest replaces the one before.
        if (m_client) {
            // Its signals to this object are cut first, so the disconnected emitted by abort never
            // reaches DisConnect and no late readyRead reaches ReadMessage.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        connect(m_client, &QTcpSocket::readyRead, this, &QSocketServer::ReadMessage);
        connect(m_client, &QTcpSocket::disconnected, this, &QSocketServer::DisConnect);
    }
}

void QSocketServer::ReadMessage()
{
    ZLOG << "read client message -- " << threadId();
    if (!m_client)
        return;
    // Whole records only, each exactly its size; TCP may deliver several at
    // once or one in pieces.
    while (m_client->bytesAvailable() >= H5CourseTag::kRecordSize) {
        const QByteArray bytes = m_client->read(H5CourseTag::kRecordSize);
        if (bytes.size() < H5CourseTag::kRecordSize)
            break;
        const H5CourseTag tag = H5CourseTag::fromBytes(bytes);
        qDebug().noquote().nospace() << tag.titleText() << " -- " << tag.textText();
    }
}

void QSocketServer::DisConnect()
{
    ZLOG << "client disconnect";
}
