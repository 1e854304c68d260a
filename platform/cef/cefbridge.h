#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVector>

// The way between a page and the client. The page side (a script of the
// application, App::pageScript) runs in the page's own world and hands each
// call to a script of ours that runs in a separate world, which passes it to
// the client over a web channel. So nothing of the client (no "qt" object, no
// channel) is reachable from the page's own scripts.
namespace zorv::platform::cef {

enum class ValueType { Null, Bool, Int, Double, String, Binary, Dictionary, List };

struct ListEntry
{
    ValueType type = ValueType::Null;
    QVariant value;  // bool, int, double or QString; invalid for the others

    static ListEntry null() { return {}; }
    static ListEntry fromBool(bool v) { return {ValueType::Bool, v}; }
    static ListEntry fromInt(int v) { return {ValueType::Int, v}; }
    static ListEntry fromDouble(double v) { return {ValueType::Double, v}; }
    static ListEntry fromString(const QString &v) { return {ValueType::String, v}; }
};

// One message from a page's renderer: a name and a typed argument list.
struct ProcessMessage
{
    QString name;
    QVector<ListEntry> arguments;
    // The address of the document that sent it, as the bridge's own world
    // sees it (a page cannot fake it); empty for messages made elsewhere.
    QUrl sourceUrl;
};

// Page calls of the invoke-method bridge arrive under this name, with the
// frame id, "invokeMethod", the method name and the arguments.
inline constexpr char kInvokeMethodMessage[] = "QCefClient#InvokeMethodNotify";
// Queries arrive as [frame id, query id, request, persistent], cancels as
// [frame id, query id], named after the page functions.
inline constexpr char kQueryFunction[] = "QCefQuery";
inline constexpr char kQueryCancelFunction[] = "QCefQueryCancel";

// Turns one page post (the JSON text the bridge sends) into a message of the
// main frame. False for anything malformed.
bool decodePagePost(const QString &json, int frameId, ProcessMessage *message);

// A script literal holding the text: double-quoted, with quotes, backslashes,
// control characters, line and paragraph separators and angle brackets
// escaped, so the text reaches the page unchanged whatever it contains.
QString scriptStringLiteral(const QString &text);
// "name(<literal>);" for a call of a page function with one text.
QString scriptCall(const QString &function, const QString &text);
// The script that sends JSON text to the page: recvLocalJson("...").
QString localJsonScript(const QString &json);

// The script of the separate world that forwards page posts to the endpoint.
QString isolatedWorldScript();

// The channel object of one browser; posts from its page come in here.
class BridgeEndpoint : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void post(const QString &json, const QString &pageUrl);

signals:
    void posted(const QString &json, const QString &pageUrl);
};

} // namespace zorv::platform::cef
