#pragma once

#include "core/xmloperation.h"

#include <QString>
#include <QThread>
#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

namespace zorv {

class CDownlaodPool;

// One download thread of the pool: takes entries from the pool's list one at a
// time and stores each file in the install folder. A file goes to a temporary
// name and is renamed in only when its status, size and MD5 match its entry.
class CDownlaodTask : public QThread
{
    Q_OBJECT
public:
    static constexpr char kOverMarker[] = "TASK_DOWNLOAD_OVER";

    // The pool is the parent; the task asks it for entries.
    explicit CDownlaodTask(CDownlaodPool *pool, int stallLimitMs);

    bool Init(const QString &szUrlBase, const QString &szInstallPath, bool bLastThread);

signals:
    // One file stored (its manifest name), or the end marker.
    void SigUpdateLiveFinish(QString fileName);
    // One file could not be stored; the file it would replace is untouched.
    void SigDownloadFailed(QString fileName, QString reason);

public slots:
    void StopThread();

protected:
    void run() override;

private:
    bool fetch(QNetworkAccessManager &manager, const UpdateFileSt &entry, QString *error);

    // Owned by the task thread while it runs.
    UpdateLiveSt m_current;
    // Set by Init before the thread starts, read-only afterwards.
    QString m_urlBase;
    QString m_installPath;
    bool m_last = false;
    int m_stallLimitMs;
    // Cleared from the GUI thread, read by the task thread.
    std::atomic_bool m_running{true};
};

} // namespace zorv
