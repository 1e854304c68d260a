#pragma once

#include "schoolserver/schoolhttpparser.h"
#include "schoolserver/schoolroute.h"

#include <QObject>
#include <deque>

class QTcpSocket;

namespace kavolo::test {

class SchoolServerWorker;

// One accepted TCP connection, living on the server's thread. Requests are answered in
// the order they arrived even when an earlier reply is delayed, as pipelining requires.
class SchoolHttpConnection : public QObject
{
    Q_OBJECT

public:
    SchoolHttpConnection(QTcpSocket *socket, quint64 id, SchoolServerWorker *worker);

private:
    enum class Mode { None, Http, Closing };

    struct Pending
    {
        quint64 sequence = 0;
        SchoolReply reply;
        bool ready = false;
        bool headOnly = false;
        bool closeAfter = false;
    };

    void onReadyRead();
    bool handOverWebSocket();
    void handleRequest(SchoolRequest request);
    void queueReply(const SchoolReply &reply, bool headOnly, bool closeAfter);
    void flush();
    // Writes a paced or cut-short reply; true when it is out and the connection goes on.
    bool startStream(const Pending &pending);
    void sendNextSlice();
    // True when the connection goes on after the stream.
    bool endStream();

    // A reply that leaves in timed pieces or is cut short; later replies wait behind it.
    struct Stream
    {
        QByteArray wire;        // head and as much of the body as goes out
        int offset = 0;
        int sliceBytes = 0;
        int intervalMs = 0;
        bool drop = false;      // the connection ends when the wire is out
        bool closeAfter = false;
    };

    // Owned by the server's thread.
    QTcpSocket *m_socket;
    quint64 m_id;
    SchoolServerWorker *m_worker;
    SchoolHttpParser m_parser;
    Mode m_mode = Mode::None;
    std::deque<Pending> m_pending;
    quint64 m_nextSequence = 1;
    bool m_streaming = false;
    Stream m_stream;
};

} // namespace kavolo::test
