#pragma once

#include <QString>
#include <QtGlobal>

class QDateTime;
class QMessageLogContext;

namespace zorv {

// The time form of Qt message lines.
inline const QString kQtMessageTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz ddd");
// What follows every Qt message line: the line end and one empty line.
constexpr char kQtMessageLineEnd[] = "\r\n\r\n";

// "<time>:<file>:<line>:<function>\t<message>"; file and function are empty
// and line is 0 when Qt gives no context.
QString qtMessageLine(const QDateTime &time, const QMessageLogContext &context, const QString &message);

// Appends every Qt message as one line plus an empty line to the file given
// to installQtMessageHandler. Any thread; writers are serialised and the file
// is opened and closed for each message, so nothing is lost when the process
// ends abruptly.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs qtMessageHandler writing to `logFile` (log.txt in the program
// folder). The first copy calls it once when config/log is true.
void installQtMessageHandler(const QString &logFile);

// The file the installed handler appends to, as a native path, or null while
// no handler is installed. Safe to call from a signal handler.
const char *qtMessageLogFile();

} // namespace zorv
