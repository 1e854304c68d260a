/*
 * Holds what the test thread and the server thread share behind one mutex. Each accessor locks it
 * and returns a copy, so no caller keeps a reference into the guarded containers. Recording a
 * request or a websocket event bumps a generation counter and wakes every waiter, which is what
 * lets waitForChange() sleep until something new arrives. Clearing records does not bump it.
 */
#include "schoolserver/schoolserverstate.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <algorithm>

namespace kavolo::test {

void SchoolServerState::setRoute(const SchoolRoute &route)
{
    QMutexLocker lock(&m_mutex);
    // The old entry with the same key is removed and the new one appended. A replaced route
    // therefore moves to the end and, as the latest set, wins ties in chosen().
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes.at(i).sameKey(route)) {
            m_routes.remove(i);
            break;
        }
    }
    m_routes.append(route);
}

bool SchoolServerState::removeRoute(const QByteArray &method, const QString &path)
{
    QMutexLocker lock(&m_mutex);
    const int before = m_routes.size();
    // Matches on method and path only, so both the exact and the prefix route of that path are
    // removed. The result is true when at least one route went.
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const SchoolRoute &r) {
                                      return r.method == method.toUpper() && r.path == path;
                                  }),
                   m_routes.end());
    return m_routes.size() != before;
}

void SchoolServerState::clearRoutes()
{
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
}

QVector<SchoolRoute> SchoolServerState::routes() const
{
    QMutexLocker lock(&m_mutex);
    return m_routes;
}

std::optional<SchoolRoute> SchoolServerState::match(const QByteArray &method, const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    if (const SchoolRoute *route = SchoolRoute::chosen(m_routes, method, path))
        return *route;
    return std::nullopt;
}

void SchoolServerState::saveBaseline()
{
    QMutexLocker lock(&m_mutex);
    m_baseline = m_routes;
}

void SchoolServerState::restoreBaseline()
{
    QMutexLocker lock(&m_mutex);
    m_routes = m_baseline;
}

void SchoolServerState::recordRequest(const SchoolRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    changed();
}

QVector<SchoolRequest> SchoolServerState::requests(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    if (path.isEmpty())
        return m_requests;
    QVector<SchoolRequest> result;
    for (const auto &request : m_requests) {
        if (request.path == path)
            result.append(request);
    }
    return result;
}

void SchoolServerState::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

void SchoolServerState::recordWebSocketEvent(const SchoolWebSocketEvent &event)
{
    QMutexLocker lock(&m_mutex);
    m_webSocketEvents.append(event);
    // Opened adds the client id and Closed removes every copy of it, so the list holds open
    // connections in the order they opened. Other kinds leave it alone.
    if (event.kind == SchoolWebSocketEvent::Kind::Opened)
        m_webSocketClients.append(event.clientId);
    else if (event.kind == SchoolWebSocketEvent::Kind::Closed)
        m_webSocketClients.removeAll(event.clientId);
    changed();
}

QVector<SchoolWebSocketEvent> SchoolServerState::webSocketEvents() const
{
    QMutexLocker lock(&m_mutex);
    return m_webSocketEvents;
}

void SchoolServerState::clearWebSocketEvents()
{
    QMutexLocker lock(&m_mutex);
    // Only the event log is cleared; the list of open clients is kept.
    m_webSocketEvents.clear();
}

QVector<int> SchoolServerState::webSocketClients() const
{
    QMutexLocker lock(&m_mutex);
    return m_webSocketClients;
}

void SchoolServerState::setStaticDir(const QString &dir)
{
    QMutexLocker lock(&m_mutex);
    m_staticDir = dir;
}

QString SchoolServerState::staticDir() const
{
    QMutexLocker lock(&m_mutex);
    return m_staticDir;
}

void SchoolServerState::setWebSocketPath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_webSocketPath = path;
}

QString SchoolServerState::webSocketPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_webSocketPath;
}

void SchoolServerState::setWebSocketHandler(SchoolWebSocketHandler handler)
{
    QMutexLocker lock(&m_mutex);
    m_webSocketHandler = std::move(handler);
}

SchoolWebSocketHandler SchoolServerState::webSocketHandler() const
{
    QMutexLocker lock(&m_mutex);
    return m_webSocketHandler;
}

quint64 SchoolServerState::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

void SchoolServerState::waitForChange(quint64 seenGeneration, int timeoutMs) const
{
    QMutexLocker lock(&m_mutex);
    // The wait happens only when nothing changed since the caller read the generation. The wait
    // releases the mutex; a timeout or spurious wake just returns, and the caller checks its
    // condition again.
    if (m_generation == seenGeneration)
        m_changed.wait(&m_mutex, QDeadlineTimer(timeoutMs));
}

void SchoolServerState::changed()
{
    // Callers already hold m_mutex, so the counter and the wake are consistent with the record
    // just added.
    ++m_generation;
    m_changed.wakeAll();
}

} // namespace kavolo::test
