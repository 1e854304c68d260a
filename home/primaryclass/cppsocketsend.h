#pragma once

#include "home/primaryclass/zorvmsg.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace zorv {

// The sending half of the classroom link. It lives on its own thread
// (`m_sendThread`, started at construction); a message queued through
// SigSendMsg or SendMsg is sent there, whole, on the current client
// connection of the shared stream context.
class CppSocketSend : public QObject
{
    Q_OBJECT
public:
    CppSocketSend();
    ~CppSocketSend() override;

signals:
    void SigSendMsg(QString action, QString szMsg);

public slots:
    // Runs on m_sendThread. An action of 1 to 49 bytes is sent as one frame
    // (header and the first 499 message bytes, then 499 bytes at a time) while
    // the server runs; anything else is dropped. A failed send ends the
    // message and shuts the connection down, so the peer never takes the
    // rest of a broken frame for a new one: it reconnects with "check_key".
    void handleSendMsg(QString action, QString szMsg);
    // Queues one message (emits SigSendMsg); callable from any thread.
    void SendMsg(QString action, QString szMsg);
    void SetStreamContextObj(PZORVStreamContext sct);
    // Quits m_sendThread and waits for it.
    void StopThread();

private:
    QThread m_sendThread;
    // Set before the first message is queued; owned by the server.
    std::atomic<PZORVStreamContext> m_streamContext{nullptr};
};

} // namespace zorv
