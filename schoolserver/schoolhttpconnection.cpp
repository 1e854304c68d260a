/*
 * Handles one accepted TCP connection. The first request head is only peeked. If it is a websocket
 * upgrade on a path the worker serves, the socket goes to the worker and this object deletes
 * itself. Otherwise bytes feed the parser, each request gets worker->replyFor, and replies join a
 * sequence-numbered queue. flush() writes only from the front while that entry is ready, so a
 * delayed reply holds back later ones. Paced or cut-short replies run as a stream that blocks
 * flush() until its last slice. Closing mode discards all further input.
 */
#include "schoolserver/schoolhttpconnection.h"

#include "schoolserver/schoolserverworker.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

namespace kavolo::test {

namespace {

// Codes not listed get the phrase "Status". The numeric code is still sent unchanged.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Content-Length is always the full body size, even for HEAD, which omits the body, and for a
// reply later truncated by startStream, so the client sees a body shorter than announced.
QByteArray serialize(const SchoolReply &reply, bool headOnly, bool closeAfter)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasContentType = false;
    for (const auto &h : reply.headers) {
        // Framing headers are the server's own; a route cannot make the stream unreadable by accident.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0
            || h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0
            || h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        hasContentType = hasContentType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasContentType)
        out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (!headOnly)
        out += reply.body;
    return out;
}

// HTTP/1.0 closes unless the client asks for keep-alive. Any other version stays open unless
// "close" appears. The header is lowercased first, so "Keep-Alive" still matches.
bool wantsKeepAlive(const SchoolRequest &request)
{
    const QByteArray connection = request.header("Connection").toLower();
    if (request.version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

bool isWebSocketUpgrade(const SchoolRequest &head)
{
    return head.method == "GET" && head.header("Upgrade").toLower().contains("websocket");
}

} // namespace

// The connection is parented to the worker and the socket to the connection, so deleting the
// connection frees the socket. Bytes that arrived before the readyRead connect would never signal,
// so a zero-delay timer reads them.
SchoolHttpConnection::SchoolHttpConnection(QTcpSocket *socket, quint64 id, SchoolServerWorker *worker)
    : QObject(worker), m_socket(socket), m_id(id), m_worker(worker)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SchoolHttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &SchoolHttpConnection::onReadyRead);
}

void SchoolHttpConnection::onReadyRead()
{
    // Only the mode None tries an upgrade. A true result means either the head is still
    // incomplete, with nothing consumed, or the socket has gone to the worker.
    if (m_mode == Mode::None && handOverWebSocket())
        return;
    if (m_mode == Mode::Closing) {
        // Input is drained and dropped so the socket buffer does not grow after the decision to
        // close.
        m_socket->readAll();
        return;
    }
    m_parser.append(m_socket->readAll());
    SchoolRequest request;
    // The loop stops once a request switches the mode to Closing, so later pipelined requests on
    // that connection are never answered.
    while (m_mode == Mode::Http && m_parser.next(&request))
        handleRequest(request);
    if (m_mode != Mode::Http)
        return;
    // An interim answer would overtake replies still queued for earlier requests.
    if (m_parser.takeContinue() && m_pending.empty())
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    // The error reply queues behind replies still pending, so earlier answers go out first, then
    // the error, then the close.
    if (const int status = m_parser.errorStatus()) {
        m_mode = Mode::Closing;
        queueReply(SchoolReply::json(QJsonObject{{QStringLiteral("status_code"), status},
                                                 {QStringLiteral("message"), QStringLiteral("bad request")}},
                                     status),
                   false, true);
    }
}

bool SchoolHttpConnection::handOverWebSocket()
{
    // Only the first request of a connection may upgrade. Its bytes are peeked, not read,
    // because the websocket server reads the handshake from the socket itself.
    SchoolRequest head;
    // Incomplete returns true with the mode still None, so the next readyRead peeks again with
    // more bytes. Invalid falls through to Http, where the parser reports the error.
    switch (SchoolHttpParser::peekHead(m_socket->peek(m_socket->bytesAvailable()), &head)) {
    case SchoolHttpParser::Peek::Incomplete:
        return true;
    case SchoolHttpParser::Peek::Complete:
        if (isWebSocketUpgrade(head) && m_worker->isWebSocketPath(head.path)) {
            head.connectionId = m_id;
            head.time = QDateTime::currentDateTime();
            // Signals are cut and the parent cleared so deleteLater does not take the socket with
            // it. m_socket is nulled so flush() and sendNextSlice() stop touching it.
            disconnect(m_socket, nullptr, this, nullptr);
            m_socket->setParent(nullptr);
            m_worker->adoptWebSocket(m_socket, head);
            m_socket = nullptr;
            deleteLater();
            return true;
        }
        break;
    case SchoolHttpParser::Peek::None:
    case SchoolHttpParser::Peek::Invalid:
        break;
    }
    m_mode = Mode::Http;
    return false;
}

void SchoolHttpConnection::handleRequest(SchoolRequest request)
{
    request.connectionId = m_id;
    request.time = QDateTime::currentDateTime();
    const bool keepAlive = wantsKeepAlive(request);
    const bool headOnly = request.method == "HEAD";
    // keepAlive is decided from the request before the reply is built, so a route cannot change
    // whether the connection closes.
    const SchoolReply reply = m_worker->replyFor(request);
    if (!keepAlive)
        m_mode = Mode::Closing;
    queueReply(reply, headOnly, !keepAlive);
}

void SchoolHttpConnection::queueReply(const SchoolReply &reply, bool headOnly, bool closeAfter)
{
    Pending pending;
    pending.sequence = m_nextSequence++;
    pending.reply = reply;
    pending.headOnly = headOnly;
    pending.closeAfter = closeAfter;
    // A Hang reply is never marked ready, so it blocks every later reply on this connection for
    // good.
    pending.ready = reply.failure != SchoolReply::Failure::Hang && reply.delayMs <= 0;
    m_pending.push_back(pending);
    if (reply.failure != SchoolReply::Failure::Hang && reply.delayMs > 0) {
        const quint64 sequence = pending.sequence;
        // The pending entry is found by sequence, not by reference, because the deque can be
        // popped or cleared before the timer fires. In that case nothing matches.
        QTimer::singleShot(reply.delayMs, this, [this, sequence] {
            for (Pending &p : m_pending) {
                if (p.sequence == sequence)
                    p.ready = true;
            }
            flush();
        });
    }
    flush();
}

void SchoolHttpConnection::flush()
{
    while (m_socket && !m_streaming && !m_pending.empty() && m_pending.front().ready) {
        const Pending pending = m_pending.front();
        m_pending.pop_front();
        // Close drops the connection without writing this reply, and discards all later ones.
        if (pending.reply.failure == SchoolReply::Failure::Close) {
            m_mode = Mode::Closing;
            m_pending.clear();
            m_socket->disconnectFromHost();
            return;
        }
        // HEAD replies carry no body, so they are written whole even when pacing or a cut was
        // asked for.
        const bool paced = pending.reply.sliceBytes > 0 || pending.reply.dropAfterBodyBytes >= 0;
        if (paced && !pending.headOnly) {
            if (!startStream(pending))
                return;
            continue;
        }
        m_socket->write(serialize(pending.reply, pending.headOnly, pending.closeAfter));
        if (pending.closeAfter) {
            m_pending.clear();
            m_socket->disconnectFromHost();
            return;
        }
    }
}

// Example: a 100-byte head, a 1000-byte body and sliceBytes 256 give a first write of 356 bytes,
// then 256, 256 and 232 on timer ticks. With dropAfterBodyBytes 300 and no slicing, the wire is
// cut to 400 bytes, written at once, and the connection ends.
bool SchoolHttpConnection::startStream(const Pending &pending)
{
    const SchoolReply &reply = pending.reply;
    m_stream = Stream();
    m_stream.wire = serialize(reply, false, pending.closeAfter);
    const int headSize = m_stream.wire.size() - reply.body.size();
    if (reply.dropAfterBodyBytes >= 0) {
        m_stream.wire.truncate(headSize + int(qMin<qint64>(reply.dropAfterBodyBytes, reply.body.size())));
        m_stream.drop = true;
    }
    m_stream.sliceBytes = reply.sliceBytes > 0 ? reply.sliceBytes : m_stream.wire.size();
    m_stream.intervalMs = reply.sliceIntervalMs;
    m_stream.closeAfter = pending.closeAfter;
    m_streaming = true;

    // The head leaves with the first piece of the body.
    const int first = qMin(m_stream.wire.size(), headSize + m_stream.sliceBytes);
    m_socket->write(m_stream.wire.left(first));
    m_stream.offset = first;
    if (m_stream.offset < m_stream.wire.size()) {
        QTimer::singleShot(m_stream.intervalMs, this, &SchoolHttpConnection::sendNextSlice);
        return false;
    }
    return endStream();
}

// The guard covers a timer firing after the socket was handed over or the stream already ended.
void SchoolHttpConnection::sendNextSlice()
{
    if (!m_streaming || !m_socket)
        return;
    const QByteArray piece = m_stream.wire.mid(m_stream.offset, m_stream.sliceBytes);
    m_socket->write(piece);
    m_stream.offset += piece.size();
    if (m_stream.offset < m_stream.wire.size()) {
        QTimer::singleShot(m_stream.intervalMs, this, &SchoolHttpConnection::sendNextSlice);
        return;
    }
    // Only when the connection goes on does the queue resume behind the finished stream.
    if (endStream())
        flush();
}

// The wire is cleared here, while the settings in m_stream stay until the next startStream
// replaces them.
bool SchoolHttpConnection::endStream()
{
    m_streaming = false;
    m_stream.wire.clear();
    if (m_stream.drop || m_stream.closeAfter) {
        // Written bytes still go out before the connection ends.
        m_mode = Mode::Closing;
        m_pending.clear();
        m_socket->disconnectFromHost();
        return false;
    }
    return true;
}

} // namespace kavolo::test
