#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

class QTcpSocket;

// Sends fixed-size records (H5CourseTag) to a TCP server on 127.0.0.1.
//
// Threads: meant for a worker thread that its owner starts after moving the
// client there; the owner drives it through SigInitSocket and SigSendMsg
// (connected to their slots by the constructor, so queued across threads).
// The socket is made and used on that thread only.
class QSocketClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWriteWaitMs = 30000;

    explicit QSocketClient(quint16 port, QObject *parent = nullptr);

signals:
    void SigInitSocket();
    void SigSendMsg(QByteArray message);

public slots:
    void handleInitSocket();
    void handleConnectServer();
    void handleConnected();
    void handleReadyRead();
    void handleError(QAbstractSocket::SocketError error);
    // Sends the first record of `message`; a message shorter than one record is not sent.
    void hanldeSendMsg(QByteArray message);

private:
    QTcpSocket *m_socket = nullptr;
    const quint16 m_port;
    bool m_connected = false;
};
