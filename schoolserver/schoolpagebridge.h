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
// Over HTTP (the /__page/ requests are not recorded):
//   POST /__page/commands {"page": name, "messages": [...]} queues texts;
//   GET /__page/next?page=<name>&load=<id> hands the page its texts
//     ({"messages": [...], "handout": n});
//   POST /__page/ack?page=<name>&load=<id>&handout=n tells that the load has
//     sent handout n through the bridge;
//   POST /page-bridge/received?page=<name> (recorded) answers {}.
//
// A page can be replaced (reloaded, navigated) after the server answered its
// poll and before it sent what it got, so a text handed to a load stays kept
// until that load acknowledges it: by the ack, or by polling again (a load
// polls only after it sent what its previous poll brought). A different load
// of the same page that polls meanwhile gets the unacknowledged texts again,
// first and in their order. A load gets a text at most once; a poll without
// a load id takes the texts for good.
// Thread-safe.
class SchoolPageBridge
{
public:
    static QString pagePath(const QString &name);
    static QString receivedPath();
    // The texts of the page's recorded POSTs to receivedPath(), in arrival order
    // (a batch of texts, ?batch=1, in its own order).
    static QStringList received(const SchoolServer &server, const QString &name);
    // A room message (`action` with its `data`) as a lesson page relays it to the client.
    static QString roomMessage(const QString &action, const QJsonValue &data);

    struct Handout
    {
        QStringList messages;
        qint64 id = 0;  // what the load acknowledges; 0 when there is nothing to acknowledge
    };

    void queue(const QString &page, const QStringList &messages);
    // The texts of `page` that `load` has not had yet, in order; they stay
    // kept until `load` acknowledges them. An empty `load` takes them for good.
    Handout next(const QString &page, const QString &load);
    // `load` has sent handout `id` through the bridge. An ack for texts that
    // another load has been handed since keeps them for that load.
    void acknowledge(const QString &page, const QString &load, qint64 id);
    // The texts of `page` not acknowledged yet, handed out or not, in order.
    QStringList kept(const QString &page);
    void clear();

    // The control requests under /__page/; false for other paths.
    bool controlReply(const SchoolRequest &request, SchoolReply *reply);
    // The recorded requests answered here; false for other paths.
    static bool pageReply(const SchoolRequest &request, SchoolReply *reply);

private:
    struct Message
    {
        QString text;
        qint64 handout = 0;   // the id of its last handout
        QStringList loads;    // every load it has been handed to, the last one holding it

        bool heldBy(const QString &load) const { return !loads.isEmpty() && loads.last() == load; }
    };

    // Everything below is guarded by m_mutex (the server's thread and the test's both call in).
    QMutex m_mutex;
    QHash<QString, QList<Message>> m_queued;
    qint64 m_lastHandout = 0;
};

} // namespace kavolo::test
