#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <easylogging++.h>

#include <cstddef>
#include <string>

namespace zorv {

// Configures the program log once, before the application object exists:
// "log.txt" in the working directory and standard output, information lines
// "[%datetime] | %msg", files rolled over at kLogFileMaxBytes.
void initLogging();

constexpr std::size_t kLogFileMaxBytes = 2097152;

// Called by the logging library, with its lock held, after it closed a full log
// file and before it reopens it empty: keeps the old lines in
// "log_backup_<yyyyMMdd>.txt" beside the log file.
void logRollOutCallback(const char *fileName, std::size_t fileSize);

// The backup name for a log file rolled over on `date`.
QString logBackupPath(const QString &logFile, const QDate &date);

// "void zorv::A::f(int) const" -> "zorv::A::f"; a lambda gives its enclosing method.
std::string logMethodName(const char *prettyFunction);

} // namespace zorv

// A program line: "<line> -- <qualified method> -- <items>".
#define ZLOG LOG(INFO) << __LINE__ << " -- " << ::zorv::logMethodName(__PRETTY_FUNCTION__) << " -- "
// The same with the method name given by hand (free functions, signal handlers).
#define ZLOG_AS(method) LOG(INFO) << __LINE__ << " -- " << (method) << " -- "

namespace el::base {

// Qt types in program lines. Text and bytes go through the secret redaction;
// JSON objects are written as "QJsonObject:" + compact JSON, secrets masked.
MessageBuilder &operator<<(MessageBuilder &b, const QString &text);
MessageBuilder &operator<<(MessageBuilder &b, const QByteArray &bytes);
MessageBuilder &operator<<(MessageBuilder &b, const QStringList &list);
MessageBuilder &operator<<(MessageBuilder &b, const QUrl &url);
MessageBuilder &operator<<(MessageBuilder &b, QChar c);
MessageBuilder &operator<<(MessageBuilder &b, qint64 value);
MessageBuilder &operator<<(MessageBuilder &b, quint64 value);
MessageBuilder &operator<<(MessageBuilder &b, const QJsonObject &object);
MessageBuilder &operator<<(MessageBuilder &b, const QJsonArray &array);
MessageBuilder &operator<<(MessageBuilder &b, const QJsonValue &value);
MessageBuilder &operator<<(MessageBuilder &b, const QDateTime &dateTime);

} // namespace el::base
