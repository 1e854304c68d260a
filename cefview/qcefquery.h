#pragma once

#include <QMetaType>
#include <QString>

// One page query as it travels to the view. Queries are never answered in
// this client, so the response fields keep their defaults.
class QCefQuery
{
public:
    QCefQuery() = default;
    QCefQuery(const QString &request, qint64 id);

    qint64 id() const { return m_id; }
    QString request() const { return m_request; }
    QString response() const { return m_response; }
    bool result() const { return m_result; }
    int error() const { return m_error; }

    // Registers the type as "QCefQuery" for queued signals; safe to call often.
    static void registerMetaType();

private:
    qint64 m_id = -1;
    QString m_request;
    QString m_response;
    bool m_result = false;
    int m_error = 0;
};

Q_DECLARE_METATYPE(QCefQuery)
