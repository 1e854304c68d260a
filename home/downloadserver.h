#pragma once

#include "home/downloadinfo.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

class QFile;
class QJsonValue;
class QNetworkAccessManager;
class QNetworkReply;

namespace zorv {

// The lesson-material queue of the course page. It downloads one file at a
// time with a plain GET (no token: materials often lie on other hosts) into
// <downloadpath><course>/<lesson>/<type>/<id>-<name> and tells the page every
// change of a file's state as a "download-status" message: "2" when a request
// is accepted, then "1" stored or "3" failed, "0" aborted.
//
// The body goes to a hidden part file beside its target as it arrives and is
// renamed into place only after a complete 2xx reply, so a failed or aborted
// download never leaves half a file nor touches an earlier complete copy.
// Every name that comes from the page is one path component; a record whose
// names would leave the download folder fails without a request.
//
// Threads: everything, the network replies included, runs on the GUI thread.
class DownloadServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLoopIntervalMs = 1000;
    // A download that receives nothing for this long fails, so one dead
    // server cannot hold the queue for ever.
    static constexpr int kStallLimitMs = 60000;

    explicit DownloadServer(int stallLimitMs = kStallLimitMs, QObject *parent = nullptr);
    ~DownloadServer() override;

    // Queues a download (once per id, lesson and course) and answers "2";
    // a record with unusable names or a URL other than http(s) gets "3".
    void addFile(DownloadInfo info);
    // Cancels the running or a waiting download (only id, lessonId and name
    // are set) and answers "0".
    void abortFile(DownloadInfo info);
    // Finds each record's state ("1" on disk, "2" waiting, "0" neither) and
    // hands the list on with signalUpdateFileList.
    void handleGetDownloadList(QVector<DownloadInfo> infos);
    // Emits the record's "download-status" message.
    void sendStatus(const DownloadInfo &info);
    // Makes sure the download folder is set (default <working folder>/download/)
    // and exists.
    void checkDownloadDir();
    // Opens a downloaded file (opType 0) or its folder (any other value) with
    // the desktop's handler. When that is impossible the page learns "0" for
    // the record. The download folder is not created here.
    bool openDownloadFile(const DownloadInfo &info, int opType);

    // The record's folder under the download folder, ending with "/"; empty
    // when one of its names is not a single path component.
    QString getFileDir(const DownloadInfo &info) const;
    // getFileDir + id + "-" + name; empty when a name is unusable.
    QString getFilePath(const DownloadInfo &info) const;
    // Creates the missing levels of a folder below its nearest existing
    // ancestor and returns the path; empty when there is no such ancestor
    // or a level cannot be made.
    static QString makeDirPath(const QString &path);
    // The value of the setting, read afresh.
    static QString downloadPath();

    // The page's side of the records.
    // A page message as an object; text that is no JSON object is empty.
    static QJsonObject pageObject(const QString &text);
    // A text field; any value other than a JSON string reads as empty.
    static QString pageText(const QJsonObject &object, const QString &key);
    // "download-type": "0" 学习资料, "1" 预习, "2" 复习, "3" 作业, else 其他.
    static QString typeText(const QJsonValue &downloadType);
    // A record from a "download-file" message or a "download-list" element.
    static DownloadInfo recordFromPage(const QJsonObject &object);
    // "op-type" of "open-download-file": a JSON number, else 0.
    static int pageOpType(const QJsonObject &object);
    // The messages to the page, keys in the page's order.
    static QString statusJson(const DownloadInfo &info);
    static QString listJson(const QVector<DownloadInfo> &infos);

public slots:
    void loop();
    void downloadDone();
    void updateProgress(double progress);

signals:
    void signalUpdateStatus(QString json);
    void signalUpdateFileList(QVector<DownloadInfo> infos);
    // Declared for the page's protocol; nothing emits it.
    void signalAbortDownload();

private:
    bool isSafeRecord(const DownloadInfo &info) const;
    bool openPartFile(const QString &folder);
    void writeArrived();
    void stalled();
    void discardPartFile();
    // Reports the running record with `status` and frees the queue.
    void finishCurrent(const QString &status);

    // Requests waiting to be downloaded, first in first out.
    QList<DownloadInfo> waitingList;
    // The running record; all empty while idle.
    DownloadInfo currentInfo;
    // A new one per download; the previous one goes when the next starts.
    QNetworkAccessManager *manager = nullptr;
    // The running download; null while idle.
    QPointer<QNetworkReply> reply;
    // Only its URL is ever set.
    QNetworkRequest request;
    QTimer loopTimer;
    // The busy flag of the one-at-a-time queue (there is only one thread):
    // taken with a zero-wait try-lock when a download starts, released when
    // it ends, is aborted or cannot start.
    QMutex wattingMutex;

    QTimer m_stallTimer;
    // Where the running download goes, fixed when it starts.
    QString m_targetPath;
    std::unique_ptr<QFile> m_partFile;
    qint64 m_received = 0;
    QString m_failure;
};

} // namespace zorv
