#pragma once

#include "home/primaryclass/cppsocketsend.h"
#include "home/primaryclass/zorvmsg.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>

namespace zorv {

// The client's end of the classroom link: a TCP server on 127.0.0.1 that
// serves one classroom program connection at a time. Each connection must
// open with "check_key" and the identity text (classLinkKey()); every message
// after that reaches the receive callback on the server thread.
//
// Threads: the server object lives on m_serverThread, which blocks in accept
// and receive for a whole serving run; the sender has a thread of its own.
// SigStartServer, IsServering, SetCallback and StopThread are called from the
// owner's (GUI) thread; the stream context is shared by all three threads.
class CppSocketServer : public QObject
{
    Q_OBJECT
public:
    CppSocketServer();
    // Stops the link (StopThread) when it still runs.
    ~CppSocketServer() override;

    PZORVStreamContext streamContext() const { return m_streamContext; }
    CppSocketSend &sender() { return m_sender; }

signals:
    // Queued to handleStartServer on the server thread; port 1000 or below means 8989.
    void SigStartServer(int iPort);
    void SigCloseSocket();
    // Handed straight to the sender, which sends on its own thread.
    void SigSendMsg(QString action, QString szMsg);
    void SigSendCmdToClient();

public slots:
    // Serves until stopped; does not return while the server runs. A request
    // that arrives while a run is active, or after the stop, starts nothing.
    void handleStartServer(int iPort);
    // On the server thread: ends the run (as the stop does, without waiting).
    void handleCloseSocket();
    // Emits the sender's SigSendMsg.
    void handleSendMsg(QString action, QString szMsg);
    bool IsServering();
    // The whole stop, from the owner's thread: clears `running`, wakes a
    // blocked accept or receive, then quits and waits for the server thread
    // and the sender thread. The sockets are closed by the server thread as
    // its run ends, or here once both threads have finished. Nothing starts
    // again after it.
    void StopThread();
    void SetCallback(SocketCbFunc func);

private:
    // Clears `running` and shuts the open sockets down, which makes a blocked
    // accept, receive or send return at once.
    void wakeSockets();
    void closeClientSocket();
    void closeListenSocket();
    void serve(int iPort);
    // Handshake and dispatch of one received frame.
    void dispatch(ZORVMSG &msg, const QString &key);

    int m_port = 0;
    QThread m_serverThread;
    std::atomic<SocketCbFunc> m_callback{nullptr};
    CppSocketSend m_sender;
    QMutex m_lock;
    PZORVStreamContext m_streamContext = nullptr;
    // Set by the stop; no serving run begins after it.
    std::atomic<bool> m_stopped{false};
};

} // namespace zorv
