#pragma once

#include "schoolserver/schoolroute.h"
#include "schoolserver/schoolwebsocketevent.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace kavolo::test {

class SchoolServerState;

// The part of the school server that lives on its thread: the listening sockets, the
// connections and the decision what to answer. Every member function runs on that thread;
// SchoolServer is the thread-safe front.
class SchoolServerWorker : public QObject
{
    Q_OBJECT

public:
    explicit SchoolServerWorker(SchoolServerState *state);
    ~SchoolServerWorker() override;

    bool listen(quint16 port, QString *error);
    void close();
    quint16 port() const;

    // Records the request (unless it is a control request) and builds its reply.
    SchoolReply replyFor(const SchoolRequest &request);

    bool isWebSocketPath(const QString &path) const;
    void adoptWebSocket(QTcpSocket *socket, const SchoolRequest &upgrade);
    int sendWebSocket(int clientId, const QByteArray &data, bool binary);
    bool closeWebSocket(int clientId);

private:
    void onNewConnection();
    void onNewWebSocket();
    void report(SchoolWebSocketEvent::Kind kind, int clientId, const QUrl &url, const QByteArray &data);
    SchoolReply controlReply(const SchoolRequest &request);
    bool staticReply(const SchoolRequest &request, SchoolReply *reply) const;

    SchoolServerState *m_state;
    QTcpServer *m_tcpServer = nullptr;
    QWebSocketServer *m_webSocketServer = nullptr;
    QHash<int, QWebSocket *> m_clients;
    QVector<QPointer<QTcpSocket>> m_handedOver;
    int m_nextClientId = 1;
    quint64 m_nextConnectionId = 1;
};

} // namespace kavolo::test
