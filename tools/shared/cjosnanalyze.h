#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reads conf.json beside the running program once, at construction, and
// answers its string values by key. Read-only afterwards, so any thread may ask.
class CJosnAnalyze
{
public:
    CJosnAnalyze();
    // Reads conf.json in the given program folder instead.
    explicit CJosnAnalyze(const QString &programDir);

    // The key's value when it is a JSON string; empty for an empty or missing
    // key, any other value, or a configuration that could not be read.
    QString GetValue(const QString &key) const;

private:
    QByteArray m_data;
    QJsonObject m_object;
};
