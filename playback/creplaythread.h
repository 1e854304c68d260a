#pragma once

#include "playback/replaytypes.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

namespace zorv {

class QHttpClient;
class ServerContext;

// Fetches a replay's time line and the data of its recorded events away from
// the GUI thread. Owners queue requests with addRequest and start the thread
// (always right after construction, afterwards only when it is not running);
// one run sends every queued request through the thread's own request client,
// and every reply comes back as SigTimeLineData(op, body).
//
// Threads: the object lives in the thread that made it (the GUI thread);
// addRequest, the reply slots and the forwarder run there. Only run() executes
// on the worker. The queue is the one thing both share, under m_queueLock.
class CRePlayThread : public QThread
{
    Q_OBJECT
public:
    explicit CRePlayThread(QObject *parent = nullptr);
    // Neither stops nor waits for the worker: owners quit and wait first,
    // then delete the object at once (a request that slipped in while the
    // worker wound down starts the thread again once it has finished).
    ~CRePlayThread() override;

    // Queues one request; neither starts nor wakes the thread. The address,
    // the login token and the lesson's query values are taken here, on the
    // owner's thread, so that the worker reads no shared state.
    void addRequest(int opType, qint64 eventObjectId, int eventType, const QString &videoType,
                    const QString &teachingStage);

signals:
    // The RePlayOpType of a reply and its body as text; op 0 with "Error"
    // when a time line could not be asked for, for want of its address.
    void SigTimeLineData(int iOpType, QString strData);

public slots:
    void SltRedPacketsEvent(QByteArray byNetRes);
    void SltAnswerCardEvent(QByteArray byNetRes);
    void SltLessonTestEvent(QByteArray byNetRes);
    void SltEffectEvent(QByteArray byNetRes);
    void SltH5CourseEvent(QByteArray byNetRes);

protected:
    void run() override;

private:
    // A request with what sending it needs, captured by addRequest.
    struct PendingRequest
    {
        RePlayRequest request;
        QString url;
        QString token;
        QString lessonId;
        QString studentCourseId;
        QString lessonToken;
    };

    QVector<PendingRequest> takeQueue();
    // Sends one batch in queue order; false when a time line had no address,
    // which drops the rest of the batch.
    bool sendBatch(const QVector<PendingRequest> &batch);
    void forwardTimeLine(const QByteArray &reply);
    void forwardEvent(int opType, const char *label, const QByteArray &reply);
    void startAgainIfPending();

    // Owner's thread (GUI thread). The worker only emits into the client's
    // request worker, which has a thread of its own.
    ServerContext *m_context = nullptr;
    QHttpClient *m_client = nullptr;

    // Shared with the worker; guarded by m_queueLock and nothing else.
    QMutex m_queueLock;
    QVector<PendingRequest> m_queue;
};

} // namespace zorv
