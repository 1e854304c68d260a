/*
 * Masks secret values before JSON or text is logged. The JSON overloads copy their input and walk
 * objects and arrays, matching member names against the key list exactly. redactText first tests
 * for any key as a plain substring, so most lines skip the expressions. Otherwise it runs five
 * regular expressions in turn. They are built once, on first use, from one alternation of the
 * escaped keys.
 */
#include "core/redaction.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace zorv {

namespace {

const QString kMask = QStringLiteral("***");

// Joins the keys, each escaped, with "|" so that every key is matched as literal text inside the
// expressions.
QString keyAlternation()
{
    QStringList escaped;
    for (const QString &key : secretKeys())
        escaped << QRegularExpression::escape(key);
    return escaped.join(QLatin1Char('|'));
}

} // namespace

const QStringList &secretKeys()
{
    static const QStringList keys = {
        QStringLiteral("password"),      QStringLiteral("passWord"),
        QStringLiteral("pwd"),           QStringLiteral("new_password"),
        QStringLiteral("sms_code"),      QStringLiteral("img_code"),
        QStringLiteral("user_access_token"),
        QStringLiteral("zorv_edu_user_storage_token"),
        QStringLiteral("student_lesson_token"),
        QStringLiteral("socket_token"),  QStringLiteral("user_sign"),
        QStringLiteral("userSig"),       QStringLiteral("AccessKeySecret"),
        QStringLiteral("AccessKeyId"),   QStringLiteral("SecurityToken"),
        QStringLiteral("x-oss-security-token"),
        QStringLiteral("Authorization"), QStringLiteral("token"),
        QStringLiteral("Token"),         QStringLiteral("access_token"),
        QStringLiteral("log_token"),     QStringLiteral("sign_secret"),
    };
    return keys;
}

bool isSecretKey(const QString &key)
{
    return secretKeys().contains(key);
}

QJsonValue redactJson(const QJsonValue &value)
{
    // Only a member's key makes a value secret, so scalars come back unchanged. Arrays are copied
    // and each element is redacted in place.
    if (value.isObject())
        return redactJson(value.toObject());
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = redactJson(array.at(i));
        return array;
    }
    return value;
}

QJsonObject redactJson(const QJsonObject &object)
{
    QJsonObject out = object;
    for (auto it = out.begin(); it != out.end(); ++it) {
        // The match is exact and case-sensitive, which is why both "token" and "Token" are listed.
        // An object or array under a secret key is masked whole, not walked.
        if (isSecretKey(it.key())) {
            // An empty secret says nothing; keep it so logs still show that it was missing.
            if (!(it.value().isString() && it.value().toString().isEmpty()) && !it.value().isNull())
                it.value() = kMask;
        } else if (it.value().isObject() || it.value().isArray()) {
            it.value() = redactJson(it.value());
        }
    }
    return out;
}

QString redactText(const QString &text)
{
    // Most lines hold no secret key at all; skip the expressions for them.
    bool mayHoldSecret = false;
    for (const QString &key : secretKeys()) {
        // This is a plain substring test, so "mytoken" also passes it. The expressions then
        // decide, since they need quotes, "=" or ":" around the key.
        if (text.contains(key)) {
            mayHoldSecret = true;
            break;
        }
    }
    if (!mayHoldSecret)
        return text;

    static const QRegularExpression jsonString(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"").arg(keyAlternation()));
    // JSON that was itself put into a JSON string: its quotes are escaped.
    static const QRegularExpression escapedJsonString(
        QStringLiteral("(\\\\\"(?:%1)\\\\\"\\s*:\\s*)\\\\\".*?\\\\\"").arg(keyAlternation()));
    static const QRegularExpression jsonNumber(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(-?[0-9][0-9.eE+-]*)").arg(keyAlternation()));
    static const QRegularExpression formItem(
        QStringLiteral("((?:^|[?&\\s])(?:%1)=)([^&\\s]+)").arg(keyAlternation()));
    static const QRegularExpression headerLine(
        QStringLiteral("((?:^|[\\s,{-])(?:%1):\\s*)(?![\"\\\\])(\\S+)").arg(keyAlternation()));

    QString out = text;
    // Quoted values go first. The number rule then turns {"pwd": 1234} into {"pwd": "***"}, and
    // "a=1&token=xyz" becomes "a=1&token=***". The header rule's lookahead skips values that start
    // with a quote or a backslash, which the JSON rules have already handled.
    out.replace(jsonString, QStringLiteral("\\1\"***\""));
    out.replace(escapedJsonString, QStringLiteral("\\1\\\"***\\\""));
    out.replace(jsonNumber, QStringLiteral("\\1\"***\""));
    out.replace(formItem, QStringLiteral("\\1***"));
    out.replace(headerLine, QStringLiteral("\\1***"));
    return out;
}

} // namespace zorv
