#pragma once

#include "schoolserver/schoolroute.h"

#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace kavolo::test {

class SchoolServer;

// Stand-in school pages and their bridge traffic. Every stand-in page loads
// /pages/school.js (pages/school.js says what it does); /pages/school.html is
// the plain one, addressed as pagePath(name).
//
//   server.queuePageMessages("course", {R"({"oper":"tologin"})"});   // the page sends it
//   QStringList got = SchoolPageBridge::received(server, "course");  // what recvLocalJson got
//
// Over HTTP: GET /__page/next?page=<name> hands the page its queued texts
// ({"messages": [...]}, not recorded); POST /__page/commands
// {"page": name, "messages": [...]} queues texts; POST
// /page-bridge/received?page=<name> (recorded) answers {}.
// Thread-safe.
class SchoolPageBridge
{
public:
    static QString pagePath(const QString &name);
    static QString receivedPath();
    // The bodies of the page's recorded POSTs to receivedPath(), in arrival order.
    static QStringList received(const SchoolServer &server, const QString &name);
    // A room message (`action` with its `data`) as a lesson page relays it to the client.
    static QString roomMessage(const QString &action, const QJsonValue &data);

    void queue(const QString &page, const QStringList &messages);
    QStringList take(const QString &page);
    void clear();

    // The control requests under /__page/; false for other paths.
    bool controlReply(const SchoolRequest &request, SchoolReply *reply);
    // The recorded requests answered here; false for other paths.
    static bool pageReply(const SchoolRequest &request, SchoolReply *reply);

private:
    QMutex m_mutex;
    QHash<QString, QStringList> m_queued;
};

} // namespace kavolo::test
