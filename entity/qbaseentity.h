#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zorv {

// Reading rules shared by every record:
// - numbers accept JSON numbers holding a whole int and numeric strings; anything else is 0;
// - text is taken only from JSON strings;
// - bytes that are not a JSON object read as an empty object.
QJsonObject jsonObjectFromBytes(const QByteArray &bytes);
int jsonValueToInt(const QJsonValue &value);
qint64 jsonValueToInt64(const QJsonValue &value);
QString jsonValueToString(const QJsonValue &value);
// A key that should hold an object/array: the value when it is one, else empty.
QJsonObject jsonValueToObject(const QJsonValue &value);
QJsonArray jsonValueToArray(const QJsonValue &value);

// Text handed to a record's text overload becomes bytes either as UTF-8 or as
// the local 8-bit encoding; on this platform both are UTF-8.
enum class TextEncoding { Utf8, Local8Bit };
QByteArray textToBytes(const QString &text, TextEncoding encoding);

// The common head of most records.
class QBaseEntity
{
public:
    int status_code = 0;
    QString message;
    qint64 reserved = 0;
    int lesson_id = 0;
    QString student_lesson_token;
    QString student_course_id;

    // Fills status_code and message from a whole reply; nothing else.
    void AnalyzeResponseHead(const QJsonObject &reply);
    // A request body with lesson_id (number) and student_lesson_token (string).
    QJsonObject BaseToJson() const;
};

} // namespace zorv
