#pragma once

#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolroute.h"
#include "schoolserver/schoolwebsocketevent.h"

#include <QMutex>
#include <QVector>
#include <QWaitCondition>
#include <optional>

namespace kavolo::test {

// What the test's thread and the server's thread share: routes, the records and a few
// settings. Every member is guarded by one mutex; callbacks are copied out and run
// without it, so a handler may call back into the server.
class SchoolServerState
{
public:
    void setRoute(const SchoolRoute &route);
    bool removeRoute(const QByteArray &method, const QString &path);
    void clearRoutes();
    QVector<SchoolRoute> routes() const;
    std::optional<SchoolRoute> match(const QByteArray &method, const QString &path) const;
    void saveBaseline();
    void restoreBaseline();

    void recordRequest(const SchoolRequest &request);
    QVector<SchoolRequest> requests(const QString &path) const;
    void clearRequests();

    void recordWebSocketEvent(const SchoolWebSocketEvent &event);
    QVector<SchoolWebSocketEvent> webSocketEvents() const;
    void clearWebSocketEvents();
    QVector<int> webSocketClients() const;

    void setStaticDir(const QString &dir);
    QString staticDir() const;
    void setWebSocketPath(const QString &path);
    QString webSocketPath() const;
    void setWebSocketHandler(SchoolWebSocketHandler handler);
    SchoolWebSocketHandler webSocketHandler() const;

    // Changes whenever something is recorded; lets a waiter sleep until then.
    quint64 generation() const;
    void waitForChange(quint64 seenGeneration, int timeoutMs) const;

    // The texts queued for the stand-in school pages (guarded by its own lock).
    SchoolPageBridge pages;

private:
    void changed();

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    quint64 m_generation = 0;
    QVector<SchoolRoute> m_routes;
    QVector<SchoolRoute> m_baseline;
    QVector<SchoolRequest> m_requests;
    QVector<SchoolWebSocketEvent> m_webSocketEvents;
    QVector<int> m_webSocketClients;
    QString m_staticDir;
    QString m_webSocketPath = QStringLiteral("/ws");
    SchoolWebSocketHandler m_webSocketHandler;
};

} // namespace kavolo::test
