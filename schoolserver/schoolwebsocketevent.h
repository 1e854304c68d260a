#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QUrl>
#include <functional>

namespace kavolo::test {

// Something that happened on one websocket connection of the school server.
struct SchoolWebSocketEvent
{
    enum class Kind { None, Opened, Text, Binary, Closed };

    Kind kind = Kind::None;
    int clientId = 0;       // > 0, unique per server
    QUrl requestUrl;        // path and query the client connected with
    QByteArray data;        // message payload; UTF-8 for Text
    QDateTime time;

    bool isMessage() const { return kind == Kind::Text || kind == Kind::Binary; }
    QString text() const { return QString::fromUtf8(data); }
};

// Called on the server's thread for every event; may send through the server (e.g. to answer).
using SchoolWebSocketHandler = std::function<void(const SchoolWebSocketEvent &)>;

} // namespace kavolo::test
