/*
 * Implements the request, reply and route records of the test school server. SchoolRequest offers
 * case-insensitive header lookup, query and JSON access, and a JSON dump for recording. The
 * SchoolReply factories fill in status, body and a Content-Type header. SchoolRoute scores how
 * specifically it matches a method and path, and chosen picks the best-scoring route from a list.
 * fromJson and listFromJson turn JSON scenarios into routes, checking every key and value before
 * anything reaches the caller.
 */
#include "schoolserver/schoolroute.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextCodec>
#include <limits>

namespace kavolo::test {

namespace {

// Shared by SchoolReply::json and by every route read in fromJson.
const QByteArray kJsonContentType = QByteArrayLiteral("application/json; charset=utf-8");

// state counts the bytes the codec could not decode; zero means the whole body decodes, and empty
// input also counts as valid.
bool isValidUtf8(const QByteArray &data)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0;
}

// The first header matching the name case-insensitively wins. A missing header returns an empty
// array, which looks the same as a header with an empty value.
QByteArray findHeader(const SchoolHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

// Drops one trailing slash but leaves "/" alone; for example, "/pages/" becomes "/pages".
QString prefixBase(const QString &path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    return path;
}

} // namespace

QByteArray SchoolRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// This tells a missing header apart from one present with an empty value, which header() cannot
// do.
bool SchoolRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QUrlQuery SchoolRequest::urlQuery() const
{
    return QUrlQuery(query);
}

// A body that is not JSON, or whose top level is an array, gives an empty object.
QJsonObject SchoolRequest::bodyJson() const
{
    return QJsonDocument::fromJson(body).object();
}

QJsonObject SchoolRequest::toJson() const
{
    QJsonObject headerObject;
    for (const auto &h : headers) {
        // Names are read as Latin-1 and values as UTF-8. QJsonObject keys are case-sensitive, so
        // "Accept" and "accept" stay separate keys. Two "Accept" headers with values a and b fold
        // to "a, b".
        const QString name = QString::fromLatin1(h.first);
        const QString value = QString::fromUtf8(h.second);
        // Repeated headers are folded the way HTTP allows it.
        headerObject.insert(name, headerObject.contains(name)
                                      ? headerObject.value(name).toString() + QStringLiteral(", ") + value
                                      : value);
    }
    QJsonObject object{
        {QStringLiteral("method"), QString::fromLatin1(method)},
        {QStringLiteral("target"), QString::fromLatin1(target)},
        {QStringLiteral("path"), path},
        {QStringLiteral("query"), query},
        {QStringLiteral("headers"), headerObject},
        {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("connection"), QString::number(connectionId)},
    };
    // Bodies that do not decode as text go out as base64 under bodyBase64, so binary uploads
    // survive in the JSON record.
    if (isValidUtf8(body))
        object.insert(QStringLiteral("body"), QString::fromUtf8(body));
    else
        object.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64()));
    return object;
}

// status_code and message are inserted after extra, so they replace the same keys in extra, and
// the HTTP status equals status_code. For example, jsonStatus(404, "not found") answers 404 with
// both fields in the body.
SchoolReply SchoolReply::jsonStatus(int status, const QString &message, const QJsonObject &extra)
{
    QJsonObject body = extra;
    body.insert(QStringLiteral("status_code"), status);
    body.insert(QStringLiteral("message"), message);
    return json(body, status);
}

SchoolReply SchoolReply::json(const QJsonValue &body, int status)
{
    SchoolReply reply;
    reply.status = status;
    if (body.isObject())
        reply.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        reply.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else {
        // QJsonDocument holds only objects and arrays; wrap and strip to serialise a scalar.
        const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
        // The brackets are cut off the wrapped array: the number 5 becomes "[5]" and then "5", and
        // the text ok becomes "\"ok\"".
        reply.body = wrapped.mid(1, wrapped.size() - 2);
    }
    reply.setHeader("Content-Type", kJsonContentType);
    return reply;
}

SchoolReply SchoolReply::passed()
{
    SchoolReply reply;
    reply.failure = Failure::Pass;
    return reply;
}

SchoolReply SchoolReply::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    SchoolReply reply;
    reply.status = status;
    reply.body = body;
    reply.setHeader("Content-Type", contentType);
    return reply;
}

// A name already present, matched case-insensitively, has its first occurrence replaced in place;
// otherwise the header is appended. So calling setHeader with Content-Type twice leaves a single
// header.
void SchoolReply::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray SchoolReply::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

SchoolRoute SchoolRoute::json(const QString &path, const QJsonValue &body, int status)
{
    SchoolRoute route;
    route.path = path;
    // method is left empty, which specificity treats as any method.
    route.reply = SchoolReply::json(body, status);
    return route;
}

SchoolRoute SchoolRoute::custom(const QString &path, SchoolRouteHandler handler)
{
    SchoolRoute route;
    route.path = path;
    route.handler = std::move(handler);
    return route;
}

bool SchoolRoute::matches(const QByteArray &requestMethod, const QString &requestPath) const
{
    return specificity(requestMethod, requestPath) >= 0;
}

// Returns -1 for no match, the largest int for an exact path, and otherwise the length of the
// prefix base. For example, a prefix route "/api/" scores 4 for "/api/x", scores -1 for "/apix"
// because a slash boundary is required, and scores the maximum for "/api/" itself.
int SchoolRoute::specificity(const QByteArray &requestMethod, const QString &requestPath) const
{
    // Only the request method is upper-cased, so a route method must already be upper case to
    // match; fromJson makes sure of that.
    if (!method.isEmpty() && method != requestMethod.toUpper())
        return -1;
    if (requestPath == path)
        return std::numeric_limits<int>::max();
    if (!prefix)
        return -1;
    const QString base = prefixBase(path);
    // A base of "/" matches every path with score 1, so it only wins when no longer base or exact
    // path matches.
    if (base == QLatin1String("/") || requestPath == base || requestPath.startsWith(base + QLatin1Char('/')))
        return base.size();
    return -1;
}

bool SchoolRoute::sameKey(const SchoolRoute &other) const
{
    // reply and handler are ignored, so two routes that differ only in their reply share a key.
    return method == other.method && path == other.path && prefix == other.prefix;
}

SchoolReply SchoolRoute::replyFor(const SchoolRequest &request) const
{
    // When a handler is set it builds the reply, and the stored reply is not used.
    return handler ? handler(request) : reply;
}

// For example, a "/" prefix default (score 1) loses to any exact-path route (largest int). The
// result points into routes, so it is valid only while that vector is unchanged, and it is nullptr
// when nothing matches.
const SchoolRoute *SchoolRoute::chosen(const QVector<SchoolRoute> &routes, const QByteArray &method, const QString &path)
{
    const SchoolRoute *best = nullptr;
    int bestScore = -1;
    // On equal specificity the route set last wins, so a test can shadow a default.
    for (const SchoolRoute &route : routes) {
        const int score = route.specificity(method, path);
        if (score >= 0 && score >= bestScore) {
            best = &route;
            bestScore = score;
        }
    }
    return best;
}

// On any failure *route is left untouched and error, if given, gets the reason.
bool SchoolRoute::fromJson(const QJsonObject &object, SchoolRoute *route, QString *error)
{
    static const QSet<QString> known{
        QStringLiteral("method"), QStringLiteral("path"), QStringLiteral("prefix"),
        QStringLiteral("status"), QStringLiteral("headers"), QStringLiteral("body"),
        QStringLiteral("delayMs"), QStringLiteral("hang"), QStringLiteral("close"),
        QStringLiteral("sliceBytes"), QStringLiteral("sliceIntervalMs"), QStringLiteral("dropAfterBytes")};
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Unknown keys are rejected before anything else, so a misspelt key fails the whole route
    // instead of being ignored.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return fail(QStringLiteral("unknown route key \"%1\"").arg(it.key()));
    }

    SchoolRoute result;
    // A missing path reads as empty and fails the slash check.
    const QString path = object.value(QStringLiteral("path")).toString();
    if (!path.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("route path must start with \"/\": \"%1\"").arg(path));
    result.path = path;

    const QString method = object.value(QStringLiteral("method")).toString().toUpper();
    // "*", "ANY" and a missing method all leave method empty, which matches any request method.
    if (method != QLatin1String("*") && method != QLatin1String("ANY"))
        result.method = method.toLatin1();
    result.prefix = object.value(QStringLiteral("prefix")).toBool(false);

    const QJsonValue status = object.value(QStringLiteral("status"));
    if (!status.isUndefined()) {
        const int code = status.toInt(-1);
        // status must be a JSON number in 100..599; the text "200" is rejected.
        if (!status.isDouble() || code < 100 || code > 599)
            return fail(QStringLiteral("bad status for %1").arg(path));
        result.reply.status = code;
    }

    const QJsonValue body = object.value(QStringLiteral("body"));
    // A text body is sent as raw UTF-8, not quoted. Any other JSON value is serialised compactly;
    // for example, {"a":1} is sent as {"a":1}.
    if (body.isString())
        result.reply.body = body.toString().toUtf8();
    else if (!body.isUndefined())
        result.reply.body = SchoolReply::json(body).body;
    // This is set before the headers object is read, so a Content-Type entry there replaces it
    // through setHeader.
    result.reply.setHeader("Content-Type", kJsonContentType);

    const QJsonValue headers = object.value(QStringLiteral("headers"));
    if (!headers.isUndefined() && !headers.isObject())
        return fail(QStringLiteral("headers of %1 must be an object").arg(path));
    const QJsonObject headerObject = headers.toObject();
    for (auto it = headerObject.begin(); it != headerObject.end(); ++it) {
        if (!it.value().isString())
            return fail(QStringLiteral("header %1 of %2 must be a text").arg(it.key(), path));
        result.reply.setHeader(it.key().toLatin1(), it.value().toString().toUtf8());
    }

    const QJsonValue delay = object.value(QStringLiteral("delayMs"));
    if (!delay.isUndefined() && (!delay.isDouble() || delay.toInt(-1) < 0))
        return fail(QStringLiteral("bad delayMs for %1").arg(path));
    result.reply.delayMs = delay.toInt(0);

    // A missing key gives fallback. A present key must be a number of at least lowest; for
    // example, sliceBytes -1 fails, while dropAfterBytes -1 is allowed and means the same as
    // leaving it out.
    auto readCount = [&object](const QString &key, int lowest, int fallback, int *out) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            *out = fallback;
            return true;
        }
        *out = value.toInt(lowest - 1);
        return value.isDouble() && *out >= lowest;
    };
    int sliceBytes = 0;
    int sliceIntervalMs = 0;
    int dropAfter = -1;
    if (!readCount(QStringLiteral("sliceBytes"), 0, 0, &sliceBytes)
        || !readCount(QStringLiteral("sliceIntervalMs"), 0, 0, &sliceIntervalMs)
        || !readCount(QStringLiteral("dropAfterBytes"), -1, -1, &dropAfter))
        return fail(QStringLiteral("bad body pacing for %1").arg(path));
    result.reply.sliceBytes = sliceBytes;
    result.reply.sliceIntervalMs = sliceIntervalMs;
    result.reply.dropAfterBodyBytes = dropAfter;

    const bool hang = object.value(QStringLiteral("hang")).toBool(false);
    const bool close = object.value(QStringLiteral("close")).toBool(false);
    // When neither hang nor close is set, failure keeps its default.
    if (hang && close)
        return fail(QStringLiteral("route %1 cannot both hang and close").arg(path));
    if (hang)
        result.reply.failure = SchoolReply::Failure::Hang;
    if (close)
        result.reply.failure = SchoolReply::Failure::Close;

    *route = result;
    return true;
}

// Accepts a list of routes, a {"routes": [...]} object with no other key, or a single route
// object.
bool SchoolRoute::listFromJson(const QJsonValue &value, QVector<SchoolRoute> *routes, QString *error)
{
    QJsonArray array;
    if (value.isArray()) {
        array = value.toArray();
    } else if (value.isObject() && value.toObject().contains(QStringLiteral("routes"))) {
        const QJsonObject object = value.toObject();
        if (object.size() != 1 || !object.value(QStringLiteral("routes")).isArray()) {
            if (error)
                *error = QStringLiteral("a scenario is {\"routes\": [...]}");
            return false;
        }
        array = object.value(QStringLiteral("routes")).toArray();
    } else if (value.isObject()) {
        array.append(value);
    } else {
        if (error)
            *error = QStringLiteral("routes must be an object or an array");
        return false;
    }

    // Routes are parsed into a temporary list, so any bad entry leaves *routes exactly as it was.
    QVector<SchoolRoute> parsed;
    for (const QJsonValue &entry : qAsConst(array)) {
        if (!entry.isObject()) {
            if (error)
                *error = QStringLiteral("each route must be an object");
            return false;
        }
        SchoolRoute route;
        if (!fromJson(entry.toObject(), &route, error))
            return false;
        parsed.append(route);
    }
    // Parsed routes are appended to whatever *routes already holds; they do not replace it.
    routes->append(parsed);
    return true;
}

} // namespace kavolo::test
