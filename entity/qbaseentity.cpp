/*
 * Converts reply bytes and loosely typed JSON values into the plain values the records hold. A
 * wrong type falls back to 0, an empty string, an empty object or an empty array, so a surprising
 * key leaves a default instead of failing a reading.
 */
#include "entity/qbaseentity.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace zorv {

QJsonObject jsonObjectFromBytes(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Parse errors, a null document and a top-level array all give an empty object, which readers
    // treat as nothing to read.
    if (error.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject())
        return {};
    return doc.object();
}

int jsonValueToInt(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        // Only base-10 text counts: "42" gives 42, while "4.2" or "0x2A" fails and gives 0.
        const int n = value.toString().toInt(&ok, 10);
        return ok ? n : 0;
    }
    return value.toInt(0);
}

qint64 jsonValueToInt64(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    // Booleans, null, arrays and objects give 0.
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Only whole numbers that a 64-bit integer holds exactly.
    if (std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return 0;
    return static_cast<qint64>(d);
}

QString jsonValueToString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QJsonObject jsonValueToObject(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray jsonValueToArray(const QJsonValue &value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

QByteArray textToBytes(const QString &text, TextEncoding encoding)
{
    // The local 8-bit encoding of this client is UTF-8 whatever the process
    // locale says (a C locale would turn Chinese room messages into '?').
    Q_UNUSED(encoding)
    return text.toUtf8();
}

void QBaseEntity::AnalyzeResponseHead(const QJsonObject &reply)
{
    status_code = jsonValueToInt(reply.value(QStringLiteral("status_code")));
    message = jsonValueToString(reply.value(QStringLiteral("message")));
}

QJsonObject QBaseEntity::BaseToJson() const
{
    QJsonObject body;
    // lesson_id goes out as a JSON number here, unlike the records that send it as text.
    body.insert(QStringLiteral("lesson_id"), lesson_id);
    body.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    return body;
}

} // namespace zorv
