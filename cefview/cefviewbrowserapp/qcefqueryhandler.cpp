/*
 * Keeps each page query's callback under its query id, guarded by one mutex, and passes the
 * request to the host window as a QCefQuery signal. The router calls the lower-case Handler
 * overrides, which forward to the capitalised methods. No callback is answered here, so an entry
 * leaves only on cancellation, on a repeated id or on destruction.
 */
#include "cefview/cefviewbrowserapp/qcefqueryhandler.h"

#include "cefview/ccefwindow.h"

QCefQueryHandler::QCefQueryHandler(CCefWindow *hostWindow)
    : m_hostWindow(hostWindow)
{
}

QCefQueryHandler::~QCefQueryHandler()
{
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
}

bool QCefQueryHandler::OnQuery(const std::shared_ptr<Browser> &, int, qint64 queryId, const QString &request, bool,
                               std::shared_ptr<QueryCallback> callback)
{
    // Once the host window is gone the QPointer reads null, and false leaves the query unhandled
    // with nothing stored.
    if (!m_hostWindow)
        return false;
    {
        // A query id seen again replaces the earlier entry and lets its callback go.
        QMutexLocker lock(&m_mutex);
        m_pending.insert(queryId, std::move(callback));
    }
    // The signal goes out after the lock is released, so a slot may call isPending or pendingCount
    // without blocking on the mutex.
    emit m_hostWindow->processQueryRequest(QCefQuery(request, queryId));
    return true;
}

void QCefQueryHandler::OnQueryCanceled(const std::shared_ptr<Browser> &, int, qint64 queryId)
{
    QMutexLocker lock(&m_mutex);
    m_pending.remove(queryId);
}

int QCefQueryHandler::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending.size();
}

bool QCefQueryHandler::isPending(qint64 queryId) const
{
    QMutexLocker lock(&m_mutex);
    return m_pending.contains(queryId);
}

bool QCefQueryHandler::onQuery(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId,
                               const QString &request, bool persistent, std::shared_ptr<QueryCallback> callback)
{
    return OnQuery(browser, frameId, queryId, request, persistent, std::move(callback));
}

void QCefQueryHandler::onQueryCanceled(const std::shared_ptr<Browser> &browser, int frameId, qint64 queryId)
{
    OnQueryCanceled(browser, frameId, queryId);
}
