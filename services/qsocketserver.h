#pragma once

#include "services/h5coursetag.h"

#include <QObject>

class QTcpServer;
class QTcpSocket;

// Accepts one local client at a time on 127.0.0.1 and reads the fixed-size
// records (H5CourseTag) it sends; each whole record goes to a debug message
// "<title> -- <text>". A partial record waits for the rest of its bytes.
//
// Threads: meant for a worker thread; the owner drives it through
// SigInitSocket and SigStartListen (connected to their slots by the
// constructor). The server and its sockets live on that thread.
class QSocketServer : public QObject
{
    Q_OBJECT
public:
    explicit QSocketServer(QObject *parent = nullptr);

signals:
    void SigInitSocket();
    void SigStartListen(int port);
    void SigReciveMsg(H5CourseTag tag);

public slots:
    void handleInitSocket();
    // Listens on 127.0.0.1 only; port 0 picks a free port.
    void handleStartListen(int port);
    void newClientConnect();
    void ReadMessage();
    void DisConnect();

private:
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
};
