#pragma once

#include "platform/cef/cefbridge.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>
#include <memory>

namespace zorv::platform::cef {

class Browser;

// The answer channel of one query. The client never answers a query; the
// object only marks how long a handler keeps the query.
class QueryCallback
{
public:
    explicit QueryCallback(qint64 queryId) : m_queryId(queryId) {}
    qint64 queryId() const { return m_queryId; }

private:
    qint64 m_queryId;
};

// Browser side of the page queries (the page functions "QCefQuery" and
// "QCefQueryCancel"). A query stays pending with the handler that took it until
// the page cancels it, the page navigates, its renderer goes or its browser
// closes; the router then tells that handler. GUI thread only.
class MessageRouterBrowserSide
{
public:
    struct Config
    {
        QString queryFunction = QString::fromLatin1(kQueryFunction);
        QString cancelFunction = QString::fromLatin1(kQueryCancelFunction);
    };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        // True takes the query (it stays pending); false passes it on.
        virtual bool onQuery(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId,
                             const QString &request, bool persistent, std::shared_ptr<QueryCallback> callback) = 0;
        virtual void onQueryCanceled(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId);
    };

    static std::shared_ptr<MessageRouterBrowserSide> create();
    static std::shared_ptr<MessageRouterBrowserSide> create(const Config &config);

    bool addHandler(Handler *handler, bool first);
    // Cancels the handler's pending queries, then forgets it.
    bool removeHandler(Handler *handler);

    // True when the message is a query or a query cancel (taken by the router).
    bool onProcessMessageReceived(const std::shared_ptr<Browser> &browser, const ProcessMessage &message);
    void onBeforeBrowse(const std::shared_ptr<Browser> &browser);
    void onBeforeClose(const std::shared_ptr<Browser> &browser);
    void onRenderProcessTerminated(const std::shared_ptr<Browser> &browser);

    // Pending queries of the browser (all browsers with none).
    int pendingQueryCount(const Browser *browser = nullptr) const;

private:
    explicit MessageRouterBrowserSide(const Config &config) : m_config(config) {}
    struct Pending
    {
        Handler *handler = nullptr;
        int frameId = 0;
        std::weak_ptr<Browser> browser;
    };
    using Key = QPair<int, qint64>; // browser id, query id
    // Cancels the pending queries of one browser (id, or -1 for all) and one
    // handler (or every handler when none).
    void cancelWhere(int browserId, Handler *handler);

    Config m_config;
    QVector<Handler *> m_handlers;
    QMap<Key, Pending> m_pending;
};

} // namespace zorv::platform::cef
