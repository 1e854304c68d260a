#include "app/qtmessagehandler.h"

#include "core/redaction.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

namespace zorv {

namespace {

// Set once at install and never freed: the crash handler reads it.
std::atomic<const char *> g_logFileNative{nullptr};

// Serialises writers of the log and guards its path.
QMutex &handlerMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &logFilePath()
{
    static QString path;
    return path;
}

} // namespace

QString qtMessageLine(const QDateTime &time, const QMessageLogContext &context, const QString &message)
{
    return QStringLiteral("%1:%2:%3:%4\t%5")
        .arg(time.toString(kQtMessageTimeFormat),
             QString::fromUtf8(context.file ? context.file : ""),
             QString::number(context.line),
             QString::fromUtf8(context.function ? context.function : ""),
             message);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    // Qt may warn from inside the write below (a file it cannot open); that
    // message must not wait for the lock this thread already holds.
    thread_local bool writing = false;
    if (writing)
        return;
    QMutexLocker lock(&handlerMutex());
    writing = true;

    // Qt's own messages can carry request URLs and headers; secrets never
    // reach a log.
    const QByteArray line = qtMessageLine(QDateTime::currentDateTime(), context, redactText(message)).toUtf8()
                            + kQtMessageLineEnd;
    QFile file(logFilePath());
    if (file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        file.write(line);
        file.close();
    }
    writing = false;
}

void installQtMessageHandler(const QString &logFile)
{
    {
        QMutexLocker lock(&handlerMutex());
        logFilePath() = logFile;
    }
    g_logFileNative.store(::strdup(QFile::encodeName(logFile).constData()));
    qInstallMessageHandler(qtMessageHandler);
}

const char *qtMessageLogFile()
{
    return g_logFileNative.load();
}

} // namespace zorv
