#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zorv {

// Secrets never reach a log line: these helpers replace the values of secret
// keys (tokens, passwords, codes, storage credentials, signatures) with "***"
// and leave the rest of the text as it was.

// The key names whose values are secret.
const QStringList &secretKeys();
bool isSecretKey(const QString &key);

// Returns a copy of the JSON with every secret value replaced, at any depth.
QJsonObject redactJson(const QJsonObject &object);
QJsonValue redactJson(const QJsonValue &value);

// Replaces secret values inside free text: JSON members ("key":"value" or
// "key":123), form and query items (key=value) and header lines (key: value).
QString redactText(const QString &text);

} // namespace zorv
