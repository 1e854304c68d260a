/*
 * Keeps per-page queues of text messages for browser pages, hands them to page loads through HTTP
 * polling, and reads back what the pages posted. controlReply maps /__page/commands to queue,
 * /__page/next to next and /__page/ack to acknowledge, while pageReply answers the pages' own
 * posts and serves the web-channel script. Each queued Message records the loads it was handed to
 * and the id of its last handout. It stays in m_queued until the load holding it acknowledges it
 * or polls again, or until a poll without a load id drains the page. The queue state sits behind
 * m_mutex; the static helpers only build paths and read the server's recorded requests.
 */
#include "schoolserver/schoolpagebridge.h"

#include "schoolserver/schoolserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QWebChannel>

#include <algorithm>

namespace kavolo::test {

QString SchoolPageBridge::pagePath(const QString &name)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), name);
    // FullyEncoded percent-encodes the name, e.g. "a b" gives /pages/school.html?page=a%20b.
    return QStringLiteral("/pages/school.html?") + query.toString(QUrl::FullyEncoded);
}

QString SchoolPageBridge::receivedPath()
{
    return QStringLiteral("/page-bridge/received");
}

QStringList SchoolPageBridge::received(const SchoolServer &server, const QString &name)
{
    QStringList texts;
    // Only the server's recorded requests on this path are scanned; GETs and posts for other pages
    // are skipped.
    for (const SchoolRequest &request : server.requests(receivedPath())) {
        const QUrlQuery query = request.urlQuery();
        if (request.method != "POST" || query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded) != name)
            continue;
        // Without batch=1 the whole body is one UTF-8 text. With it the body is a JSON array of
        // texts; a body that is not an array yields none, and non-string entries become empty
        // strings.
        if (query.queryItemValue(QStringLiteral("batch")) != QLatin1String("1")) {
            texts.append(QString::fromUtf8(request.body));
            continue;
        }
        for (const QJsonValue &text : QJsonDocument::fromJson(request.body).array())
            texts.append(text.toString());
    }
    return texts;
}

QString SchoolPageBridge::roomMessage(const QString &action, const QJsonValue &data)
{
    // E.g. action "x" with data 1 gives {"message":{"action":"x","data":1},"oper":"websocket"},
    // because QJsonObject keeps its keys sorted.
    const QJsonObject message{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("websocket")}, {QStringLiteral("message"), message}})
            .toJson(QJsonDocument::Compact));
}

void SchoolPageBridge::queue(const QString &page, const QStringList &messages)
{
    QMutexLocker lock(&m_mutex);
    // operator[] creates the page's list on first use; new texts go after those still kept, with
    // no handout and no loads.
    QList<Message> &queued = m_queued[page];
    for (const QString &text : messages)
        queued.append(Message{text, 0, {}});
}

SchoolPageBridge::Handout SchoolPageBridge::next(const QString &page, const QString &load)
{
    QMutexLocker lock(&m_mutex);
    Handout handout;
    auto found = m_queued.find(page);
    if (found == m_queued.end())
        return handout;
    QList<Message> &queued = *found;
    // A poll without a load id returns every kept text, handed out or not, and drops the page's
    // queue, so nothing waits for an ack and the handout id stays 0.
    if (load.isEmpty()) {
        for (const Message &message : qAsConst(queued))
            handout.messages.append(message.text);
        m_queued.erase(found);
        return handout;
    }
    // A load polls again only once it has sent what it was handed before.
    queued.erase(std::remove_if(queued.begin(), queued.end(), [&](const Message &message) { return message.heldBy(load); }),
                 queued.end());
    // One counter serves every page, so ids keep rising across pages; it moves only when something
    // is actually handed out.
    const qint64 id = m_lastHandout + 1;
    // A text held by another load that has not acknowledged it is handed again, in queue order.
    // E.g. load A got t1 in handout 1 and the page reloads as B: B's poll gives t1 again in
    // handout 2, loads becomes [A,B], and t1 is now held by B.
    for (Message &message : queued) {
        if (message.loads.contains(load))
            continue;
        handout.messages.append(message.text);
        message.handout = id;
        message.loads.append(load);
    }
    // An empty handout keeps id 0 and leaves m_lastHandout alone.
    if (!handout.messages.isEmpty())
        handout.id = m_lastHandout = id;
    // The hash keeps an entry only for pages that still have texts.
    if (queued.isEmpty())
        m_queued.erase(found);
    return handout;
}

void SchoolPageBridge::acknowledge(const QString &page, const QString &load, qint64 id)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_queued.find(page);
    // An empty load never holds a text, so its ack is ignored outright.
    if (found == m_queued.end() || load.isEmpty())
        return;
    QList<Message> &queued = *found;
    // A text goes only if this load is its last holder and its last handout is id. With loads
    // [A,B], A's ack of handout 1 matches nothing and B keeps the text; an ack for an older
    // handout of the same load also matches nothing.
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&](const Message &message) { return message.heldBy(load) && message.handout == id; }),
                 queued.end());
    if (queued.isEmpty())
        m_queued.erase(found);
}

QStringList SchoolPageBridge::kept(const QString &page)
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    // value returns an empty list for an unknown page without inserting an entry.
    for (const Message &message : m_queued.value(page))
        texts.append(message.text);
    return texts;
}

void SchoolPageBridge::clear()
{
    QMutexLocker lock(&m_mutex);
    m_queued.clear();
}

bool SchoolPageBridge::controlReply(const SchoolRequest &request, SchoolReply *reply)
{
    const QUrlQuery query = request.urlQuery();
    // Missing items read as empty strings; an empty load then makes next drain the page.
    const QString page = query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
    const QString load = query.queryItemValue(QStringLiteral("load"), QUrl::FullyDecoded);
    if (request.path == QLatin1String("/__page/next")) {
        // next answers any method; n in {"messages":[...],"handout":n} is 0 when nothing was
        // handed.
        const Handout handout = next(page, load);
        *reply = SchoolReply::json(QJsonObject{{QStringLiteral("messages"), QJsonArray::fromStringList(handout.messages)},
                                               {QStringLiteral("handout"), handout.id}});
        return true;
    }
    if (request.path == QLatin1String("/__page/ack")) {
        bool numeric = false;
        // toLongLong clears numeric for a missing or non-numeric handout such as handout=abc, and
        // that request is answered with 400 instead of acknowledging id 0.
        const qint64 id = query.queryItemValue(QStringLiteral("handout")).toLongLong(&numeric);
        if (request.method != "POST" || load.isEmpty() || !numeric) {
            *reply = SchoolReply::jsonStatus(400, QStringLiteral("POST /__page/ack?page=name&load=id&handout=n"));
            return true;
        }
        acknowledge(page, load, id);
        *reply = SchoolReply::jsonStatus(200, QStringLiteral("ok"));
        return true;
    }
    if (request.path == QLatin1String("/__page/commands")) {
        const QJsonObject body = request.bodyJson();
        const QJsonValue target = body.value(QStringLiteral("page"));
        const QJsonValue messages = body.value(QStringLiteral("messages"));
        // The body must be an object with a string page and an array of messages; anything else
        // gets 400 spelling out the expected shape.
        if (request.method != "POST" || !target.isString() || !messages.isArray()) {
            *reply = SchoolReply::jsonStatus(400, QStringLiteral("POST {\"page\":name,\"messages\":[texts]}"));
            return true;
        }
        QStringList texts;
        // Each entry becomes one text: strings as they are, objects and arrays as compact JSON,
        // and other values through QVariant, e.g. 3 gives "3", true gives "true" and null an empty
        // string.
        for (const QJsonValue &message : messages.toArray()) {
            if (message.isString())
                texts.append(message.toString());
            else if (message.isObject())
                texts.append(QString::fromUtf8(QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact)));
            else if (message.isArray())
                texts.append(QString::fromUtf8(QJsonDocument(message.toArray()).toJson(QJsonDocument::Compact)));
            else
                texts.append(message.toVariant().toString());
        }
        queue(target.toString(), texts);
        *reply = SchoolReply::jsonStatus(200, QStringLiteral("ok"), {{QStringLiteral("queued"), texts.size()}});
        return true;
    }
    // Other paths, including unknown ones under /__page/, are left to the caller.
    return false;
}

bool SchoolPageBridge::pageReply(const SchoolRequest &request, SchoolReply *reply)
{
    // Any method on the received path gets {}; received() later reads these requests from the
    // server's record.
    if (request.path == receivedPath()) {
        *reply = SchoolReply::json(QJsonObject{});
        return true;
    }
    // The pages' side of Qt's web channel, as WebEngine pages load it.
    if (request.path == QLatin1String("/pages/qwebchannel.js")
        && (request.method == "GET" || request.method == "HEAD")) {
        // Naming the class keeps the web-channel library, and with it the
        // script among its resources, linked in.
        Q_UNUSED(QWebChannel::staticMetaObject.className())
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        // If the resource cannot be opened, the request falls through as unhandled instead of
        // getting an error reply.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *reply = SchoolReply::text(file.readAll(), QByteArrayLiteral("application/javascript; charset=utf-8"));
        return true;
    }
    return false;
}

} // namespace kavolo::test
