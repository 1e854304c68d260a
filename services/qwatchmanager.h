#pragma once

#include "services/qwatchlog.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace zorv {

class QHttpClient;

// Posts a viewing-behaviour log entry for each notable moment of a lesson to
// the log address of the context's current lesson record. GUI thread; the
// post runs on the request client's worker thread, and its reply (request
// code 27, WatchLog) comes back to handleWatchLog.
class QWatchManager : public QObject
{
    Q_OBJECT
public:
    // Posts through `client` when one is given (which must outlive the
    // manager), else through a request client of its own.
    explicit QWatchManager(QHttpClient *client = nullptr, QObject *parent = nullptr);
    ~QWatchManager() override;

    // Posts the current entry as a form body.
    void InitPostWatchLog();

public slots:
    void handleLiveStart();
    void handleRedPacket();
    void handleRedPacketRes();
    void handleTest();
    void hanldeAnswerSheet();
    void handleAnswerSheetRes();
    void handleInviteStudentSpeak();
    void handleUnInviteStudentSpeak();
    void handleVideo10sHold();
    void handleAddVote();
    void handleWatchLog(QByteArray byNetRes, int iErr);

private:
    void postEvent(int type, const QString &description);

    QWatchLog m_watchLog;
    // The operating system named in every entry.
    QString m_sysVersion;
    std::unique_ptr<QHttpClient> m_ownClient;
    QHttpClient *m_client = nullptr;
};

} // namespace zorv
