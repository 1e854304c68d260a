/*
 * Routes the page's query and cancel messages to handlers and tracks each taken query under a
 * (browser id, query id) key. A query stays pending until the page cancels it, the browser
 * navigates, closes or loses its renderer, or its handler is removed; each of these paths ends in
 * that handler's onQueryCanceled. Handlers are asked in list order, and the first that returns
 * true keeps the query.
 */
#include "platform/cef/cefmessagerouter.h"

#include "platform/cef/cefbrowser.h"

namespace zorv::platform::cef {

// The default ignores cancels, so handlers that keep no state for a query need not override it.
void MessageRouterBrowserSide::Handler::onQueryCanceled(const std::shared_ptr<Browser> &, int, qint64)
{
}

std::shared_ptr<MessageRouterBrowserSide> MessageRouterBrowserSide::create()
{
    return create(Config());
}

std::shared_ptr<MessageRouterBrowserSide> MessageRouterBrowserSide::create(const Config &config)
{
    return std::shared_ptr<MessageRouterBrowserSide>(new MessageRouterBrowserSide(config));
}

bool MessageRouterBrowserSide::addHandler(Handler *handler, bool first)
{
    // A null or already added handler is refused; with first set, the new handler is asked before
    // every handler added earlier.
    if (!handler || m_handlers.contains(handler))
        return false;
    if (first)
        m_handlers.prepend(handler);
    else
        m_handlers.append(handler);
    return true;
}

bool MessageRouterBrowserSide::removeHandler(Handler *handler)
{
    if (!m_handlers.contains(handler))
        return false;
    // Cancelling before the handler leaves the list still reports each of its queries to it; -1
    // selects every browser.
    cancelWhere(-1, handler);
    m_handlers.removeAll(handler);
    return true;
}

bool MessageRouterBrowserSide::onProcessMessageReceived(const std::shared_ptr<Browser> &browser,
                                                        const ProcessMessage &message)
{
    if (!browser)
        return false;
    const QVector<ListEntry> &args = message.arguments;
    if (message.name == m_config.queryFunction) {
        // The expected layout is frame id, query id, request text, then the persistent flag; the
        // flag's type is not checked and is read with toBool.
        if (args.size() < 4 || args[0].type != ValueType::Int || args[1].type != ValueType::Int
            || args[2].type != ValueType::String)
            return false;
        const int frameId = args[0].value.toInt();
        const qint64 queryId = args[1].value.toLongLong();
        const Key key(browser->identifier(), queryId);
        // The loop runs over a copy, so a handler that adds or removes handlers inside onQuery
        // cannot disturb it.
        const QVector<Handler *> handlers = m_handlers;
        for (Handler *handler : handlers) {
            if (!handler->onQuery(browser, frameId, queryId, args[2].value.toString(), args[3].value.toBool(),
                                  std::make_shared<QueryCallback>(queryId)))
                continue;
            m_pending.insert(key, Pending{handler, frameId, browser});
            break;
        }
        // A query that no handler takes is not answered either.
        return true;
    }
    if (message.name == m_config.cancelFunction) {
        if (args.size() < 2 || args[1].type != ValueType::Int)
            return false;
        // A cancel for a query that is not pending is still consumed and returns true.
        const auto it = m_pending.find(Key(browser->identifier(), args[1].value.toLongLong()));
        if (it != m_pending.end()) {
            const Pending pending = it.value();
            const qint64 queryId = it.key().second;
            // The entry is erased before the callback, so a handler calling back into the router
            // no longer finds it.
            m_pending.erase(it);
            pending.handler->onQueryCanceled(browser, pending.frameId, queryId);
        }
        return true;
    }
    return false;
}

void MessageRouterBrowserSide::onBeforeBrowse(const std::shared_ptr<Browser> &browser)
{
    if (browser)
        cancelWhere(browser->identifier(), nullptr);
}

void MessageRouterBrowserSide::onBeforeClose(const std::shared_ptr<Browser> &browser)
{
    if (browser)
        cancelWhere(browser->identifier(), nullptr);
}

void MessageRouterBrowserSide::onRenderProcessTerminated(const std::shared_ptr<Browser> &browser)
{
    if (browser)
        cancelWhere(browser->identifier(), nullptr);
}

int MessageRouterBrowserSide::pendingQueryCount(const Browser *browser) const
{
    if (!browser)
        return m_pending.size();
    int count = 0;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        count += it.key().first == browser->identifier() ? 1 : 0;
    return count;
}

void MessageRouterBrowserSide::cancelWhere(int browserId, Handler *handler)
{
    // Handlers may call back into the router; take the entries out first.
    QVector<QPair<qint64, Pending>> cancelled;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A negative browser id matches every browser, and a null handler matches every handler.
        if ((browserId < 0 || it.key().first == browserId) && (!handler || it.value().handler == handler)) {
            cancelled.append({it.key().second, it.value()});
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &entry : cancelled)
        entry.second.handler->onQueryCanceled(entry.second.browser.lock(), entry.second.frameId, entry.first);
}

} // namespace zorv::platform::cef
