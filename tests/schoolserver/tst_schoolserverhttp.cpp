/*
 * Exercises an HTTP server that runs on its own thread and listens on a local port. It checks
 * route matching, timed failures, paced and cut bodies, request parsing, the request record,
 * static files with byte ranges, the control and page-queue endpoints, and loopback-only
 * listening. Most tests share `m_server`, which `initTestCase` starts once and `init` resets
 * before each run. The control and page tests start their own server so their state stays apart.
 * Requests go out through `RawClient`, which controls each written byte and parses replies by
 * hand, or through `QNetworkAccessManager`. Each test then compares the replies and the server's
 * record of what it received.
 */
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace kavolo::test;

namespace {

// One parsed answer: the status from the status line, the headers, and a body cut to the announced
// Content-Length. A default instance (status 0, no body) stands for "no answer" in `call`.
struct RawResponse
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// A bare HTTP client that controls exactly which bytes go out in which write. It blocks the
// test's thread while waiting, which the server must survive since it runs on its own thread.
class RawClient
{
public:
    // Waits up to 3 s for the connection but does not report failure itself; `isConnected` tells
    // whether it succeeded.
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(3000);
        // No Nagle: separate writes should reach the server as separate reads where possible.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Blocks up to 3 s until Qt hands the bytes to the system. Write errors are not checked, so a
    // failed send shows up only as a missing answer in `read`.
    void send(const QByteArray &data)
    {
        m_socket.write(data);
        m_socket.waitForBytesWritten(3000);
    }

    // `headOnly`: the answer to HEAD, whose Content-Length announces a body that is not sent.
    std::optional<RawResponse> read(int timeoutMs = 3000, bool headOnly = false)
    {
        // Loops over "take what is buffered, then wait for more" until one whole response is
        // parsed or the time runs out. Each wait gets only the time still left: with `timeoutMs`
        // 800 and 300 ms gone, it waits at most 500 ms more.
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Data may already sit in the socket's buffer (an event loop ran meanwhile), and
            // waitForReadyRead only reports data arriving after the call.
            m_buffer += m_socket.readAll();
            if (auto response = take(headOnly))
                return response;
            const qint64 left = timeoutMs - timer.elapsed();
            // On timeout or a closed socket, one last drain and parse runs. A response that
            // arrived just before the deadline is still returned, while a partial one yields
            // nullopt and its bytes stay in `m_buffer`.
            if (left <= 0 || !m_socket.waitForReadyRead(int(left))) {
                m_buffer += m_socket.readAll();
                return take(headOnly);
            }
        }
    }

    // One request with a body and its answer (an empty answer when none came).
    RawResponse call(const QByteArray &method, const QByteArray &target, const QByteArray &body = {})
    {
        // Always sends Content-Length, even 0, so the server never has to guess whether a body
        // follows. No Host header is sent.
        send(method + ' ' + target + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
             + body);
        // When nothing complete arrives, callers get status 0 and an empty body, which never
        // equals an expected status.
        return read().value_or(RawResponse());
    }

    // True when the server closed the connection within the time.
    bool waitClosed(int timeoutMs = 3000)
    {
        // Skips the wait when the socket is already down, then drains whatever arrived before the
        // close so that `unread` can show it.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(timeoutMs);
        m_buffer += m_socket.readAll();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

    // Holds the bytes received but not consumed by a parsed response. After complete exchanges
    // tests expect it to be empty. After a cut body it holds the raw head plus the partial body.
    QByteArray unread() const { return m_buffer; }

private:
    // Parses only when the blank line ending the head has arrived. Lines are split on '\n', so
    // each keeps a trailing '\r' that `trimmed()` removes. The status is the second
    // space-separated word of the first line, so "HTTP/1.1 404 Not Found" gives 404.
    std::optional<RawResponse> take(bool headOnly)
    {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        RawResponse response;
        response.status = lines.first().split(' ').value(1).toInt();
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            response.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A missing Content-Length gives an empty value and so length 0. For HEAD the announced
        // length is ignored, otherwise the parse would wait for bytes that never come.
        const int length = headOnly ? 0 : response.headers.value("content-length").toInt();
        // Waits for the whole body. With the blank line at offset 40 and length 12, the buffer
        // must hold at least 56 bytes.
        if (m_buffer.size() < end + 4 + length)
            return std::nullopt;
        response.body = m_buffer.mid(end + 4, length);
        // Drops exactly this response's bytes, so a pipelined next response stays buffered for the
        // following `read`.
        m_buffer.remove(0, end + 4 + length);
        return response;
    }

    QTcpSocket m_socket;
    // Accumulates across `read` calls, because one socket read may hold part of a response or
    // several of them.
    QByteArray m_buffer;
};

// Returns a modified copy, so route builders can be nested inline, as in
// `asPrefix(withMethod(...))`.
SchoolRoute withMethod(SchoolRoute route, const QByteArray &method)
{
    route.method = method;
    return route;
}

SchoolRoute asPrefix(SchoolRoute route)
{
    route.prefix = true;
    return route;
}

} // namespace

// `m_server` listens once for the whole run; `m_dir` is a temporary folder that `QTemporaryDir`
// removes on destruction by default. Tests that need an untouched server make a local
// `SchoolServer`.
class TestSchoolServerHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void routeTable_data();
    void routeTable();
    void routesChangeWhileRunning();
    void failures_data();
    void failures();
    void pipelinedRepliesKeepRequestOrder();
    void pacedAndCutBodies_data();
    void pacedAndCutBodies();
    void parsing_data();
    void parsing();
    void recordSeesWhatTheClientSent();
    void echoAnswersWhatItReceived();
    void staticFiles_data();
    void staticFiles();
    void staticByteRanges_data();
    void staticByteRanges();
    void controlOverHttp();
    void pageQueueOverHttp();
    void pageLoadsKeepUnsentTexts_data();
    void pageLoadsKeepUnsentTexts();
    void listensOnLoopbackOnly();

private:
    SchoolServer m_server;
    QTemporaryDir m_dir;
};

void TestSchoolServerHttp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The port is not given here; a positive `port()` afterwards shows the server picked one.
    QVERIFY(m_server.listen());
    QVERIFY(m_server.port() > 0);
}

// QtTest calls this before every test function and every data row, so each row starts with no
// routes, no recorded requests and no static folder.
void TestSchoolServerHttp::init()
{
    m_server.clearRoutes();
    m_server.clearRequests();
    m_server.setStaticDir({});
}

// Each row gives one request line and the status, body and Content-Type expected from the fixed
// table built in `routeTable`. The "over" rows show a rule: a route set with `setRouteOver`
// answers only when its handler returns a reply. When it returns nullopt, the request goes to
// whichever route answered before the over route was added.
void TestSchoolServerHttp::routeTable_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray jsonType = "application/json; charset=utf-8";
    QTest::newRow("exact, any method") << QByteArray("GET") << QByteArray("/api/a") << 200 << QByteArray(R"({"r":"a"})") << jsonType;
    // The POST-specific route wins for POST even though an any-method route for the same path
    // exists.
    QTest::newRow("later method-specific route") << QByteArray("POST") << QByteArray("/api/a") << 200 << QByteArray(R"({"r":"post"})") << jsonType;
    QTest::newRow("query ignored") << QByteArray("GET") << QByteArray("/api/a?x=1&y=%20") << 200 << QByteArray(R"({"r":"a"})") << jsonType;
    // "//api//a" reaches the same route as "/api/a".
    QTest::newRow("doubled slashes merged") << QByteArray("GET") << QByteArray("//api//a") << 200 << QByteArray(R"({"r":"a"})") << jsonType;
    // 404 answers are JSON naming the path. Row 204 shows that the query is left out of that path.
    QTest::newRow("exact needs the exact path") << QByteArray("GET") << QByteArray("/api/a/") << 404 << QByteArray(R"({"message":"not found","path":"/api/a/","status_code":404})") << jsonType;
    QTest::newRow("prefix itself") << QByteArray("GET") << QByteArray("/pages") << 200 << QByteArray("<p>pages</p>") << QByteArray("text/html");
    QTest::newRow("below a prefix") << QByteArray("GET") << QByteArray("/pages/x/y") << 200 << QByteArray("<p>pages</p>") << QByteArray("text/html");
    // "/pages/deep/z" matches both "/pages" and "/pages/deep/"; the longer prefix is taken, hence
    // status 201 from `json(..., 201)`.
    QTest::newRow("longest prefix wins") << QByteArray("DELETE") << QByteArray("/pages/deep/z") << 201 << QByteArray(R"({"r":"deep"})") << jsonType;
    // Prefix "/pages" matches "/pages" and "/pages/…" but not "/pagesx".
    QTest::newRow("prefix stops at a segment") << QByteArray("GET") << QByteArray("/pagesx") << 404 << QByteArray(R"({"message":"not found","path":"/pagesx","status_code":404})") << jsonType;
    QTest::newRow("text body, error status") << QByteArray("PUT") << QByteArray("/text") << 500 << QByteArray("plain") << QByteArray("text/plain");
    QTest::newRow("handler") << QByteArray("POST") << QByteArray("/calc?n=4") << 200 << QByteArray(R"({"double":8})") << jsonType;
    // A route over the earlier ones that takes lesson 7 only, leaving the
    // others to the route that answered them before it.
    QTest::newRow("over, taken") << QByteArray("GET") << QByteArray("/api/info?lesson=7") << 200 << QByteArray(R"({"from":"over"})") << jsonType;
    QTest::newRow("over, taken, any method") << QByteArray("PUT") << QByteArray("/api/info?lesson=7") << 200 << QByteArray(R"({"from":"over"})") << jsonType;
    // PUT with lesson 8: the over route declines and no GET route fits, so the any-method route
    // answers.
    QTest::newRow("over, left to the earlier route of every method") << QByteArray("PUT") << QByteArray("/api/info?lesson=8") << 200 << QByteArray(R"({"from":"any"})") << jsonType;
    // Of the two GET routes for "/api/info", the one set last ("get") answers, not "get early".
    QTest::newRow("over, left to the later earlier route of its method") << QByteArray("GET") << QByteArray("/api/info?lesson=8") << 200 << QByteArray(R"({"from":"get"})") << jsonType;
    QTest::newRow("over, taken below a prefix") << QByteArray("GET") << QByteArray("/page/deep/x?lesson=7") << 200 << QByteArray(R"({"from":"over"})") << jsonType;
    // The declined request falls to the shorter "/page/" prefix, which answers with status 201.
    QTest::newRow("over, left to an earlier shorter prefix") << QByteArray("GET") << QByteArray("/page/deep/x?lesson=8") << 201 << QByteArray(R"({"from":"pages"})") << jsonType;
    // The over route on "/page/deep/" was set for GET only, so POST bypasses it even with lesson
    // 7.
    QTest::newRow("over, a method it does not take") << QByteArray("POST") << QByteArray("/page/deep/x?lesson=7") << 201 << QByteArray(R"({"from":"pages"})") << jsonType;
    // When the over route declines and no earlier route matches, the plain 404 follows; the
    // "/api/new/" route set afterwards does not count.
    QTest::newRow("over, left with nothing before") << QByteArray("POST") << QByteArray("/api/new?lesson=8") << 404 << QByteArray(R"({"message":"not found","path":"/api/new","status_code":404})") << jsonType;
    QTest::newRow("over, taken with nothing before") << QByteArray("POST") << QByteArray("/api/new?lesson=7") << 200 << QByteArray(R"({"from":"over"})") << jsonType;
}

// The whole table is rebuilt for every row because `init` cleared it.
void TestSchoolServerHttp::routeTable()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    m_server.setRoute(SchoolRoute::json("/api/a", QJsonObject{{"r", "a"}}));
    m_server.setRoute(withMethod(SchoolRoute::json("/api/a", QJsonObject{{"r", "post"}}), "POST"));
    SchoolRoute pages;
    pages.path = "/pages";
    pages.prefix = true;
    pages.reply = SchoolReply::text("<p>pages</p>", "text/html");
    m_server.setRoute(pages);
    m_server.setRoute(asPrefix(SchoolRoute::json("/pages/deep/", QJsonObject{{"r", "deep"}}, 201)));
    SchoolRoute text;
    text.path = "/text";
    text.reply = SchoolReply::text("plain", "text/plain", 500);
    m_server.setRoute(text);
    // Doubles the query's `n`: "/calc?n=4" gives {"double":8}.
    m_server.setRoute(SchoolRoute::custom("/calc", [](const SchoolRequest &request) {
        return SchoolReply::json(QJsonObject{{"double", request.urlQuery().queryItemValue("n").toInt() * 2}});
    }));
    m_server.setRoute(SchoolRoute::json("/api/info", QJsonObject{{"from", "any"}}));
    m_server.setRoute(withMethod(SchoolRoute::json("/api/info", QJsonObject{{"from", "get early"}}), "GET"));
    m_server.setRoute(withMethod(SchoolRoute::json("/api/info", QJsonObject{{"from", "get"}}), "GET"));
    m_server.setRoute(asPrefix(SchoolRoute::json("/page/", QJsonObject{{"from", "pages"}}, 201)));
    const auto over = [](const SchoolRequest &request) -> std::optional<SchoolReply> {
        if (request.urlQuery().queryItemValue("lesson") != QLatin1String("7"))
            return std::nullopt;
        return SchoolReply::json(QJsonObject{{"from", "over"}});
    };
    // An empty method makes the over route apply to every method (row "over, taken, any method").
    m_server.setRouteOver({}, "/api/info", false, over);
    m_server.setRouteOver("GET", "/page/deep/", true, over);
    m_server.setRouteOver("POST", "/api/new", false, over);
    // Only the routes before it count: this one, set later, is not asked.
    m_server.setRoute(asPrefix(withMethod(SchoolRoute::json("/api/new/", QJsonObject{{"from", "later"}}, 203), "POST")));
    // `routeFor` reports a route with a handler for PUT "/api/info", so the over route itself is
    // installed in the table rather than kept apart from it.
    QVERIFY(m_server.routeFor("PUT", "/api/info") && m_server.routeFor("PUT", "/api/info")->handler);

    // A fresh connection per row. The Host header here is optional; other tests omit it and still
    // get answers.
    RawClient client(m_server.port());
    client.send(method + ' ' + target + " HTTP/1.1\r\nHost: t\r\n\r\n");
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, status);
    QCOMPARE(response->body, body);
    QCOMPARE(response->headers.value("content-type"), contentType);
}

// Uses one connection throughout, showing that the route table is consulted per request, not fixed
// when a connection opens.
void TestSchoolServerHttp::routesChangeWhileRunning()
{
    RawClient client(m_server.port());
    auto get = [&client] {
        client.send("GET /x HTTP/1.1\r\n\r\n");
        const auto response = client.read();
        return response ? response->body : QByteArray("no response");
    };
    m_server.setRoute(SchoolRoute::json("/x", QJsonObject{{"v", 1}}));
    QCOMPARE(get(), QByteArray(R"({"v":1})"));
    m_server.setRoute(SchoolRoute::json("/x", QJsonObject{{"v", 2}}));
    QCOMPARE(get(), QByteArray(R"({"v":2})"));
    // `removeRoute` with method "*" returns true when a route went away; the next request falls
    // through to 404.
    QVERIFY(m_server.removeRoute("*", "/x"));
    QVERIFY(get().contains("not found"));
    QString error;
    // `addRoutes` takes the same JSON route form as the control endpoint and reports parse
    // problems through `error`.
    QVERIFY2(m_server.addRoutes(QJsonDocument::fromJson(R"([{"path": "/x", "status": 202, "body": "done"}])").array(), &error),
             qPrintable(error));
    QCOMPARE(get(), QByteArray("done"));
    // Removal followed by one addition leaves exactly one route.
    QCOMPARE(m_server.routes().size(), 1);
}

// Columns: delay before the reply, the failure mode, whether a reply arrives, and whether the
// server closes the connection.
void TestSchoolServerHttp::failures_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("closed");

    QTest::newRow("delay") << 300 << int(SchoolReply::Failure::None) << true << false;
    // Hang: no reply and the connection stays open, unlike Close.
    QTest::newRow("hang") << 0 << int(SchoolReply::Failure::Hang) << false << false;
    QTest::newRow("close") << 0 << int(SchoolReply::Failure::Close) << false << true;
    QTest::newRow("close after a delay") << 300 << int(SchoolReply::Failure::Close) << false << true;
}

// For unanswered rows the read gives up after the delay plus 500 ms. "close after a delay"
// therefore waits at most 800 ms, and the close must still be seen.
void TestSchoolServerHttp::failures()
{
    QFETCH(int, delayMs);
    QFETCH(int, failure);
    QFETCH(bool, answered);
    QFETCH(bool, closed);

    SchoolRoute route = SchoolRoute::json("/f", QJsonObject{{"ok", true}});
    route.reply.delayMs = delayMs;
    route.reply.failure = SchoolReply::Failure(failure);
    m_server.setRoute(route);

    RawClient client(m_server.port());
    QElapsedTimer timer;
    timer.start();
    client.send("GET /f HTTP/1.1\r\n\r\n");
    const auto response = client.read(answered ? 3000 : delayMs + 500);
    QCOMPARE(bool(response), answered);
    if (answered)
        QCOMPARE(response->body, QByteArray(R"({"ok":true})"));
    // Rows that expect an open connection allow only 200 ms for a close that must not come.
    QCOMPARE(client.waitClosed(closed ? 3000 : 200), closed);
    // Timers may fire a little early by the clock of another thread; allow a small margin.
    QVERIFY2(timer.elapsed() >= delayMs - 20, qPrintable(QString::number(timer.elapsed())));
    // No stray bytes may arrive, not even a partial head before a hang or close.
    QVERIFY(client.unread().isEmpty());
    // The request is recorded once, whether it was answered, hung or cut.
    QCOMPARE(m_server.requests("/f").size(), 1);
}

// A slow reply (300 ms) and a fast one are pipelined in one write. The fast answer must not
// overtake the slow one, so replies keep request order on a connection.
void TestSchoolServerHttp::pipelinedRepliesKeepRequestOrder()
{
    SchoolRoute slow = SchoolRoute::json("/slow", QJsonObject{{"n", 1}});
    slow.reply.delayMs = 300;
    m_server.setRoute(slow);
    m_server.setRoute(SchoolRoute::json("/fast", QJsonObject{{"n", 2}}));

    RawClient client(m_server.port());
    client.send("GET /slow HTTP/1.1\r\n\r\nGET /fast HTTP/1.1\r\n\r\n");
    const auto first = client.read();
    const auto second = client.read();
    QVERIFY(first && second);
    QCOMPARE(first->body, QByteArray(R"({"n":1})"));
    QCOMPARE(second->body, QByteArray(R"({"n":2})"));
    const QVector<SchoolRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    // Equal connection ids show that both requests came over the same connection.
    QCOMPARE(requests.at(0).connectionId, requests.at(1).connectionId);
}

// Routes are given as JSON so that `fromJson` parses the pacing keys. "slices": 12 bytes in 4-byte
// slices are three writes with two 150 ms gaps, so at least 300 ms.
void TestSchoolServerHttp::pacedAndCutBodies_data()
{
    QTest::addColumn<QJsonObject>("route");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("minElapsedMs");

    const QJsonObject base{{"path", "/p"}, {"body", "abcdefghijkl"}};
    auto with = [base](const QJsonObject &extra) {
        QJsonObject route = base;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            route.insert(it.key(), it.value());
        return route;
    };
    QTest::newRow("slices") << with({{"sliceBytes", 4}, {"sliceIntervalMs", 150}})
                            << QByteArray("abcdefghijkl") << false << 300;
    QTest::newRow("cut") << with({{"dropAfterBytes", 5}}) << QByteArray("abcde") << true << 0;
    // Slices of 3 cut after 7 bytes: "abc", "def", "g" are three writes with two 100 ms gaps, so
    // at least 200 ms, then the close.
    QTest::newRow("slices cut") << with({{"sliceBytes", 3}, {"sliceIntervalMs", 100}, {"dropAfterBytes", 7}})
                                << QByteArray("abcdefg") << true << 200;
    QTest::newRow("cut at nothing") << with({{"dropAfterBytes", 0}}) << QByteArray() << true << 0;
    // A cut point past the end still closes the connection after the full 12 bytes.
    QTest::newRow("cut past the end") << with({{"dropAfterBytes", 100}}) << QByteArray("abcdefghijkl") << true << 0;
}

// The pipelined "/after" has no route, so in open rows it must come back as 404 after the paced
// body.
void TestSchoolServerHttp::pacedAndCutBodies()
{
    QFETCH(QJsonObject, route);
    QFETCH(QByteArray, received);
    QFETCH(bool, closed);
    QFETCH(int, minElapsedMs);

    SchoolRoute parsed;
    QString error;
    QVERIFY2(SchoolRoute::fromJson(route, &parsed, &error), qPrintable(error));
    m_server.setRoute(parsed);

    RawClient client(m_server.port());
    QElapsedTimer timer;
    timer.start();
    // A pipelined second request: it is answered only after the paced body, or never when cut.
    client.send("GET /p HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    if (closed) {
        // A cut body never completes, so `take` cannot parse it; the test waits for the close and
        // reads the raw bytes instead.
        QVERIFY(client.waitClosed(3000));
        const QByteArray raw = client.unread();
        const int end = raw.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        // The head still announces the whole body.
        QVERIFY(raw.left(end).contains("Content-Length: 12"));
        QCOMPARE(raw.mid(end + 4), received);
    } else {
        const auto first = client.read(3000);
        QVERIFY(first);
        QCOMPARE(first->body, received);
        const auto second = client.read(3000);
        QVERIFY(second);
        QCOMPARE(second->status, 404);
    }
    QVERIFY2(timer.elapsed() >= minElapsedMs - 20, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_server.requests("/p").size(), 1);
}

// Each row gives the bytes to send per write, the statuses expected in order, and the bodies of
// the requests the server recorded.
void TestSchoolServerHttp::parsing_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<int>("splitEvery");  // > 0: re-split the bytes into writes of this size
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QList<QByteArray>>("bodies");  // bodies of the recorded requests
    QTest::addColumn<bool>("closed");

    // Chunks of 5 and 6 bytes make "hello world". The chunk extension ";name=v" and the trailer
    // after the final "0" chunk must not enter the body.
    const QByteArray chunked = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "5\r\nhello\r\n6;name=v\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n";
    const QByteArray withLength = "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";

    // The split falls inside a header name and inside the body, so both head and body parsing must
    // resume across reads.
    QTest::newRow("body split across reads")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nHost: t\r\nContent-Le", "ngth: 11\r\n\r\nhel", "lo world"} << 0
        << QList<int>{200} << QList<QByteArray>{"hello world"} << false;
    // Three requests in one write yield three recorded bodies: empty, "abc", empty.
    QTest::newRow("three pipelined requests in one write")
        << QList<QByteArray>{"GET /a HTTP/1.1\r\n\r\n" + withLength + "GET /c HTTP/1.1\r\n\r\n"} << 0
        << QList<int>{200, 200, 200} << QList<QByteArray>{"", "abc", ""} << false;
    QTest::newRow("chunked body with extension and trailer, then pipelined")
        << QList<QByteArray>{chunked + withLength} << 0
        << QList<int>{200, 200} << QList<QByteArray>{"hello world", "abc"} << false;
    QTest::newRow("chunked and pipelined, three bytes per write")
        << QList<QByteArray>{chunked + withLength} << 3
        << QList<int>{200, 200} << QList<QByteArray>{"hello world", "abc"} << false;
    QTest::newRow("expect 100-continue")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n", "ok"} << 0
        << QList<int>{100, 200} << QList<QByteArray>{"ok"} << false;
    // The request after `Connection: close` is neither answered nor recorded.
    QTest::newRow("Connection: close ends the connection")
        << QList<QByteArray>{"GET /a HTTP/1.1\r\nConnection: close\r\n\r\nGET /b HTTP/1.1\r\n\r\n"} << 0
        << QList<int>{200} << QList<QByteArray>{""} << true;
    QTest::newRow("HTTP/1.0 closes by default")
        << QList<QByteArray>{"GET /a HTTP/1.0\r\n\r\n"} << 0 << QList<int>{200} << QList<QByteArray>{""} << true;
    // A bad request line gets 400 and a close; the valid request after it is dropped and nothing
    // is recorded.
    QTest::newRow("malformed request line")
        << QList<QByteArray>{"BROKEN\r\n\r\nGET /a HTTP/1.1\r\n\r\n"} << 0 << QList<int>{400} << QList<QByteArray>{} << true;
    QTest::newRow("bad chunk size")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"} << 0
        << QList<int>{400} << QList<QByteArray>{} << true;
    // Two different Content-Length values are rejected with 400 rather than one being chosen.
    QTest::newRow("conflicting lengths")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"} << 0
        << QList<int>{400} << QList<QByteArray>{} << true;
    // Refused with 413 from the head alone; no body bytes are sent.
    QTest::newRow("body over the limit")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n"} << 0
        << QList<int>{413} << QList<QByteArray>{} << true;
    QTest::newRow("chunk over the limit")
        << QList<QByteArray>{"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8000000\r\n"} << 0
        << QList<int>{413} << QList<QByteArray>{} << true;
    // A 64 KiB header with no terminating blank line is refused with 431.
    QTest::newRow("head over the limit")
        << QList<QByteArray>{"GET /a HTTP/1.1\r\nX-Big: " + QByteArray(64 * 1024, 'a')} << 0
        << QList<int>{431} << QList<QByteArray>{} << true;
}

void TestSchoolServerHttp::parsing()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(int, splitEvery);
    QFETCH(QList<int>, statuses);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(bool, closed);

    // A prefix route on "/" answers every path, so every well-formed request gets 200.
    m_server.setRoute(asPrefix(SchoolRoute::json("/", QJsonObject{{"ok", true}})));
    if (splitEvery > 0) {
        // Rejoins all writes and re-slices them into fixed-size pieces. With size 3 every head,
        // chunk line and body is torn across reads.
        const QByteArray all = writes.join();
        writes.clear();
        for (int i = 0; i < all.size(); i += splitEvery)
            writes.append(all.mid(i, splitEvery));
    }

    RawClient client(m_server.port());
    QList<int> received;
    for (int i = 0; i < writes.size(); ++i) {
        client.send(writes.at(i));
        // As a client does, a body announced with "Expect" waits for the interim
        // answer: sent at once, it may arrive with the head, and then none is due.
        if (writes.at(i).contains("Expect: 100-continue") && i + 1 < writes.size()) {
            if (const auto interim = client.read())
                received.append(interim->status);
            continue;
        }
        QTest::qWait(5);  // lets the server read each write on its own
    }
    // Collects the remaining answers until the expected count is reached or a read times out.
    // Missing answers then show up in the comparison.
    while (received.size() < statuses.size()) {
        const auto response = client.read();
        if (!response)
            break;
        received.append(response->status);
    }
    QCOMPARE(received, statuses);
    QCOMPARE(client.waitClosed(closed ? 3000 : 100), closed);
    QVERIFY(client.unread().isEmpty());

    // Bodies in record order, so the comparison also checks which requests were recorded and in
    // what order.
    QList<QByteArray> recorded;
    for (const SchoolRequest &request : m_server.requests())
        recorded.append(request.body);
    QCOMPARE(recorded, bodies);
}

// Sends through Qt's network stack rather than raw bytes, to check what the record captures from
// an ordinary client.
void TestSchoolServerHttp::recordSeesWhatTheClientSent()
{
    m_server.setRoute(SchoolRoute::json("/api/x", QJsonObject{{"status_code", 200}}));
    // The client lives on this thread's event loop, so waiting must keep that loop running.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_server.url("/api/x?index=7&name=%E4%BD%A0")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "token-1");
    QNetworkReply *post = manager.post(request, R"({"lesson_id":5})");
    // `waitForRequest` returns an empty result when no matching request arrives in time (see the
    // 50 ms call at the end).
    const auto recorded = m_server.waitForRequest("/api/x");
    QVERIFY(recorded);
    QCOMPARE(recorded->method, QByteArray("POST"));
    // The percent-encoded UTF-8 in the query comes back as the decoded character with
    // `QUrl::FullyDecoded`.
    QCOMPARE(recorded->urlQuery().queryItemValue("name", QUrl::FullyDecoded), QString::fromUtf8("你"));
    QCOMPARE(recorded->urlQuery().queryItemValue("index"), QString("7"));
    // The header was sent as "Authorization" and is looked up as "authorization", so header lookup
    // ignores case.
    QCOMPARE(recorded->header("authorization"), QByteArray("token-1"));
    QCOMPARE(recorded->bodyJson().value("lesson_id").toInt(), 5);
    QVERIFY(recorded->time.isValid());
    QVERIFY(m_server.waitFor([post] { return post->isFinished(); }));
    QCOMPARE(post->readAll(), QByteArray(R"({"status_code":200})"));

    // The manager keeps the connection open, and the record shows the reuse.
    QNetworkReply *get = manager.get(QNetworkRequest(QUrl(m_server.url("/api/x"))));
    QVERIFY(m_server.waitFor([get] { return get->isFinished(); }));
    const QVector<SchoolRequest> both = m_server.requests("/api/x");
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(1).method, QByteArray("GET"));
    QCOMPARE(both.at(1).connectionId, both.at(0).connectionId);
    // The replies are deleted only after both requests are checked, so neither object is freed
    // while it is still being waited on.
    delete post;
    delete get;

    m_server.clearRequests();
    QVERIFY(m_server.requests().isEmpty());
    // After clearing, nothing old matches, and the wait ends empty after 50 ms.
    QVERIFY(!m_server.waitForRequest("/api/x", 50));
}

// `init` left no routes, yet "/echo/…" answers, so echoing is built into the server.
// Content-Length 6 is the three UTF-8 bytes of "你" plus "abc".
void TestSchoolServerHttp::echoAnswersWhatItReceived()
{
    RawClient client(m_server.port());
    client.send("PUT /echo/sub?q=1 HTTP/1.1\r\nX-Test: a\r\nX-Test: b\r\nContent-Length: 6\r\n\r\n"
                + QString::fromUtf8("你abc").toUtf8());
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
    const QJsonObject echo = QJsonDocument::fromJson(response->body).object();
    QCOMPARE(echo.value("method").toString(), QString("PUT"));
    QCOMPARE(echo.value("path").toString(), QString("/echo/sub"));
    QCOMPARE(echo.value("query").toString(), QString("q=1"));
    // The two X-Test lines come back as one value joined with ", ".
    QCOMPARE(echo.value("headers").toObject().value("X-Test").toString(), QString("a, b"));
    QCOMPARE(echo.value("body").toString(), QString::fromUtf8("你abc"));
    QCOMPARE(m_server.requests("/echo/sub").size(), 1);
}

// Each row gives a request line and the expected status, body and Content-Type. Bodies are
// compared only for 200 answers.
void TestSchoolServerHttp::staticFiles_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray page = QString::fromUtf8("<p>你好</p>").toUtf8();
    // Built with an explicit size so that the leading NUL is kept.
    const QByteArray binary("\x00\x01\xff", 3);
    QTest::newRow("page") << QByteArray("GET /index.html") << 200 << page << QByteArray("text/html; charset=utf-8");
    QTest::newRow("folder gives its index") << QByteArray("GET /") << 200 << page << QByteArray("text/html; charset=utf-8");
    QTest::newRow("binary below a folder") << QByteArray("GET /sub/data.bin") << 200 << binary << QByteArray("application/octet-stream");
    QTest::newRow("head has no body") << QByteArray("HEAD /sub/data.bin") << 200 << QByteArray() << QByteArray("application/octet-stream");
    QTest::newRow("route wins over file") << QByteArray("GET /routed.html") << 200 << QByteArray(R"({"routed":true})") << QByteArray("application/json; charset=utf-8");
    QTest::newRow("missing") << QByteArray("GET /missing.txt") << 404 << QByteArray() << QByteArray("application/json; charset=utf-8");
    QTest::newRow("dot-dot") << QByteArray("GET /sub/../../secret.txt") << 404 << QByteArray() << QByteArray("application/json; charset=utf-8");
    QTest::newRow("encoded dot-dot") << QByteArray("GET /%2e%2e/secret.txt") << 404 << QByteArray() << QByteArray("application/json; charset=utf-8");
    QTest::newRow("encoded slash") << QByteArray("GET /..%2fsecret.txt") << 404 << QByteArray() << QByteArray("application/json; charset=utf-8");
    // Static files answer reads only; POST to an existing file is a 404.
    QTest::newRow("post is not a file read") << QByteArray("POST /index.html") << 404 << QByteArray() << QByteArray("application/json; charset=utf-8");
}

// `m_dir` lives for the whole run, so the folder and files are rewritten for every row; the route
// on "/routed.html" is set after the static folder and is expected to win over the file.
void TestSchoolServerHttp::staticFiles()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    const QString root = m_dir.filePath("www");
    QVERIFY(QDir().mkpath(root + "/sub"));
    auto write = [](const QString &path, const QByteArray &data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    QVERIFY(write(root + "/index.html", QString::fromUtf8("<p>你好</p>").toUtf8()));
    QVERIFY(write(root + "/routed.html", "file"));
    QVERIFY(write(root + "/sub/data.bin", QByteArray("\x00\x01\xff", 3)));
    QVERIFY(write(m_dir.filePath("secret.txt"), "outside-the-folder"));
    m_server.setStaticDir(root);
    m_server.setRoute(SchoolRoute::json("/routed.html", QJsonObject{{"routed", true}}));

    RawClient client(m_server.port());
    client.send(request + " HTTP/1.1\r\n\r\n");
    // HEAD answers announce a body that is never sent, so the parser must not wait for it.
    const auto response = client.read(3000, request.startsWith("HEAD"));
    QVERIFY(response);
    QCOMPARE(response->status, status);
    QCOMPARE(response->headers.value("content-type"), contentType);
    if (status == 200) {
        QCOMPARE(response->body, body);
        if (request.startsWith("HEAD"))
            QCOMPARE(response->headers.value("content-length"), QByteArray("3"));
    }
    QVERIFY(!response->body.contains("outside-the-folder"));
}

// The file holds the 10 bytes "0123456789". "bytes=2-5" gives 4 bytes with Content-Range "bytes
// 2-5/10". "-3" means the last 3 bytes, 7 to 9. An end past the file is clamped to 9.
void TestSchoolServerHttp::staticByteRanges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::newRow("no range") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
    QTest::newRow("closed") << QByteArray("bytes=2-5") << 206 << QByteArray("2345") << QByteArray("bytes 2-5/10");
    QTest::newRow("open end") << QByteArray("bytes=7-") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
    QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
    QTest::newRow("end past the file") << QByteArray("bytes=4-100") << 206 << QByteArray("456789") << QByteArray("bytes 4-9/10");
    QTest::newRow("start past the file") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
    // A list of ranges is not split into parts; the whole file comes back as a plain 200.
    QTest::newRow("several ranges give the whole") << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
}

void TestSchoolServerHttp::staticByteRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);

    const QString root = m_dir.filePath("ranges");
    QVERIFY(QDir().mkpath(root));
    QFile file(root + "/digits.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    m_server.setStaticDir(root);

    RawClient client(m_server.port());
    QByteArray request = "GET /digits.txt HTTP/1.1\r\n";
    if (!range.isEmpty())
        request += "Range: " + range + "\r\n";
    client.send(request + "\r\n");
    const auto response = client.read();
    QVERIFY(response);
    QCOMPARE(response->status, status);
    QCOMPARE(response->body, body);
    // A missing header reads as empty, which matches the empty expectation of rows without a
    // range.
    QCOMPARE(response->headers.value("content-range"), contentRange);
    // Accept-Ranges must appear on both 200 and 206 answers.
    if (status != 416)
        QCOMPARE(response->headers.value("accept-ranges"), QByteArray("bytes"));
}

// Runs on its own server so that `/__reset` cannot disturb `m_server`. "/base" is set in code
// before listening and must survive the reset.
void TestSchoolServerHttp::controlOverHttp()
{
    SchoolServer server;
    server.setRoute(SchoolRoute::json("/base", QJsonObject{{"base", true}}));
    QVERIFY(server.listen());

    RawClient client(server.port());

    QCOMPARE(client.call("POST", "/__routes", R"({"routes": [{"method": "GET", "path": "/added", "body": {"v": 1}}]})").status, 200);
    QCOMPARE(client.call("GET", "/added").body, QByteArray(R"({"v":1})"));
    // An unknown key ("bodyy") rejects the route with 400 instead of ignoring it.
    QCOMPARE(client.call("POST", "/__routes", R"({"path": "/bad", "bodyy": 1})").status, 400);
    QCOMPARE(client.call("POST", "/__routes", "not json").status, 400);
    // `/__reset` accepts only POST; GET gets 405.
    QCOMPARE(client.call("GET", "/__reset").status, 405);

    // The `path` query filters the recorded requests and lists them as a JSON array.
    const QJsonArray listed = QJsonDocument::fromJson(client.call("GET", "/__requests?path=/added").body).array();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0).toObject().value("method").toString(), QString("GET"));
    // Control requests stay out of the record, so process tests see only the client's traffic.
    QCOMPARE(server.requests().size(), 1);

    // The reset clears the record and the route added over HTTP, as the 404 below shows, while the
    // route set in code still answers.
    QCOMPARE(client.call("POST", "/__reset").status, 200);
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(client.call("GET", "/added").status, 404);
    QCOMPARE(client.call("GET", "/base").body, QByteArray(R"({"base":true})"));
}

// Texts are queued per page over HTTP or with `queuePageMessages`, and `/__page/next` hands them
// out. The `next` helper returns the "messages" array as a list.
void TestSchoolServerHttp::pageQueueOverHttp()
{
    SchoolServer server;
    QVERIFY(server.listen());
    RawClient client(server.port());
    const auto next = [&client](const QByteArray &page) {
        return QJsonDocument::fromJson(client.call("GET", "/__page/next?page=" + page).body)
            .object().value("messages").toArray().toVariantList();
    };

    // Texts and objects queue per page in order; a page takes its own once.
    const QJsonObject commands{{"page", "a"},
                               {"messages", QJsonArray{R"({"oper":"close"})", QJsonObject{{"oper", "tologin"}}}}};
    QCOMPARE(client.call("POST", "/__page/commands", QJsonDocument(commands).toJson()).status, 200);
    server.queuePageMessages("b", {"张三"});
    // A commands request without "messages" is rejected with 400.
    QCOMPARE(client.call("POST", "/__page/commands", R"({"page":"a"})").status, 400);
    // An acknowledgement names its load and handout, and comes as a POST (a page's beacon).
    QCOMPARE(client.call("GET", "/__page/ack?page=a&load=x&handout=1").status, 400);
    QCOMPARE(client.call("POST", "/__page/ack?page=a&handout=1").status, 400);
    QCOMPARE(client.call("POST", "/__page/ack?page=a&load=x&handout=first").status, 400);
    // The object message comes back as compact JSON text, in queue order after the text message.
    QCOMPARE(next("a"), (QVariantList{R"({"oper":"close"})", R"({"oper":"tologin"})"}));
    // A poll without a load id takes the texts for good, so a second poll for "a" is empty.
    QVERIFY(next("a").isEmpty());
    QCOMPARE(next("b"), QVariantList{QString("张三")});

    // What a page received is recorded by page; the queue stays out of the record.
    QCOMPARE(client.call("POST", "/page-bridge/received?page=a", "{\"x\":\"'\\n\"}").status, 200);
    QCOMPARE(kavolo::test::SchoolPageBridge::received(server, "a"), QStringList{"{\"x\":\"'\\n\"}"});
    QVERIFY(kavolo::test::SchoolPageBridge::received(server, "b").isEmpty());
    // Only the `/page-bridge/received` POST is recorded; the control and queue calls before it are
    // not.
    QCOMPARE(server.requests().size(), 1);
    // Texts a page sent together (a batch) come back in their place and order.
    QCOMPARE(client.call("POST", "/page-bridge/received?page=a&batch=1", R"(["二","{\"y\":3}"])").status, 200);
    QCOMPARE(client.call("POST", "/page-bridge/received?page=a", "四").status, 200);
    QCOMPARE(kavolo::test::SchoolPageBridge::received(server, "a"),
             (QStringList{"{\"x\":\"'\\n\"}", "二", "{\"y\":3}", "四"}));
    server.clearRequests();

    // The pages and the web channel's page script are served.
    QVERIFY(client.call("GET", "/pages/school.html?page=a").body.contains("/pages/school.js"));
    QVERIFY(client.call("GET", "/pages/school.js").body.contains("recvLocalJson"));
    QVERIFY(client.call("GET", "/pages/qwebchannel.js").body.contains("QWebChannel"));

    // A route over them that answers nothing leaves them to the server: the same page comes back.
    const QByteArray page = client.call("GET", "/pages/school.html?page=a").body;
    server.setRouteOver("GET", "/pages/", true, [](const SchoolRequest &) { return std::optional<SchoolReply>(); });
    const RawResponse passed = client.call("GET", "/pages/school.html?page=a");
    QCOMPARE(passed.status, 200);
    QCOMPARE(passed.body, page);
}

void TestSchoolServerHttp::pageLoadsKeepUnsentTexts_data()
{
    // Steps on the page "p", in order:
    //   "queue t u"  queues texts t and u (POST /__page/commands);
    //   "A: t u"     load A polls and must be handed exactly t and u ("A:" alone: nothing);
    //   "-: t"       a poll without a load id;
    //   "ack A"      A acknowledges the last handout it got, "ack A first" its first one.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("acknowledged texts are not handed to a later load")
        << QStringList{"queue 一 two", "A: 一 two", "ack A", "B:", "A:"};
    QTest::newRow("a load that never acknowledged: the next load gets its texts first, then newer ones")
        << QStringList{"queue one two", "A: one two", "queue three", "B: one two three", "ack B", "C:"};
    QTest::newRow("a late acknowledgement from a replaced load keeps what the next load was handed")
        << QStringList{"queue one two", "A: one two", "B: one two", "ack A", "C: one two", "ack C", "D:"};
    QTest::newRow("polling again acknowledges the load's earlier texts")
        << QStringList{"queue one two", "A: one two", "A:", "B:"};
    // A's second poll acknowledges "one". The late beacon for A's first handout then drops nothing
    // more, so B still gets "two".
    QTest::newRow("a poll acknowledges only handouts before it, a late beacon none after it")
        << QStringList{"queue one", "A: one", "queue two", "A: two", "ack A first", "B: two", "ack B", "C:"};
    QTest::newRow("a load never gets a text twice, even after another load took it")
        << QStringList{"queue one", "A: one", "B: one", "A:", "queue two", "A: two", "C: one two"};
    // "ack B" before B was handed anything is sent with handout id 0 and must be accepted without
    // dropping "one".
    QTest::newRow("an acknowledgement from a load that got nothing drops nothing")
        << QStringList{"queue one", "A: one", "ack B", "B: one", "ack B", "A:", "C:"};
    QTest::newRow("a poll without a load id takes the texts for good")
        << QStringList{"queue one", "A: one", "queue two", "-: one two", "B:"};
}

// Replays the steps against a fresh server. `handouts` keeps each load's handout ids in order so
// that an "ack" step can name the first or the last one.
void TestSchoolServerHttp::pageLoadsKeepUnsentTexts()
{
    QFETCH(QStringList, steps);
    SchoolServer server;
    QVERIFY(server.listen());
    RawClient client(server.port());

    QHash<QString, QList<qint64>> handouts;  // by load, in the order they were handed
    for (const QString &step : qAsConst(steps)) {
        QStringList words = step.split(' ', Qt::SkipEmptyParts);
        const QString verb = words.takeFirst();
        if (verb == QLatin1String("queue")) {
            const QJsonObject commands{{"page", "p"}, {"messages", QJsonArray::fromStringList(words)}};
            QCOMPARE(client.call("POST", "/__page/commands", QJsonDocument(commands).toJson()).status, 200);
        } else if (verb == QLatin1String("ack")) {
            // A load that was never handed anything defaults to the single id 0, so its
            // acknowledgement still sends a number.
            const QList<qint64> got = handouts.value(words.at(0), QList<qint64>{0});
            const qint64 id = words.value(1) == QLatin1String("first") ? got.first() : got.last();
            const RawResponse acked = client.call("POST", "/__page/ack?page=p&load=" + words.at(0).toUtf8() + "&handout="
                                                       + QByteArray::number(id));
            QVERIFY2(acked.status == 200, qPrintable(step));
        } else {
            QVERIFY2(verb.endsWith(':'), qPrintable(step));
            const QString load = verb.chopped(1);
            // "-" omits the `load` parameter entirely instead of sending an empty one.
            const QByteArray loadQuery = load == QLatin1String("-") ? QByteArray() : "&load=" + load.toUtf8();
            const RawResponse polled = client.call("GET", "/__page/next?page=p" + loadQuery);
            QCOMPARE(polled.status, 200);
            const QJsonObject reply = QJsonDocument::fromJson(polled.body).object();
            QStringList got;
            for (const QJsonValue &text : reply.value("messages").toArray())
                got.append(text.toString());
            QVERIFY2(got == words, qPrintable(step + " got: " + got.join(' ')));
            // Only a named load has something to acknowledge.
            const qint64 handout = qint64(reply.value("handout").toDouble());
            // A positive handout id must appear exactly when a named load received texts; an empty
            // poll or an anonymous poll gets none.
            QVERIFY2((handout > 0) == (!got.isEmpty() && load != QLatin1String("-")), qPrintable(step));
            if (handout > 0)
                handouts[load].append(handout);
        }
    }
}

// The connection to loopback must succeed, while the first non-loopback IPv4 address of this
// machine must refuse or time out within 2 s.
void TestSchoolServerHttp::listensOnLoopbackOnly()
{
    RawClient local(m_server.port());
    QVERIFY(local.isConnected());

    QHostAddress outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        QSKIP("this machine has no address besides loopback");
    QTcpSocket socket;
    socket.connectToHost(outside, m_server.port());
    QVERIFY(!socket.waitForConnected(2000));
}

// Provides `main` with a `QCoreApplication` and no GUI. The `.moc` include is needed because the
// `Q_OBJECT` class is declared in this `.cpp`.
QTEST_GUILESS_MAIN(TestSchoolServerHttp)
#include "tst_schoolserverhttp.moc"
