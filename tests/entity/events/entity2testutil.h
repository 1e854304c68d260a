#pragma once

#include "core/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtTest>

namespace entity2test {

// A JSON object written in a test; a typo in the fixture fails loudly.
inline QJsonObject object(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad fixture: %s", qPrintable(json));
    return doc.object();
}

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The program log (log.txt in the test's folder, see zorv::initLogging).
inline qint64 logSize()
{
    el::Loggers::flushAll();
    return QFileInfo(QStringLiteral("log.txt")).size();
}

// The program lines written since `offset`, without their "[time] | " prefix.
inline QStringList logLinesSince(qint64 offset)
{
    el::Loggers::flushAll();
    QFile file(QStringLiteral("log.txt"));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    QStringList lines;
    const QStringList raw = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : raw) {
        const int bar = line.indexOf(QStringLiteral("] | "));
        lines.append(bar >= 0 ? line.mid(bar + 4) : line);
    }
    return lines;
}

// The text after "<line> -- <method> -- " of each line logged under `method`.
inline QStringList loggedItems(const QStringList &lines, const QString &method)
{
    const QString marker = QStringLiteral(" -- ") + method + QStringLiteral(" -- ");
    QStringList items;
    for (const QString &line : lines) {
        const int at = line.indexOf(marker);
        if (at >= 0)
            items.append(line.mid(at + marker.size()));
    }
    return items;
}

} // namespace entity2test
