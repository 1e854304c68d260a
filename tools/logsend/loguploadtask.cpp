/*
 * Carries out the log uploader's single run. upload stops the client, reads the LogUpload address
 * through CJosnAnalyze, has QZip pack the logs into an archive and posts it as a hand-built
 * multipart/form-data body. The request waits in a local event loop bounded by a single-shot timer
 * that aborts the reply. A JSON reply whose status_code is 200 deletes the archive; any other JSON
 * object is appended to the program's own log by appendRefusal, and a reply without JSON leaves
 * the archive in place. run emits SigClose after upload returns, on whichever path it returned.
 */
#include "tools/logsend/loguploadtask.h"

#include "tools/shared/cjosnanalyze.h"
#include "tools/shared/qpublictool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Must match the boundary literal written into the body in upload.
const QByteArray kBoundary = QByteArrayLiteral("AaB03x");
const QByteArray kAppName = QByteArrayLiteral("duzare_zur_idev_evudovo");
const QString kUploadKey = QStringLiteral("LogUpload");
const QString kOwnLogName = QStringLiteral("Sendrow.log");

// Objects and arrays become compact JSON; other values go through QVariant, so the number 5 gives
// "5" and a missing value an empty string.
QString replyText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

} // namespace

LogUploadTask::LogUploadTask(const QString &argumentText, const QString &programDir, int replyLimitMs,
                             QObject *parent)
    : QObject(parent)
    , m_argumentText(argumentText)
    , m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
    , m_replyLimitMs(replyLimitMs)
{
}

QString LogUploadTask::cutToken(const QString &argumentText)
{
    // Example: "a:b:xyz,1" gives "xyz". With no colon, lastIndexOf returns -1 and mid(0) keeps the
    // whole text.
    QString token = argumentText.mid(argumentText.lastIndexOf(QLatin1Char(':')) + 1);
    const int comma = token.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        token.truncate(comma);
    return token;
}

QString LogUploadTask::token() const
{
    const QString fromEnvironment = qEnvironmentVariable("KAVOLO_TOKEN");
    // The environment variable takes precedence; an empty one counts as unset.
    return fromEnvironment.isEmpty() ? cutToken(m_argumentText) : fromEnvironment;
}

void LogUploadTask::setSystemSources(const QZip::SystemSources &sources)
{
    m_sources = sources;
}

void LogUploadTask::run()
{
    qDebug() << "进入操作线程";
    upload();
    emit SigClose();
}

void LogUploadTask::upload()
{
    const QString client = QStringLiteral("kavolo.exe");
    // Where the running client takes a relative download folder from; known
    // only while it runs.
    const QStringList clientFolders = QPublicTool::workingFolders(client, m_programDir);
    // The client must not write its logs while they are packed and removed.
    QPublicTool().terminateExe(client, m_programDir);

    const QString url = CJosnAnalyze(m_programDir).GetValue(kUploadKey);
    if (url.isEmpty()) {
        qDebug() << "no LogUpload address; nothing sent";
        return;
    }
    QZip zip(nullptr, m_programDir);
    zip.setSystemSources(m_sources);
    zip.setClientWorkingFolders(clientFolders);
    const QString archivePath = zip.zipLogs();
    // An empty path means nothing was packed or the archive could not be written, so nothing is
    // sent.
    if (archivePath.isEmpty())
        return;
    const QString authorization = token();

    QNetworkAccessManager manager;
    QFile archive(archivePath);
    // An empty archive is not sent either.
    if (!archive.open(QIODevice::ReadOnly) || archive.size() == 0) {
        qDebug() << "archive unreadable or empty:" << archivePath;
        return;
    }
    const QString fileName = QFileInfo(archivePath).fileName();
    // One form part named "file": boundary line, part headers, the raw archive bytes, then the
    // closing boundary with its trailing dashes.
    QByteArray body = (QStringLiteral("--AaB03x\r\nContent-Disposition: form-data; name=\"file\"; filename=\"")
                       + fileName + QStringLiteral("\"\r\nContent-Type: application/zip\r\n\r\n"))
                          .toUtf8();
    body += archive.readAll();
    body += QByteArrayLiteral("\r\n--AaB03x--\r\n");
    archive.close();

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + kBoundary);
    // The byte size of the whole body, boundaries included.
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setRawHeader("Authorization", authorization.toUtf8());
    // First two dotted parts of the client version plus a trailing 0, e.g. 1.2.3 gives 1.2.0 and 5
    // gives 5.0; empty when the client file is absent.
    request.setRawHeader("ZORV-ONLINE-VERSION", zip.getHeaderVersion().toLocal8Bit());
    request.setRawHeader("APP-NAME", kAppName);

    // Declared after the manager, so the reply is deleted before the manager that made it.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the upload gets its full time.
    limit.setTimerType(Qt::PreciseTimer);
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A server that never answers must not keep the program alive forever.
    connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    limit.start(m_replyLimitMs);
    // Skips the loop when the reply has already finished, since its finished signal would not come
    // again to quit it.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();

    // A failure is only logged; the body is still read, and an error status may carry a JSON
    // reply.
    if (reply->error() != QNetworkReply::NoError)
        qDebug() << "upload failed:" << reply->error() << reply->errorString();
    // An aborted reply is closed and has nothing to read.
    const QJsonDocument document = QJsonDocument::fromJson(reply->isReadable() ? reply->readAll() : QByteArray());
    if (!document.isObject()) {
        qDebug() << "no JSON reply; the archive stays:" << archivePath;
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue status = object.value(QStringLiteral("status_code"));
    // status_code must be the JSON number 200; the string "200" does not count.
    if (status.isDouble() && status.toDouble() == 200) {
        QFile::remove(archivePath);
        qDebug() << "strZip:" << archivePath << " -- "
                 << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << " -- " << url;
        return;
    }
    // Any other JSON reply keeps the archive and records the refusal.
    appendRefusal(zip.logDir(), object);
}

void LogUploadTask::appendRefusal(const QString &logDir, const QJsonObject &reply) const
{
    QFile log(QDir(logDir).filePath(kOwnLogName));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qDebug() << "cannot write" << log.fileName();
        return;
    }
    // The entry is the local time, then message and data, each rendered by replyText whatever
    // their JSON type.
    const QString entry = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          + QStringLiteral(" -- Msg:") + replyText(reply.value(QStringLiteral("message")))
                          + QStringLiteral(" -- Data:") + replyText(reply.value(QStringLiteral("data")));
    log.write(entry.toLocal8Bit());
}
