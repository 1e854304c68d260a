#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// JSON written as text in the test tables, and objects compared as compact
// text so that a failing QCOMPARE shows both sides.
inline QJsonObject jsonObject(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad JSON in test table: %s", text.constData());
    return doc.object();
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return compact(value.toObject());
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isNull())
        return "null";
    if (value.isUndefined())
        return "undefined";
    if (value.isString())
        return '"' + value.toString().toUtf8() + '"';
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    return QByteArray::number(value.toDouble());
}
