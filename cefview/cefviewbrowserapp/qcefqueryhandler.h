#pragma once

#include "platform/cef/cefmessagerouter.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <memory>

class CCefWindow;

// Takes the queries that pages send with "QCefQuery" and passes each to the
// view's host window. A query stays pending until the router cancels it (the
// page cancels, navigates, loses its renderer or closes); none is answered.
class QCefQueryHandler : public zorv::platform::cef::MessageRouterBrowserSide::Handler
{
public:
    using Browser = zorv::platform::cef::Browser;
    using QueryCallback = zorv::platform::cef::QueryCallback;

    explicit QCefQueryHandler(CCefWindow *hostWindow);
    ~QCefQueryHandler() override;

    bool OnQuery(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId, const QString &request,
                 bool persistent, std::shared_ptr<QueryCallback> callback);
    void OnQueryCanceled(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId);

    int pendingCount() const;
    bool isPending(qint64 queryId) const;

    // MessageRouterBrowserSide::Handler
    bool onQuery(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId, const QString &request,
                 bool persistent, std::shared_ptr<QueryCallback> callback) override;
    void onQueryCanceled(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId) override;

private:
    QPointer<CCefWindow> m_hostWindow;
    // The callbacks of pending queries; any thread may ask, so under the mutex.
    QMap<qint64, std::shared_ptr<QueryCallback>> m_pending;
    mutable QMutex m_mutex;
};
