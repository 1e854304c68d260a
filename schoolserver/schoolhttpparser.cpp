/*
 * Turns the byte stream of one connection into complete HTTP/1.x requests. append() adds socket
 * bytes to a buffer, and next() runs a state machine over it from m_pos: first the head, then a
 * Content-Length body or a chunked body with trailers. The anonymous helpers find the end of the
 * head, check and split it, and parse sizes; peekHead() reuses the same head checks on raw bytes
 * without touching parser state. Malformed or oversized input moves the parser to Failed, clears
 * the buffer and stores the reply status; after that, append() and next() do nothing.
 */
#include "schoolserver/schoolhttpparser.h"

#include <QUrl>

namespace kavolo::test {

namespace {

// Longest chunk-size or trailer line accepted, not counting its line end; a longer line fails with
// 400, so a line with no newline cannot grow the buffer without end.
constexpr int kMaxChunkLineBytes = 1024;

// Index just past the blank line that ends a head starting at `from`, or -1.
int headEnd(const QByteArray &data, int from)
{
    const int crlf = data.indexOf("\r\n\r\n", from);
    const int lf = data.indexOf("\n\n", from);
    if (crlf < 0 && lf < 0)
        return -1;
    // Both line-end forms are searched and the earlier one wins. For "GET / HTTP/1.1\n\n", crlf is
    // -1 and lf is 14, giving 16.
    if (lf < 0 || (crlf >= 0 && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

int skipBlankLines(const QByteArray &data, int pos)
{
    // A client may send stray line ends between requests; they are not a request.
    while (pos < data.size() && (data.at(pos) == '\r' || data.at(pos) == '\n'))
        ++pos;
    return pos;
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        // Rejects control bytes, space, the separators listed and bytes 127 and up; for bytes of
        // 128 and up, either the first test (signed char) or the second (unsigned char) catches
        // them.
        if (c <= ' ' || c >= 127 || c == ':' || c == '"' || c == '(' || c == ')' || c == ',' || c == '/'
            || c == ';' || c == '<' || c == '>' || c == '=' || c == '?' || c == '@' || c == '['
            || c == '\\' || c == ']' || c == '{' || c == '}')
            return false;
    }
    return true;
}

// One replace pass turns a run of three slashes into two, so "/a///b" becomes "/a//b" and the loop
// runs again to give "/a/b".
QString mergeSlashes(QString path)
{
    // Callers join a base ending in "/" with a path starting with "/"; a real server
    // treats the doubled slash as one, and so does this one.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// Accepts an absolute http(s) URL, split strictly by QUrl, or an origin form starting with "/",
// whose fragment is dropped and whose query is cut off at the first "?". Any other target returns
// false, which next() answers with 400.
bool parseTarget(const QByteArray &target, SchoolRequest *request)
{
    QByteArray rawPath = target;
    QByteArray rawQuery;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
        if (!url.isValid())
            return false;
        rawPath = url.path(QUrl::FullyEncoded).toLatin1();
        rawQuery = url.query(QUrl::FullyEncoded).toLatin1();
        if (rawPath.isEmpty())
            rawPath = "/";
    } else {
        if (!target.startsWith('/'))
            return false;
        const int fragment = rawPath.indexOf('#');
        if (fragment >= 0)
            rawPath.truncate(fragment);
        const int question = rawPath.indexOf('?');
        if (question >= 0) {
            rawQuery = rawPath.mid(question + 1);
            rawPath.truncate(question);
        }
    }
    // target keeps the bytes as sent. Only path is percent-decoded, then slash-merged, so
    // "/x%20y//z" gives "/x y/z"; query keeps its encoding.
    request->target = target;
    request->path = mergeSlashes(QUrl::fromPercentEncoding(rawPath));
    request->query = QString::fromLatin1(rawQuery);
    return true;
}

// The request line must be exactly three single-space-separated parts: a token method, a target
// and a version starting with "HTTP/1.". Each header value is trimmed and appended in order,
// repeats included.
bool parseHead(const QByteArray &head, SchoolRequest *request)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return false;

    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(2).startsWith("HTTP/1."))
        return false;
    *request = SchoolRequest();
    request->method = parts.at(0);
    request->version = parts.at(2);
    if (!parseTarget(parts.at(1), request))
        return false;

    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // colon <= 0 also refuses a line with no colon or an empty name.
        const int colon = line.indexOf(':');
        // Folded continuation lines are obsolete and ambiguous; refuse them.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            return false;
        const QByteArray name = line.left(colon);
        if (!isToken(name))
            return false;
        request->headers.append({name, line.mid(colon + 1).trimmed()});
    }
    return true;
}

// At most 15 digits keeps the value below 2^60, so result * 16 + digit cannot overflow; empty
// text, signs, spaces and any non-hex character return false.
bool parseHex(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    qint64 result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * 16 + digit;
    }
    *value = result;
    return true;
}

// At most 18 digits keeps the value below 10^18, inside qint64; "", "+5" and "-1" all return
// false.
bool parseDecimal(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

} // namespace

// Drops the bytes next() already consumed before adding new ones, so the buffer holds only unread
// data and m_pos starts again at 0.
void SchoolHttpParser::append(const QByteArray &data)
{
    if (m_state == State::Failed)
        return;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data);
}

bool SchoolHttpParser::takeContinue()
{
    // None means no request is in progress, because finish() also clears the flag. The flag is
    // cleared on every call, so a second call returns false.
    const bool waiting = m_expectContinue && m_state != State::None && m_state != State::Failed;
    m_expectContinue = false;
    return waiting;
}

// Uses the same blank-line skip, size limit and head checks as the None state of next(), but works
// on the caller's bytes and has no state. A head over kMaxHeaderBytes is Invalid whether or not
// its end has arrived.
SchoolHttpParser::Peek SchoolHttpParser::peekHead(const QByteArray &data, SchoolRequest *head)
{
    const int start = skipBlankLines(data, 0);
    const int end = headEnd(data, start);
    if (end < 0)
        return data.size() - start > kMaxHeaderBytes ? Peek::Invalid : Peek::Incomplete;
    if (end - start > kMaxHeaderBytes || !parseHead(data.mid(start, end - start), head))
        return Peek::Invalid;
    return Peek::Complete;
}

// Returns false so next() can end with return fail(status); the Failed state then stops append()
// and next() for good.
bool SchoolHttpParser::fail(int status)
{
    m_state = State::Failed;
    m_error = status;
    m_buffer.clear();
    m_pos = 0;
    return false;
}

// m_pos is left where it is, so bytes of a pipelined request after this one stay buffered for the
// next call.
bool SchoolHttpParser::finish(SchoolRequest *request)
{
    *request = m_current;
    m_current = SchoolRequest();
    m_state = State::None;
    m_expectContinue = false;
    return true;
}

// Each case either returns or changes m_state and breaks, and the loop then runs the new state at
// once over the bytes still buffered.
bool SchoolHttpParser::next(SchoolRequest *request)
{
    for (;;) {
        switch (m_state) {
        case State::Failed:
            return false;

        case State::None: {
            m_pos = skipBlankLines(m_buffer, m_pos);
            const int end = headEnd(m_buffer, m_pos);
            if (end < 0) {
                if (m_buffer.size() - m_pos > kMaxHeaderBytes)
                    return fail(431);
                return false;
            }
            if (end - m_pos > kMaxHeaderBytes)
                return fail(431);
            if (!parseHead(m_buffer.mid(m_pos, end - m_pos), &m_current))
                return fail(400);
            m_pos = end;

            // Transfer-Encoding wins over any Content-Length, and its last coding must be chunked,
            // so "gzip, chunked" passes and "chunked, gzip" gets 400. Only the chunk framing is
            // removed; other codings are left in the body.
            const QByteArray transferEncoding = m_current.header("Transfer-Encoding").toLower();
            if (!transferEncoding.isEmpty()) {
                const QList<QByteArray> codings = transferEncoding.split(',');
                if (codings.last().trimmed() != "chunked")
                    return fail(400);
                m_state = State::ChunkSize;
            } else {
                qint64 length = 0;
                bool seen = false;
                // Every Content-Length header is read and repeats must agree: "5" and "5" pass,
                // "5" and "6" fail with 400. With no such header, length stays 0 and the request
                // is complete.
                for (const auto &h : qAsConst(m_current.headers)) {
                    if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
                        continue;
                    qint64 value = 0;
                    if (!parseDecimal(h.second, &value) || (seen && value != length))
                        return fail(400);
                    length = value;
                    seen = true;
                }
                if (length > kMaxBodyBytes)
                    return fail(413);
                // A request without a body finishes before the Expect check, so it never waits for
                // 100 Continue.
                if (length == 0)
                    return finish(request);
                m_remaining = length;
                m_state = State::Body;
            }
            m_expectContinue = m_current.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
            break;
        }

        case State::Body:
        case State::ChunkData: {
            // Takes what is buffered, up to what is left. With 10 bytes left and 4 buffered, 4 are
            // taken, 6 remain, and the call returns false until more data arrives.
            const qint64 take = qMin<qint64>(m_remaining, m_buffer.size() - m_pos);
            m_current.body.append(m_buffer.constData() + m_pos, int(take));
            m_pos += int(take);
            m_remaining -= take;
            if (m_remaining > 0)
                return false;
            if (m_state == State::Body)
                return finish(request);
            // Chunk data must be followed by its line end before the next size line.
            m_state = State::ChunkEnd;
            break;
        }

        case State::ChunkSize:
        case State::Trailers: {
            // A size or trailer line longer than kMaxChunkLineBytes fails with 400, whether or not
            // its newline has arrived.
            const int newline = m_buffer.indexOf('\n', m_pos);
            if (newline < 0) {
                if (m_buffer.size() - m_pos > kMaxChunkLineBytes)
                    return fail(400);
                return false;
            }
            if (newline - m_pos > kMaxChunkLineBytes)
                return fail(400);
            QByteArray line = m_buffer.mid(m_pos, newline - m_pos);
            m_pos = newline + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (m_state == State::Trailers) {
                // Trailer fields carry nothing the server needs; the blank line ends the request.
                if (line.isEmpty())
                    return finish(request);
                // Trailer lines that are not blank are skipped without checks.
                break;
            }
            // Chunk extensions after ";" are ignored, so "1a;n=v" gives size 26.
            const int extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            qint64 size = 0;
            if (!parseHex(line.trimmed(), &size))
                return fail(400);
            // The limit counts the whole body so far, so many small chunks cannot add up past
            // kMaxBodyBytes.
            if (m_current.body.size() + size > kMaxBodyBytes)
                return fail(413);
            m_remaining = size;
            // A zero-size chunk ends the data and moves on to trailers, which end at a blank line.
            m_state = size == 0 ? State::Trailers : State::ChunkData;
            break;
        }

        // Accepts LF or CRLF after chunk data. A lone CR waits for one more byte; anything else
        // fails with 400.
        case State::ChunkEnd: {
            if (m_pos >= m_buffer.size())
                return false;
            if (m_buffer.at(m_pos) == '\n') {
                m_pos += 1;
            } else {
                if (m_buffer.size() - m_pos < 2)
                    return false;
                if (m_buffer.at(m_pos) != '\r' || m_buffer.at(m_pos + 1) != '\n')
                    return fail(400);
                m_pos += 2;
            }
            m_state = State::ChunkSize;
            break;
        }
        }
    }
}

} // namespace kavolo::test
