#pragma once

// Local school server for tests and ./run.sh: HTTP/1.1 and websockets on 127.0.0.1 only,
// on its own thread, so code under test may block the test's thread and still get answers.
//
//   SchoolServer server;                               // namespace kavolo::test
//   QVERIFY(server.listen());                          // free port; listen(8080) for a given one
//   server.setRoute(SchoolRoute::json("/api/video/lessonInfo", QJsonObject{...}));
//   server.writeConf();                                // conf.json in the program folder
//   ... run the code under test ...
//   auto request = server.waitForRequest("/api/video/lessonInfo");
//   QCOMPARE(request->header("Authorization"), token);
//
// Listening:   listen(port = 0, &error), close(), port(), baseUrl() "http://127.0.0.1:<port>", url(path),
//              webSocketUrl(path = "/ws").
// Routes:      setRoute(SchoolRoute) (same method+path+prefix replaces), setRouteOver(method, path,
//              prefix, handler) (a route that leaves what it does not answer to the routes before it),
//              routeFor(method, path), removeRoute(method, path),
//              clearRoutes(), routes(), addRoutes(json) / loadScenario(file) (format: SchoolRoute::fromJson),
//              setStaticDir(dir) for GET/HEAD of files below it, reset() (routes as at listen(),
//              records cleared). Exact paths beat prefixes, longer prefixes beat shorter, later beats
//              earlier. SchoolReply: status, headers, body, delayMs, failure Hang / Close, body pacing
//              (sliceBytes every sliceIntervalMs) and dropAfterBodyBytes (connection cut mid-body).
//              SchoolRoute::custom(path, handler) builds replies in C++ (handler runs on the server thread).
//              Built in: any path "/echo..." answers the request as JSON; GET /pages/<file> serves the
//              compiled-in test pages of schoolserver/pages (basic.html with img.png and s.js, bridge.html
//              driven by its URL fragment, popup.html opening p2.html by script (#open) and p3.html by
//              a new-window link (#blank), links.html with mailto: and foo:// links, zh.html in
//              Chinese, school.html?page=<name> with school.js: the stand-in school pages of
//              SchoolPageBridge); unknown paths give 404 JSON.
// Record:      requests(path = all), waitForRequest(path, timeoutMs) (the first recorded request to
//              path, waiting for one; clearRequests() between steps), waitFor(condition, timeoutMs)
//              (keeps the calling thread's events flowing), resendUntil(send, arrived, everyMs, timeoutMs)
//              (for a page that loses what it is handed until its script runs). Paths are decoded,
//              doubled slashes merged.
// Websockets:  upgrades on webSocketPath() ("/ws" and below); webSocketEvents(), webSocketMessages(),
//              waitForWebSocketMessage(timeoutMs), waitForWebSocketClient(timeoutMs), webSocketClients(),
//              sendWebSocketText/Binary(clientId or kAllClients, data), closeWebSocket(clientId),
//              setWebSocketHandler(fn) (server thread), clearWebSocketEvents().
// conf.json:   confJson(overrides), writeConf(path = program folder/conf.json, overrides); a null
//              override removes a key. SchoolConf::keys() lists every key with its path;
//              SchoolConf::defaultRoutes() answers every REST key with {"status_code":200,"message":"ok","data":{}}.
// Over HTTP (for process tests): GET /__requests[?path=/x], POST /__routes (route, array or
//              {"routes": [...]}), POST /__reset. Control requests are not recorded.
// Program:     schoolserver [--port N] [--port-file PATH] [--write-conf PATH] [--scenario FILE]
//              [--static DIR] [--update-dir DIR [--update-version V]]: default routes and the login routes (SchoolLogin, token "TOK"), then the
//              scenario's on top; conf.json is written before
//              the port file; runs until SIGTERM/SIGINT, then removes the port file. From a test:
//              kavolo::test::startSchoolServer(process, args) in testsupport.h returns the port.
// Update:      publishUpdate(version, log, folder) serves an update made from a folder; the
//              program's --update-dir does the same (version from --update-version, else the build's).
// Every public member function is thread-safe, except that the wait functions must not be called
// from a handler (they would wait on the very thread that has to answer).

#include "schoolserver/schoolroute.h"
#include "schoolserver/schoolwebsocketevent.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavolo::test {

class SchoolServerState;
class SchoolServerWorker;

class SchoolServer
{
public:
    static constexpr int kAllClients = 0;
    // How long the wait functions wait by default: only a wait, never a time rule, so long
    // enough for a loaded machine (a test that needs a bound passes its own).
    static constexpr int kDefaultWaitMs = 30000;

    SchoolServer();
    ~SchoolServer();
    SchoolServer(const SchoolServer &) = delete;
    SchoolServer &operator=(const SchoolServer &) = delete;

    bool listen(quint16 port = 0, QString *error = nullptr);
    void close();
    quint16 port() const;
    QString baseUrl() const;
    QString url(const QString &path) const;
    QString webSocketUrl(const QString &path = QStringLiteral("/ws")) const;

    void setRoute(const SchoolRoute &route);
    // Sets a route for `method` (every method when empty) on `path` (and below
    // it with `prefix`) over the routes there are now: `handler` answers what
    // it takes, and a request it leaves (std::nullopt) gets the reply of the
    // route that would have answered it before, else the server's own reply
    // (its pages, static files, page bridge or 404 JSON). So a side of the
    // school answers for its own lessons and leaves the others to the rest.
    void setRouteOver(const QByteArray &method, const QString &path, bool prefix,
                      std::function<std::optional<SchoolReply>(const SchoolRequest &)> handler);
    // The route that answers `method` on `path` now, if any.
    std::optional<SchoolRoute> routeFor(const QByteArray &method, const QString &path) const;
    bool removeRoute(const QByteArray &method, const QString &path);
    void clearRoutes();
    QVector<SchoolRoute> routes() const;
    bool addRoutes(const QJsonValue &routes, QString *error = nullptr);
    bool loadScenario(const QString &file, QString *error = nullptr);
    void setStaticDir(const QString &dir);
    void reset();

    QVector<SchoolRequest> requests(const QString &path = {}) const;
    std::optional<SchoolRequest> waitForRequest(const QString &path, int timeoutMs = kDefaultWaitMs) const;
    void clearRequests();
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kDefaultWaitMs) const;
    // Calls `send` and waits up to `everyMs` for `arrived`, again and again: true once it holds,
    // false after timeoutMs. For a marker handed to a page, which loses what it is handed until
    // its script runs.
    bool resendUntil(const std::function<void()> &send, const std::function<bool()> &arrived, int everyMs,
                     int timeoutMs = kDefaultWaitMs) const;

    void setWebSocketPath(const QString &path);
    QString webSocketPath() const;
    void setWebSocketHandler(SchoolWebSocketHandler handler);
    QVector<SchoolWebSocketEvent> webSocketEvents() const;
    QVector<SchoolWebSocketEvent> webSocketMessages() const;
    std::optional<SchoolWebSocketEvent> waitForWebSocketMessage(int timeoutMs = kDefaultWaitMs) const;
    int waitForWebSocketClient(int timeoutMs = kDefaultWaitMs) const;
    QVector<int> webSocketClients() const;
    int sendWebSocketText(int clientId, const QString &text);
    int sendWebSocketBinary(int clientId, const QByteArray &data);
    bool closeWebSocket(int clientId);
    void clearWebSocketEvents();

    // Texts the stand-in school page `page` sends through the bridge next
    // (SchoolPageBridge).
    void queuePageMessages(const QString &page, const QStringList &messages);
    // The texts for `page` that no load of it has acknowledged yet, in order.
    QStringList keptPageMessages(const QString &page) const;

    QJsonObject confJson(const QJsonObject &overrides = {}) const;

    // Serves an update: the manifest of every file below `folder` (upper-case MD5, sizes) at
    // <UpdateLive>/UpdateLive.xml and the files at <UpdateLive>/updateLive/<name> (schoolupdate.h).
    void publishUpdate(const QString &version, const QString &log, const QString &folder);
    bool writeConf(const QString &path = {}, const QJsonObject &overrides = {}) const;

private:
    template<typename F>
    auto onServerThread(F function) const;

    // Shared by every thread; guarded by its own mutex.
    std::unique_ptr<SchoolServerState> m_state;
    // The worker lives on m_thread and is deleted there when the thread finishes; only
    // onServerThread() touches it from outside.
    QThread m_thread;
    SchoolServerWorker *m_worker;
    // Written by listen()/close(), read from any thread.
    std::atomic<quint16> m_port{0};
};

} // namespace kavolo::test
