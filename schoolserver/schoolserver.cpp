/*
 * Gives tests a server object that owns the shared state and a worker moved onto a private thread.
 * Socket work (listen, close, websocket sends and closes) goes to that thread through blocking
 * queued calls; routes, records and settings go straight to the mutex-guarded state. listen()
 * takes a snapshot of the route table, and reset() later returns to it. The wait functions check a
 * condition against the state's generation counter and keep the caller's events flowing between
 * short sleeps. conf.json is built from the bound base URL, so it only carries a usable address
 * after listen() succeeds.
 */
#include "schoolserver/schoolserver.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserverstate.h"
#include "schoolserver/schoolserverworker.h"
#include "schoolserver/waitscale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <type_traits>

namespace kavolo::test {

namespace {

// Upper-cases the method and turns "*" or "ANY", in any case, into an empty method, which matches
// every method. For example, "post" gives "POST" and "any" gives "".
QByteArray normalizedMethod(const QByteArray &method)
{
    const QByteArray upper = method.toUpper();
    return upper == "*" || upper == "ANY" ? QByteArray() : upper;
}

} // namespace

SchoolServer::SchoolServer()
    : m_state(std::make_unique<SchoolServerState>()),
      m_worker(new SchoolServerWorker(m_state.get()))
{
    // The worker is moved before the thread starts, so its sockets are created on the server
    // thread. The finished signal then deletes it on that thread once quit() ends the loop.
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("schoolserver"));
    m_thread.start();
}

SchoolServer::~SchoolServer()
{
    // The handler may capture test objects that are already gone; it must not see the teardown.
    m_state->setWebSocketHandler({});
    // wait() blocks until the thread has stopped and the worker is gone. m_state is declared
    // before m_thread, so it is destroyed after the thread and the worker never outlives it.
    m_thread.quit();
    m_thread.wait();
}

template<typename F>
auto SchoolServer::onServerThread(F function) const
{
    // Sockets belong to the server's thread; a call from a handler already runs there.
    using Result = decltype(function());
    // A blocking queued call to the calling thread itself would deadlock, so a call made on the
    // server thread runs directly.
    if (QThread::currentThread() == &m_thread)
        return function();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(m_worker, function, Qt::BlockingQueuedConnection);
    } else {
        // Result must be default-constructible. The queued call writes the lambda's return value
        // into it before invokeMethod returns.
        Result result{};
        QMetaObject::invokeMethod(m_worker, function, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

bool SchoolServer::listen(quint16 port, QString *error)
{
    QString message;
    // 0 stands for failure, so a successful bind yields the nonzero port actually bound. For
    // example, listen(0) gives whatever free port the system picked.
    const quint16 bound = onServerThread([this, port, &message]() -> quint16 {
        return m_worker->listen(port, &message) ? m_worker->port() : quint16(0);
    });
    m_port = bound;
    if (bound == 0) {
        if (error)
            *error = message;
        return false;
    }
    // The routes present at a successful listen() become the baseline. reset() drops every route
    // set after this point.
    m_state->saveBaseline();
    return true;
}

void SchoolServer::close()
{
    onServerThread([this] { m_worker->close(); });
    m_port = 0;
}

quint16 SchoolServer::port() const
{
    return m_port;
}

QString SchoolServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString SchoolServer::url(const QString &path) const
{
    return baseUrl() + path;
}

QString SchoolServer::webSocketUrl(const QString &path) const
{
    return QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path);
}

void SchoolServer::setRoute(const SchoolRoute &route)
{
    SchoolRoute normalized = route;
    // The route is stored with the normalized method, so routes given as "*", "any" or "ANY" on
    // the same path and prefix replace one another.
    normalized.method = normalizedMethod(route.method);
    m_state->setRoute(normalized);
}

bool SchoolServer::removeRoute(const QByteArray &method, const QString &path)
{
    return m_state->removeRoute(normalizedMethod(method), path);
}

void SchoolServer::clearRoutes()
{
    m_state->clearRoutes();
}

QVector<SchoolRoute> SchoolServer::routes() const
{
    return m_state->routes();
}

void SchoolServer::setRouteOver(const QByteArray &method, const QString &path, bool prefix,
                                std::function<std::optional<SchoolReply>(const SchoolRequest &)> handler)
{
    SchoolRoute route;
    route.method = method;
    route.path = path;
    route.prefix = prefix;
    // Captures a copy of the routes as they are now, not a live view, so routes set later are
    // never consulted by the fallback. If setRoute below replaces an earlier route with the same
    // key, that earlier route still answers through this copy.
    route.handler = [handler = std::move(handler), before = routes()](const SchoolRequest &request) {
        if (std::optional<SchoolReply> reply = handler(request))
            return *reply;
        if (const SchoolRoute *earlier = SchoolRoute::chosen(before, request.method, request.path))
            return earlier->replyFor(request);
        // passed() hands the request back to the server's own replies, as if no route had matched.
        return SchoolReply::passed();
    };
    setRoute(route);
}

std::optional<SchoolRoute> SchoolServer::routeFor(const QByteArray &method, const QString &path) const
{
    // Returns a copy, so later changes to the table do not change it.
    return m_state->match(method, path);
}

bool SchoolServer::addRoutes(const QJsonValue &routes, QString *error)
{
    QVector<SchoolRoute> parsed;
    // Every route is parsed before any is applied, so a parse error leaves the table untouched.
    if (!SchoolRoute::listFromJson(routes, &parsed, error))
        return false;
    for (const SchoolRoute &route : qAsConst(parsed))
        m_state->setRoute(route);
    return true;
}

bool SchoolServer::loadScenario(const QString &file, QString *error)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, input.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    if (document.isNull()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, parseError.errorString());
        return false;
    }
    // An array document goes in as an array and any other document as its object, which are forms
    // listFromJson() accepts.
    return addRoutes(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), error);
}

void SchoolServer::setStaticDir(const QString &dir)
{
    // The directory is stored as an absolute path, so a later change of the working directory does
    // not move it. An empty argument clears it.
    m_state->setStaticDir(dir.isEmpty() ? QString() : QDir(dir).absolutePath());
}

void SchoolServer::reset()
{
    // Only the routes and the records are reset. The static directory, the websocket path and the
    // websocket handler stay as they are.
    m_state->restoreBaseline();
    m_state->clearRequests();
    m_state->clearWebSocketEvents();
    m_state->pages.clear();
}

QVector<SchoolRequest> SchoolServer::requests(const QString &path) const
{
    return m_state->requests(path);
}

std::optional<SchoolRequest> SchoolServer::waitForRequest(const QString &path, int timeoutMs) const
{
    std::optional<SchoolRequest> found;
    waitFor(
        [&] {
            // Each check takes the earliest request recorded for the path. To wait for a later
            // request, call clearRequests() first; otherwise this keeps returning the same first
            // match.
            const QVector<SchoolRequest> matching = m_state->requests(path);
            if (!matching.isEmpty())
                found = matching.first();
            return found.has_value();
        },
        timeoutMs);
    return found;
}

void SchoolServer::clearRequests()
{
    m_state->clearRequests();
}

// The sanitizer build runs the code under test several times slower and gives its tests that
// many times longer to wait for an event (waitscale.h). The waiters scale here, once: callers
// pass plain times.
static qint64 scaledWaitMs(int timeoutMs)
{
    // The product is computed in 64 bits so a large timeout times the scale cannot overflow int.
    return qint64(timeoutMs) * timeScale();
}

bool SchoolServer::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    const qint64 limitMs = scaledWaitMs(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The generation is read before the condition is checked. If a change lands between the
        // check and the sleep, it bumps the generation and waitForChange() returns at once instead
        // of missing it.
        const quint64 seen = m_state->generation();
        if (condition())
            return true;
        const qint64 left = limitMs - timer.elapsed();
        if (left <= 0)
            return false;
        // The code under test may live on this thread's event loop (a network reply, a timer).
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sleeps at most 10 ms at a time. Events posted to this thread do not bump the generation,
        // so they still need frequent processEvents() calls.
        m_state->waitForChange(seen, int(qMin<qint64>(left, 10)));
    }
}

bool SchoolServer::resendUntil(const std::function<void()> &send, const std::function<bool()> &arrived, int everyMs,
                               int timeoutMs) const
{
    const qint64 limitMs = scaledWaitMs(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    do {
        // The do-while sends at least once, even when the timeout is already used up.
        send();
        // Each round waits at most everyMs and never past the overall limit. At a time scale of 1,
        // everyMs 500 with 1200 ms left gives rounds of 500, 500 and 200.
        if (waitFor(arrived, int(qBound<qint64>(0, limitMs - timer.elapsed(), everyMs))))
            return true;
    } while (timer.elapsed() < limitMs);
    return false;
}

void SchoolServer::setWebSocketPath(const QString &path)
{
    m_state->setWebSocketPath(path);
}

QString SchoolServer::webSocketPath() const
{
    return m_state->webSocketPath();
}

void SchoolServer::setWebSocketHandler(SchoolWebSocketHandler handler)
{
    m_state->setWebSocketHandler(std::move(handler));
}

QVector<SchoolWebSocketEvent> SchoolServer::webSocketEvents() const
{
    return m_state->webSocketEvents();
}

QVector<SchoolWebSocketEvent> SchoolServer::webSocketMessages() const
{
    QVector<SchoolWebSocketEvent> messages;
    // Keeps the recorded order and filters down to message events.
    for (const SchoolWebSocketEvent &event : m_state->webSocketEvents()) {
        if (event.isMessage())
            messages.append(event);
    }
    return messages;
}

std::optional<SchoolWebSocketEvent> SchoolServer::waitForWebSocketMessage(int timeoutMs) const
{
    std::optional<SchoolWebSocketEvent> found;
    waitFor(
        [&] {
            const QVector<SchoolWebSocketEvent> messages = webSocketMessages();
            if (!messages.isEmpty())
                found = messages.first();
            return found.has_value();
        },
        timeoutMs);
    return found;
}

int SchoolServer::waitForWebSocketClient(int timeoutMs) const
{
    // -1 is returned when no client connected in time. Only an id above 0 counts, because 0 is
    // kAllClients.
    int client = -1;
    waitFor(
        [&] {
            const QVector<int> clients = m_state->webSocketClients();
            if (!clients.isEmpty())
                client = clients.first();
            return client > 0;
        },
        timeoutMs);
    return client;
}

QVector<int> SchoolServer::webSocketClients() const
{
    return m_state->webSocketClients();
}

int SchoolServer::sendWebSocketText(int clientId, const QString &text)
{
    // The text is encoded to UTF-8 on the caller's thread, and the bytes are captured by value for
    // the server thread.
    const QByteArray data = text.toUtf8();
    return onServerThread([this, clientId, data] { return m_worker->sendWebSocket(clientId, data, false); });
}

int SchoolServer::sendWebSocketBinary(int clientId, const QByteArray &data)
{
    return onServerThread([this, clientId, data] { return m_worker->sendWebSocket(clientId, data, true); });
}

bool SchoolServer::closeWebSocket(int clientId)
{
    return onServerThread([this, clientId] { return m_worker->closeWebSocket(clientId); });
}

void SchoolServer::clearWebSocketEvents()
{
    m_state->clearWebSocketEvents();
}

void SchoolServer::queuePageMessages(const QString &page, const QStringList &messages)
{
    m_state->pages.queue(page, messages);
}

QStringList SchoolServer::keptPageMessages(const QString &page) const
{
    return m_state->pages.kept(page);
}

QJsonObject SchoolServer::confJson(const QJsonObject &overrides) const
{
    return SchoolConf::json(baseUrl(), overrides);
}

bool SchoolServer::writeConf(const QString &path, const QJsonObject &overrides) const
{
    // An empty path means conf.json next to the executable.
    const QString target = path.isEmpty()
                               ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("conf.json"))
                               : path;
    const QString folder = QFileInfo(target).absolutePath();
    // The client's own default: "download/" in its working folder, which
    // ./run.sh makes the folder of conf.json.
    return SchoolConf::write(target, SchoolConf::json(baseUrl(), overrides, SchoolConf::downloadDirIn(folder)));
}

} // namespace kavolo::test
