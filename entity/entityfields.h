#pragma once

#include "core/logging.h"
#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

#include <cstddef>

namespace zorv {

// A text key of a record and the member it is read into and written from, so
// that records with many text keys name each key once.
template <typename Record>
struct TextField
{
    const char *key;
    QString Record::*member;
};

// Assigns every listed member by the text rule, present in the object or not.
template <typename Record, std::size_t N>
void readTextFields(Record &record, const QJsonObject &object, const TextField<Record> (&fields)[N])
{
    for (const TextField<Record> &field : fields)
        record.*field.member = jsonValueToString(object.value(QLatin1String(field.key)));
}

// Writes every listed member as a JSON string, empty or not.
template <typename Record, std::size_t N>
void writeTextFields(const Record &record, QJsonObject &object, const TextField<Record> (&fields)[N])
{
    for (const TextField<Record> &field : fields)
        object.insert(QLatin1String(field.key), record.*field.member);
}

// The reader of an answer-sheet reply: keeps the reply, reads the head, and
// hands a non-empty `data` object to the record's AnalyzeData. `method` names
// the record's reader in the log lines.
template <typename Record>
void readAnswerSheetReply(Record &record, const QJsonObject &reply, const char *method)
{
    ZLOG_AS(method) << reply;
    record.has_data = false;
    record.json = reply;
    if (reply.isEmpty())
        return;
    record.AnalyzeResponseHead(reply);

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    if (data.isEmpty()) {
        ZLOG_AS(method) << " json data is empty.";
        return;
    }
    record.AnalyzeData(data);
    ZLOG_AS(method) << "解析答题卡数据完成.";
}

} // namespace zorv
