#pragma once

#include "schoolserver/schoolroute.h"

#include <QByteArray>

namespace kavolo::test {

// Incremental HTTP/1.x request parser for one connection: feed it whatever the socket
// delivered and take complete requests out, so bodies split across reads and pipelined
// requests in one read both work. Sizes are bounded so a broken client cannot make the
// server buffer without end.
class SchoolHttpParser
{
public:
    static constexpr int kMaxHeaderBytes = 64 * 1024;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

    void append(const QByteArray &data);
    // Fills `request` with the next complete request; false when more data is needed or on error.
    bool next(SchoolRequest *request);
    // 0 while parsing is fine; otherwise the status to answer with (400, 413, 431) before closing.
    int errorStatus() const { return m_error; }
    // True once per request whose head asked "Expect: 100-continue" and whose body is still missing.
    bool takeContinue();
    enum class Peek { None, Incomplete, Invalid, Complete };
    // Parses the head at the start of `data` without consuming anything. Used to spot
    // websocket upgrades before the socket is read, so the websocket server still sees them.
    static Peek peekHead(const QByteArray &data, SchoolRequest *head);

private:
    enum class State { None, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Failed };

    bool fail(int status);
    bool finish(SchoolRequest *request);

    QByteArray m_buffer;
    int m_pos = 0;
    State m_state = State::None;
    SchoolRequest m_current;
    qint64 m_remaining = 0;
    int m_error = 0;
    bool m_expectContinue = false;
};

} // namespace kavolo::test
