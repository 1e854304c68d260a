#include "schoolserver/schoolpagebridge.h"

#include "schoolserver/schoolserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QWebChannel>

namespace kavolo::test {

QString SchoolPageBridge::pagePath(const QString &name)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), name);
    return QStringLiteral("/pages/school.html?") + query.toString(QUrl::FullyEncoded);
}

QString SchoolPageBridge::receivedPath()
{
    return QStringLiteral("/page-bridge/received");
}

QStringList SchoolPageBridge::received(const SchoolServer &server, const QString &name)
{
    QStringList texts;
    for (const SchoolRequest &request : server.requests(receivedPath())) {
        if (request.method == "POST"
            && request.urlQuery().queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded) == name)
            texts.append(QString::fromUtf8(request.body));
    }
    return texts;
}

QString SchoolPageBridge::roomMessage(const QString &action, const QJsonValue &data)
{
    const QJsonObject message{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("websocket")}, {QStringLiteral("message"), message}})
            .toJson(QJsonDocument::Compact));
}

void SchoolPageBridge::queue(const QString &page, const QStringList &messages)
{
    QMutexLocker lock(&m_mutex);
    m_queued[page].append(messages);
}

QStringList SchoolPageBridge::take(const QString &page)
{
    QMutexLocker lock(&m_mutex);
    return m_queued.take(page);
}

void SchoolPageBridge::clear()
{
    QMutexLocker lock(&m_mutex);
    m_queued.clear();
}

bool SchoolPageBridge::controlReply(const SchoolRequest &request, SchoolReply *reply)
{
    if (request.path == QLatin1String("/__page/next")) {
        const QString page = request.urlQuery().queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
        *reply = SchoolReply::json(QJsonObject{{QStringLiteral("messages"), QJsonArray::fromStringList(take(page))}});
        return true;
    }
    if (request.path == QLatin1String("/__page/commands")) {
        const QJsonObject body = request.bodyJson();
        const QJsonValue page = body.value(QStringLiteral("page"));
        const QJsonValue messages = body.value(QStringLiteral("messages"));
        if (request.method != "POST" || !page.isString() || !messages.isArray()) {
            *reply = SchoolReply::json(QJsonObject{{QStringLiteral("status_code"), 400},
                                                   {QStringLiteral("message"),
                                                    QStringLiteral("POST {\"page\":name,\"messages\":[texts]}")}},
                                       400);
            return true;
        }
        QStringList texts;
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
        queue(page.toString(), texts);
        *reply = SchoolReply::json(QJsonObject{{QStringLiteral("status_code"), 200},
                                               {QStringLiteral("message"), QStringLiteral("ok")},
                                               {QStringLiteral("queued"), texts.size()}});
        return true;
    }
    return false;
}

bool SchoolPageBridge::pageReply(const SchoolRequest &request, SchoolReply *reply)
{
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
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *reply = SchoolReply::text(file.readAll(), QByteArrayLiteral("application/javascript; charset=utf-8"));
        return true;
    }
    return false;
}

} // namespace kavolo::test
