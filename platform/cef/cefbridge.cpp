/*
 * Turns the JSON text that the separate-world forwarder posts into typed ProcessMessages, and
 * builds the escaped script text that the client sends back to a page. The glue script queues each
 * 'qcefclient-post' event's text together with the address seen in its own world until the web
 * channel's qcefBridge object exists, then hands both to BridgeEndpoint::post, which re-emits them
 * as posted. decodePagePost accepts only the three known message names and puts the frame id
 * first. A single bad argument or id rejects the whole post. isolatedWorldScript joins the web
 * channel library and the glue once per process.
 */
#include "platform/cef/cefbridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace zorv::platform::cef {

namespace {

// The page posts each call as a DOM event with JSON text; DOM events are the one
// thing both worlds share. Only text crosses, never an object of either world.
const char kIsolatedGlue[] = R"JS(
(function () {
    'use strict';
    var queue = [];
    var endpoint = null;
    function flush() {
        while (endpoint && queue.length) {
            var entry = queue.shift();
            endpoint.post(entry[0], entry[1]);
        }
    }
    document.addEventListener('qcefclient-post', function (event) {
        if (typeof event.detail !== 'string')
            return;
        // The address as this world sees it: page scripts cannot change it here.
        queue.push([event.detail, String(location.href)]);
        flush();
    }, true);
    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            endpoint = channel.objects.qcefBridge;
            flush();
        });
    }
    connect();
})();
)JS";

// Each argument is a two-element array of a one-letter tag and a value. An unknown tag, a value of
// the wrong kind, or a non-array (whose tag reads as empty) returns false.
bool entryFrom(const QJsonValue &value, ListEntry *entry)
{
    const QJsonArray pair = value.toArray();
    const QString tag = pair.at(0).toString();
    const QJsonValue v = pair.at(1);
    if (tag == QLatin1String("n")) {
        *entry = ListEntry::null();
    } else if (tag == QLatin1String("b") && v.isBool()) {
        *entry = ListEntry::fromBool(v.toBool());
    } else if (tag == QLatin1String("s") && v.isString()) {
        *entry = ListEntry::fromString(v.toString());
    } else if (tag == QLatin1String("i") && v.isDouble()) {
        // Example: 3.0 becomes Int 3, while 2.5 and 3e9 stay Double.
        const double d = v.toDouble();
        // The page decides int32 by value; whatever does not fit stays a double.
        if (std::floor(d) == d && d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max())
            *entry = ListEntry::fromInt(int(d));
        else
            *entry = ListEntry::fromDouble(d);
    } else if (tag == QLatin1String("d") && (v.isDouble() || v.isString())) {
        if (v.isDouble()) {
            *entry = ListEntry::fromDouble(v.toDouble());
        } else {
            // JSON has no words for these numbers.
            const QString word = v.toString();
            // Example: ["d","Infinity"] gives +inf; ["d","inf"] fails the post.
            if (word == QLatin1String("NaN"))
                *entry = ListEntry::fromDouble(std::numeric_limits<double>::quiet_NaN());
            else if (word == QLatin1String("Infinity"))
                *entry = ListEntry::fromDouble(std::numeric_limits<double>::infinity());
            else if (word == QLatin1String("-Infinity"))
                *entry = ListEntry::fromDouble(-std::numeric_limits<double>::infinity());
            else
                return false;
        }
    } else {
        return false;
    }
    return true;
}

// Example: 7 passes, while -1, 1.5 and 2147483648 all fail.
bool queryIdFrom(const QJsonValue &value, int *id)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (std::floor(d) != d || d < 0 || d > std::numeric_limits<qint32>::max())
        return false;
    *id = int(d);
    return true;
}

} // namespace

bool decodePagePost(const QString &json, int frameId, ProcessMessage *message)
{
    // Text that is not valid JSON, or a top-level array, is rejected before any field is read.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // The message is built in a local, so *message is written only when every check below has
    // passed.
    ProcessMessage decoded;
    decoded.name = object.value(QLatin1String("name")).toString();
    // The frame id always comes first, matching the [frame id, ...] layouts the receivers expect.
    decoded.arguments.append(ListEntry::fromInt(frameId));
    if (decoded.name == QLatin1String(kInvokeMethodMessage)) {
        // A missing or non-array "args" yields an empty array, so the message carries only the
        // frame id.
        const QJsonArray args = object.value(QLatin1String("args")).toArray();
        for (const QJsonValue &value : args) {
            ListEntry entry;
            if (!entryFrom(value, &entry))
                return false;
            decoded.arguments.append(entry);
        }
    } else if (decoded.name == QLatin1String(kQueryFunction)) {
        int id = 0;
        const QJsonValue request = object.value(QLatin1String("request"));
        if (!queryIdFrom(object.value(QLatin1String("id")), &id) || !request.isString())
            return false;
        decoded.arguments.append(ListEntry::fromInt(id));
        decoded.arguments.append(ListEntry::fromString(request.toString()));
        // A missing or non-boolean "persistent" reads as false.
        decoded.arguments.append(ListEntry::fromBool(object.value(QLatin1String("persistent")).toBool()));
    } else if (decoded.name == QLatin1String(kQueryCancelFunction)) {
        int id = 0;
        if (!queryIdFrom(object.value(QLatin1String("id")), &id))
            return false;
        decoded.arguments.append(ListEntry::fromInt(id));
    } else {
        return false;
    }
    *message = decoded;
    return true;
}

QString scriptStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Control characters, the two separators that end a line in older
            // scripts, and angle brackets (no "</script>" in any embedding).
            if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == '<' || u == '>' || u == 0x7f)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString scriptCall(const QString &function, const QString &text)
{
    // Example: scriptCall("f", "x\ny") gives f("x\ny"); with the newline escaped, so the call
    // stays on one line.
    return function + QLatin1Char('(') + scriptStringLiteral(text) + QLatin1String(");");
}

QString localJsonScript(const QString &json)
{
    return scriptCall(QStringLiteral("recvLocalJson"), json);
}

QString isolatedWorldScript()
{
    // The resource is read once, on first use. If it cannot be opened, the script holds only a
    // newline and the glue.
    static const QString script = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source;
        if (file.open(QIODevice::ReadOnly))
            source = QString::fromUtf8(file.readAll());
        return source + QLatin1Char('\n') + QLatin1String(kIsolatedGlue);
    }();
    return script;
}

void BridgeEndpoint::post(const QString &json, const QString &pageUrl)
{
    // The page reaches this over the web channel; it does nothing but re-emit, so the decoding
    // happens in whatever is connected to posted.
    emit posted(json, pageUrl);
}

} // namespace zorv::platform::cef
