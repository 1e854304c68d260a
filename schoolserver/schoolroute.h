#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QVector>
#include <functional>

namespace kavolo::test {

using SchoolHeaders = QVector<QPair<QByteArray, QByteArray>>;

// One HTTP request as the school server received it.
struct SchoolRequest
{
    QByteArray method;          // as sent, e.g. "POST"
    QByteArray target;          // request target as sent: path and query, percent-encoded
    QString path;               // decoded path, repeated slashes merged
    QString query;              // raw query text without "?"
    QByteArray version;         // "HTTP/1.1"
    SchoolHeaders headers;      // in arrival order, names as sent
    QByteArray body;            // de-chunked
    QDateTime time;             // arrival of the complete request
    quint64 connectionId = 0;   // equal for requests that shared one TCP connection

    // First header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QUrlQuery urlQuery() const;
    // Body parsed as a JSON object; empty when it is not one.
    QJsonObject bodyJson() const;
    // method, target, path, query, headers, body (or bodyBase64 when not UTF-8), time, connection.
    QJsonObject toJson() const;
};

// What the server sends for one request.
struct SchoolReply
{
    enum class Failure {
        None,   // answer normally
        Hang,   // accept the request and never answer it
        Close,  // drop the connection instead of answering
        Pass,   // no answer from this route: the server answers as if it had none
    };

    int status = 200;
    // Extra headers; Content-Type defaults to JSON when not given here.
    // Content-Length and Connection are always the server's own.
    SchoolHeaders headers;
    QByteArray body;
    int delayMs = 0;
    Failure failure = Failure::None;
    // Pacing: with sliceBytes > 0 the body leaves in pieces of that size, the head with the
    // first piece and each further piece sliceIntervalMs after the one before.
    int sliceBytes = 0;
    int sliceIntervalMs = 0;
    // With a value >= 0 the connection is dropped once that many body bytes went out; the
    // head still announces the whole body.
    qint64 dropAfterBodyBytes = -1;

    static SchoolReply json(const QJsonValue &body, int status = 200);
    static SchoolReply text(const QByteArray &body, const QByteArray &contentType, int status = 200);
    // {"status_code": status, "message": message, ...extra} with that HTTP status.
    static SchoolReply jsonStatus(int status, const QString &message, const QJsonObject &extra = {});
    // Leaves the request to the server's own replies (pages, static files, the page bridge, 404).
    static SchoolReply passed();
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// Builds the reply per request; runs on the server's thread, so it must not wait for the test's thread.
using SchoolRouteHandler = std::function<SchoolReply(const SchoolRequest &)>;

// One entry of the route table.
struct SchoolRoute
{
    QByteArray method;          // upper case; empty matches every method
    QString path;               // starts with "/"
    bool prefix = false;        // also match path + "/..." (or anything below a path ending in "/")
    SchoolReply reply;          // used when there is no handler
    SchoolRouteHandler handler;

    static SchoolRoute json(const QString &path, const QJsonValue &body, int status = 200);
    static SchoolRoute custom(const QString &path, SchoolRouteHandler handler);

    bool matches(const QByteArray &requestMethod, const QString &requestPath) const;
    // Higher wins: exact paths beat prefixes, longer prefixes beat shorter ones. -1 when not matching.
    int specificity(const QByteArray &requestMethod, const QString &requestPath) const;
    bool sameKey(const SchoolRoute &other) const;
    SchoolReply replyFor(const SchoolRequest &request) const;
    // The route of `routes` (in the order they were set) that answers `method`
    // on `path`: the most specific, the later on a tie; null when none matches.
    static const SchoolRoute *chosen(const QVector<SchoolRoute> &routes, const QByteArray &method, const QString &path);

    // Scenario form of one route:
    // {"method": "POST"|"*", "path": "/api/x", "prefix": false, "status": 200,
    //  "headers": {"Name": "value"}, "body": "text" or any JSON value,
    //  "delayMs": 0, "hang": false, "close": false,
    //  "sliceBytes": 0, "sliceIntervalMs": 0, "dropAfterBytes": -1}
    // Unknown keys are errors, so a typo in a scenario does not pass silently.
    static bool fromJson(const QJsonObject &object, SchoolRoute *route, QString *error);
    // Accepts one route object, an array of them, or {"routes": [...]}.
    static bool listFromJson(const QJsonValue &value, QVector<SchoolRoute> *routes, QString *error);
};

} // namespace kavolo::test
