/*
 * Builds page queries and registers their type so that queued signals can carry them.
 */
#include "cefview/qcefquery.h"

QCefQuery::QCefQuery(const QString &request, qint64 id)
    : m_id(id)
    , m_request(request)
{
}

void QCefQuery::registerMetaType()
{
    static const int id = qRegisterMetaType<QCefQuery>("QCefQuery");
    Q_UNUSED(id)
}
