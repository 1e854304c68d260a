/*
 * Accepts loopback HTTP connections and websocket upgrades for a test server and decides each
 * request's reply. Each accepted TCP socket becomes a SchoolHttpConnection child of the worker.
 * replyFor first answers control paths ("/__..."), then records the request and tries echo,
 * configured routes, compiled-in pages, the static folder and the page bridge before a JSON 404.
 * Websocket upgrades are recorded and handed to the QWebSocketServer; each client gets an id, and
 * its open, message and close events go through report into the shared SchoolServerState and its
 * handler. close tears all of this down, and both listen and the destructor call it.
 */
#include "schoolserver/schoolserverworker.h"

#include "schoolserver/schoolhttpconnection.h"
#include "schoolserver/schoolserverstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

// Resources of a static library are registered by hand.
static void initSchoolPages()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a free function at global
    // scope.
    Q_INIT_RESOURCE(schoolpages);
}

namespace kavolo::test {

namespace {

// The compiled-in test pages under /pages/ (schoolserver/pages).
bool pageReply(const SchoolRequest &request, SchoolReply *reply)
{
    // The lambda runs only on the first call, so the resources are registered before the first
    // lookup; C++ makes this static's initialization thread-safe.
    static const bool loaded = [] {
        initSchoolPages();
        return true;
    }();
    Q_UNUSED(loaded)
    if (!request.path.startsWith(QLatin1String("/pages/")) || request.path.contains(QLatin1String("..")))
        return false;
    // ':' plus "/pages/a.html" gives the resource path ":/pages/a.html"; a name not compiled in
    // fails to open and the request falls through.
    QFile file(QLatin1Char(':') + request.path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The type comes from the extension alone, e.g. "a.css" gives "text/css; charset=utf-8" after
    // the next line.
    QByteArray type = QMimeDatabase().mimeTypeForFile(request.path, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript")
        type += "; charset=utf-8";
    *reply = SchoolReply::text(file.readAll(), type);
    return true;
}

} // namespace

SchoolServerWorker::SchoolServerWorker(SchoolServerState *state)
    : m_state(state)
{
}

SchoolServerWorker::~SchoolServerWorker()
{
    // Connections are aborted and every websocket client still open gets a Closed event before the
    // worker goes.
    close();
}

bool SchoolServerWorker::listen(quint16 port, QString *error)
{
    // Both servers are made on the first listen and parented to the worker, so Qt deletes them
    // with it.
    if (!m_tcpServer) {
        m_tcpServer = new QTcpServer(this);
        connect(m_tcpServer, &QTcpServer::newConnection, this, &SchoolServerWorker::onNewConnection);
        m_webSocketServer = new QWebSocketServer(QStringLiteral("schoolserver"),
                                                 QWebSocketServer::NonSecureMode, this);
        connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &SchoolServerWorker::onNewWebSocket);
    }
    // Drops the previous connections and clients and stops any old listener; QTcpServer::listen
    // fails on a server that is already listening.
    close();
    // Loopback only: nothing outside this machine may reach a test server.
    if (m_tcpServer->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_tcpServer->errorString();
    return false;
}

void SchoolServerWorker::close()
{
    if (m_tcpServer)
        m_tcpServer->close();
    // Deleting each HTTP connection ends it; they are direct children because onNewConnection
    // parents them to the worker.
    qDeleteAll(findChildren<SchoolHttpConnection *>(QString(), Qt::FindDirectChildrenOnly));
    // These sockets were given to the websocket server; QPointer is null once a socket is gone, so
    // only live ones are aborted.
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_handedOver)) {
        if (socket)
            socket->abort();
    }
    m_handedOver.clear();
    // Copied and cleared first, so the disconnected handler finds no entry and cannot report a
    // second Closed, and iteration is not disturbed.
    const auto clients = m_clients;
    m_clients.clear();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        QWebSocket *client = it.value();
        // The URL is read while the client still exists; report below runs after the delete with
        // the saved id and URL.
        const QUrl url = client->requestUrl();
        client->disconnect(this);
        client->abort();
        delete client;
        report(SchoolWebSocketEvent::Kind::Closed, it.key(), url, {});
    }
}

quint16 SchoolServerWorker::port() const
{
    // 0 when never listened or closed; with listen(0) this gives the port the system picked.
    return m_tcpServer && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

void SchoolServerWorker::onNewConnection()
{
    // Drains every pending socket; ids start at 1 and rise per connection, and the connection is
    // parented to the worker.
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection())
        new SchoolHttpConnection(socket, m_nextConnectionId++, this);
}

SchoolReply SchoolServerWorker::replyFor(const SchoolRequest &request)
{
    SchoolReply pageBridge;
    // The page bridge has the first say over "/__page/" paths; if it declines, controlReply
    // answers with its 404.
    if (request.path.startsWith(QLatin1String("/__page/")) && m_state->pages.controlReply(request, &pageBridge))
        return pageBridge;
    if (request.path.startsWith(QLatin1String("/__")))
        return controlReply(request);
    // Control requests are not recorded, so reading /__requests never lists itself.
    m_state->recordRequest(request);

    // Matches "/echo" and "/echo/x" but not "/echoes".
    if (request.path == QLatin1String("/echo") || request.path.startsWith(QLatin1String("/echo/")))
        return SchoolReply::json(request.toJson());
    if (const auto route = m_state->match(request.method, request.path)) {
        SchoolReply reply = route->replyFor(request);
        // A route whose reply has failure Pass lets the request go on to pages, static files and
        // the bridge.
        if (reply.failure != SchoolReply::Failure::Pass)
            return reply;
    }
    SchoolReply reply;
    if ((request.method == "GET" || request.method == "HEAD") && pageReply(request, &reply))
        return reply;
    if ((request.method == "GET" || request.method == "HEAD") && staticReply(request, &reply))
        return reply;
    // The bridge is tried for any method, unlike pages and static files.
    if (SchoolPageBridge::pageReply(request, &reply))
        return reply;
    return SchoolReply::jsonStatus(404, QStringLiteral("not found"), {{QStringLiteral("path"), request.path}});
}

SchoolReply SchoolServerWorker::controlReply(const SchoolRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == QLatin1String("/__requests")) {
        if (!get)
            return SchoolReply::jsonStatus(405, QStringLiteral("use GET"));
        QJsonArray list;
        // "/__requests?path=%2Fa" gives the filter "/a"; without the item the filter is empty.
        const QString filter = request.urlQuery().queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        for (const SchoolRequest &recorded : m_state->requests(filter))
            list.append(recorded.toJson());
        return SchoolReply::json(list);
    }
    if (path == QLatin1String("/__routes")) {
        if (!post)
            return SchoolReply::jsonStatus(405, QStringLiteral("use POST"));
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        // A body that is not JSON gives a null document and a 400 carrying the parser's message.
        if (document.isNull())
            return SchoolReply::jsonStatus(400, parseError.errorString());
        QVector<SchoolRoute> routes;
        QString error;
        // A single route object and an array of them both go to listFromJson.
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        if (!SchoolRoute::listFromJson(value, &routes, &error))
            return SchoolReply::jsonStatus(400, error);
        for (const SchoolRoute &route : qAsConst(routes))
            m_state->setRoute(route);
        return SchoolReply::jsonStatus(200, QStringLiteral("ok"), {{QStringLiteral("added"), routes.size()}});
    }
    if (path == QLatin1String("/__reset")) {
        if (!post)
            return SchoolReply::jsonStatus(405, QStringLiteral("use POST"));
        // Resets the routes, the recorded requests, the websocket events and the page bridge.
        m_state->restoreBaseline();
        m_state->clearRequests();
        m_state->clearWebSocketEvents();
        m_state->pages.clear();
        return SchoolReply::jsonStatus(200, QStringLiteral("ok"));
    }
    return SchoolReply::jsonStatus(404, QStringLiteral("not found"), {{QStringLiteral("path"), path}});
}

namespace {

// One "bytes=first-last", "bytes=first-" or "bytes=-suffix" range: 206 with that part and its
// Content-Range; a range outside the file gives 416. Other forms (several ranges) get the whole file.
void applyByteRange(const QByteArray &range, const QByteArray &whole, SchoolReply *reply)
{
    // A unit other than bytes, or several ranges, leaves the whole-file 200 reply untouched.
    if (!range.startsWith("bytes=") || range.contains(','))
        return;
    const QByteArray spec = range.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    const qint64 size = whole.size();
    bool ok = true;
    qint64 first = 0;
    qint64 last = size - 1;
    // Suffix form: "bytes=-500" on 1200 bytes gives first 700, last 1199; a suffix longer than the
    // file starts at 0.
    if (firstText.isEmpty()) {
        const qint64 suffix = lastText.toLongLong(&ok);
        if (!ok || suffix <= 0)
            ok = false;
        else
            first = qMax<qint64>(0, size - suffix);
    } else {
        // "bytes=100-99999" on 1200 bytes clamps last to 1199; "bytes=100-" keeps last at size -
        // 1.
        first = firstText.toLongLong(&ok);
        if (ok && !lastText.isEmpty())
            last = qMin(size - 1, lastText.toLongLong(&ok));
    }
    // An empty file makes every range 416, since first 0 is not below size 0; "bytes=5-3" fails on
    // last < first.
    if (!ok || first < 0 || first >= size || last < first) {
        reply->status = 416;
        reply->body.clear();
        reply->setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return;
    }
    reply->status = 206;
    // "bytes=0-99" on 1200 bytes sends 100 bytes with Content-Range "bytes 0-99/1200".
    reply->body = whole.mid(static_cast<int>(first), static_cast<int>(last - first + 1));
    reply->setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last)
                                          + '/' + QByteArray::number(size));
}

} // namespace

bool SchoolServerWorker::staticReply(const SchoolRequest &request, SchoolReply *reply) const
{
    // An empty static folder turns static serving off.
    const QString root = m_state->staticDir();
    if (root.isEmpty())
        return false;
    QStringList segments;
    // Empty parts are skipped, so "//a/./b" becomes "a/b"; any ".." part, backslash or NUL rejects
    // the whole request.
    for (const QString &segment : request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The path comes from the client: it may name files below the folder, nothing else.
        if (segment == QLatin1String("..") || segment.contains(QLatin1Char('\\'))
            || segment.contains(QChar(0)))
            return false;
        if (segment != QLatin1String("."))
            segments.append(segment);
    }
    // "/" names the folder itself, which then serves its index.html.
    QFileInfo info(QDir(root).filePath(segments.join(QLatin1Char('/'))));
    if (info.isDir())
        info = QFileInfo(QDir(info.filePath()).filePath(QStringLiteral("index.html")));
    // Canonical paths resolve symlinks, so a link pointing outside the folder is refused; a
    // missing file has an empty canonical path and fails too.
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (!info.isFile() || rootPath.isEmpty() || !info.canonicalFilePath().startsWith(rootPath + QLatin1Char('/')))
        return false;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;

    QByteArray type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript" || type == "application/json")
        type += "; charset=utf-8";
    // The whole file is held in memory; a range reply is cut from it.
    const QByteArray whole = file.readAll();
    *reply = SchoolReply::text(whole, type);
    // Media players open and seek over HTTP with byte ranges.
    reply->setHeader("Accept-Ranges", "bytes");
    const QByteArray range = request.header("Range").trimmed();
    if (!range.isEmpty())
        applyByteRange(range, whole, reply);
    return true;
}

bool SchoolServerWorker::isWebSocketPath(const QString &path) const
{
    const QString wsPath = m_state->webSocketPath();
    // With "/ws", both "/ws" and "/ws/room" match, "/wsx" does not; an empty setting matches
    // nothing.
    return !wsPath.isEmpty() && (path == wsPath || path.startsWith(wsPath + QLatin1Char('/')));
}

void SchoolServerWorker::adoptWebSocket(QTcpSocket *socket, const SchoolRequest &upgrade)
{
    // The upgrade is recorded like any request; tracking the socket lets close abort it before the
    // websocket server hands out a client.
    m_state->recordRequest(upgrade);
    m_handedOver.append(socket);
    m_webSocketServer->handleConnection(socket);
}

void SchoolServerWorker::onNewWebSocket()
{
    while (QWebSocket *client = m_webSocketServer->nextPendingConnection()) {
        // Client ids start at 1 and are never reused while the worker lives.
        const int id = m_nextClientId++;
        const QUrl url = client->requestUrl();
        // Parented to the worker so it is deleted with it.
        client->setParent(this);
        m_clients.insert(id, client);
        connect(client, &QWebSocket::textMessageReceived, this, [this, id, url](const QString &message) {
            report(SchoolWebSocketEvent::Kind::Text, id, url, message.toUtf8());
        });
        connect(client, &QWebSocket::binaryMessageReceived, this, [this, id, url](const QByteArray &message) {
            report(SchoolWebSocketEvent::Kind::Binary, id, url, message);
        });
        // remove succeeds only while the client is still listed, so close cannot cause a second
        // Closed; deleteLater because this runs inside the client's own signal.
        connect(client, &QWebSocket::disconnected, this, [this, id, url, client] {
            if (m_clients.remove(id))
                report(SchoolWebSocketEvent::Kind::Closed, id, url, {});
            client->deleteLater();
        });
        // Opened is reported only after the message and close handlers are connected.
        report(SchoolWebSocketEvent::Kind::Opened, id, url, {});
    }
}

void SchoolServerWorker::report(SchoolWebSocketEvent::Kind kind, int clientId, const QUrl &url, const QByteArray &data)
{
    SchoolWebSocketEvent event;
    event.kind = kind;
    event.clientId = clientId;
    event.requestUrl = url;
    event.data = data;
    event.time = QDateTime::currentDateTime();
    m_state->recordWebSocketEvent(event);
    // The handler runs on this thread and may call sendWebSocket to answer.
    if (const SchoolWebSocketHandler handler = m_state->webSocketHandler())
        handler(event);
}

int SchoolServerWorker::sendWebSocket(int clientId, const QByteArray &data, bool binary)
{
    int sent = 0;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        // clientId 0 sends to every client; an unknown id sends to none and returns 0.
        if (clientId != 0 && it.key() != clientId)
            continue;
        if (binary)
            it.value()->sendBinaryMessage(data);
        else
            it.value()->sendTextMessage(QString::fromUtf8(data));
        ++sent;
    }
    return sent;
}

bool SchoolServerWorker::closeWebSocket(int clientId)
{
    QWebSocket *client = m_clients.value(clientId);
    if (!client)
        return false;
    // A graceful close: the entry is removed and Closed reported later, when disconnected fires.
    client->close();
    return true;
}

} // namespace kavolo::test
