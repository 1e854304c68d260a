#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrlQuery>
#include <QWaitCondition>

namespace zorv {

class QHttpClient;

// Downloads files one after the other into a folder. Each task (URL, file
// name) becomes one GET with request code 18 through the worker's own request
// client; the reply is written as the file and announced with SigDownloadOver,
// once per task, also when the download failed (the receiver tests whether the
// file exists). The next request leaves only after the previous reply was
// handled.
//
// Threads: the object lives on the thread that creates it (the GUI thread);
// addTask, setSaveDir, stop, SltDownloadFile and the receivers of
// SigDownloadOver run there. run() only hands the queued requests to the
// request client, one at a time.
class QDownloadFile : public QThread
{
    Q_OBJECT
public:
    explicit QDownloadFile(QObject *parent = nullptr);
    ~QDownloadFile() override;

    // A non-empty folder becomes the save folder; an empty one selects the
    // context's Effects folder.
    void setSaveDir(const QString &folder);
    QString saveDir() const;
    // Queues a download; nothing happens unless both texts are non-empty and
    // the name keeps a file name once its folder parts are dropped.
    void addTask(const QString &url, const QString &fileName);
    // Ends the worker: drops the queued tasks and the reply of the request in
    // flight, then returns once the thread has ended.
    void stop();

    // The name a download is saved under: the last part of fileName, with
    // either kind of separator; empty when nothing usable remains.
    static QString safeFileName(const QString &fileName);

signals:
    void SigDownloadOver(QString szLocalPath);

public slots:
    void SltDownloadFile(QByteArray byNetRes, int iErr);

protected:
    void run() override;

private:
    enum class TaskState { None, Queued, InFlight, Done };

    // Everything the worker thread needs, copied on the GUI thread when the
    // task is added: the thread never reaches into the context.
    struct Task
    {
        QString url;
        QString fileName;
        QString token;
        QUrlQuery query;
        TaskState state = TaskState::None;
    };

    // Owned; lives on the GUI thread, its worker on its own thread.
    QHttpClient *m_client = nullptr;

    // Guarded by m_mutex, shared by the GUI thread and run().
    QMutex m_mutex;
    QWaitCondition m_stateChanged;
    QList<Task> m_queue;
    bool m_running = false;
    Task m_current;
    // Replies of requests abandoned by stop() that are still to come; they
    // are swallowed so a late result never lands under a later task's name.
    int m_abandonedReplies = 0;

    // GUI thread only.
    QString m_saveDir;
};

} // namespace zorv
