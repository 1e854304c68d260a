/*
 * Loads conf.json from a program folder into a JSON object once, at construction, and answers
 * string lookups from that object.
 */
#include "tools/shared/cjosnanalyze.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

CJosnAnalyze::CJosnAnalyze()
    : CJosnAnalyze(QCoreApplication::applicationDirPath())
{
}

CJosnAnalyze::CJosnAnalyze(const QString &programDir)
{
    QFile file(QDir(programDir).filePath(QStringLiteral("conf.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_data = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(m_data, &error);
    // A missing file, malformed text or a top-level array all leave m_object empty, so every
    // lookup then gives an empty string.
    if (!document.isNull() && error.error == QJsonParseError::NoError && document.isObject())
        m_object = document.object();
}

QString CJosnAnalyze::GetValue(const QString &key) const
{
    if (key.isEmpty())
        return QString();
    return m_object.value(key).toString();
}
