/*
 * Queues replay requests on the owner's thread and sends them from a worker thread through a
 * request client; every reply is turned into one SigTimeLineData signal. addRequest captures the
 * address, token and lesson values into a mutex-guarded queue. run drains that queue in batches
 * and hands each request to the client's request worker. Replies come back through the client's
 * signals to slots on this object. A restart on finished picks up requests queued while the worker
 * was ending.
 */
#include "playback/creplaythread.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QMutexLocker>
#include <QUrlQuery>

namespace zorv {

namespace {

const QString kTimeLineKey = QStringLiteral("TimeLineData");
const QString kEventKey = QStringLiteral("RecEventData");
// Sent in place of a time line whose address is empty; receivers tell this failure from real data
// by the body.
const QString kTimeLineFailure = QStringLiteral("Error");

// The request code of each operation; -1 for values that are not one.
int requestCodeOf(int opType)
{
    switch (opType) {
    case RePlayOpType::TimeLine:
        return NetType::TimeLine;
    case RePlayOpType::RedPackets:
        return NetType::RedPacketsEvent;
    case RePlayOpType::AnswerCard:
        return NetType::AnswerCardEvent;
    case RePlayOpType::LessonTest:
        return NetType::LessonTestEvent;
    case RePlayOpType::Effect:
        return NetType::EffectEvent;
    case RePlayOpType::H5Course:
        return NetType::H5CourseEvent;
    default:
        return -1;
    }
}

} // namespace

CRePlayThread::CRePlayThread(QObject *parent)
    : QThread(parent)
    , m_context(ServerContext::instance())
    , m_client(new QHttpClient)
{
    // Results reach the slots one event-loop pass later, on this object's thread.
    connect(m_client, &QHttpClient::SigRedPacketsEvent, this, &CRePlayThread::SltRedPacketsEvent, Qt::QueuedConnection);
    connect(m_client, &QHttpClient::SigAnswerCardEvent, this, &CRePlayThread::SltAnswerCardEvent, Qt::QueuedConnection);
    connect(m_client, &QHttpClient::SigLessonTestEvent, this, &CRePlayThread::SltLessonTestEvent, Qt::QueuedConnection);
    connect(m_client, &QHttpClient::SigEffectEvent, this, &CRePlayThread::SltEffectEvent, Qt::QueuedConnection);
    connect(m_client, &QHttpClient::SigH5CourseEvent, this, &CRePlayThread::SltH5CourseEvent, Qt::QueuedConnection);
    // One connection, so each time-line reply is forwarded exactly once however
    // many time lines this object has asked for.
    connect(m_client, &QHttpClient::SigTimeLine, this,
            [this](const QByteArray &reply, int, int) { forwardTimeLine(reply); });

    // A request added just after the last look at the queue, while the thread
    // is still winding down, finds the thread running and is not started by
    // its owner; the thread starts again for it once it has finished.
    connect(this, &QThread::finished, this, &CRePlayThread::startAgainIfPending);
}

CRePlayThread::~CRePlayThread()
{
    delete m_client;
    m_client = nullptr;
}

void CRePlayThread::addRequest(int opType, qint64 eventObjectId, int eventType, const QString &videoType,
                               const QString &teachingStage)
{
    PendingRequest pending;
    pending.request.opType = opType;
    pending.request.eventType = eventType;
    pending.request.eventObjectId = eventObjectId;
    pending.request.videoType = videoType;
    pending.request.teachingStage = teachingStage;
    // Time lines read one configured address and every event kind reads the other. An empty
    // time-line address makes sendBatch report failure.
    pending.url = m_context->confValue(opType == RePlayOpType::TimeLine ? kTimeLineKey : kEventKey);
    pending.token = m_context->token();
    // Without lesson info, the three lesson values stay empty strings and are sent that way.
    if (const QLessonInfoEnt *lesson = m_context->m_lessonInfo) {
        pending.lessonId = lesson->lesson_id;
        pending.studentCourseId = lesson->student_course_id;
        pending.lessonToken = lesson->student_lesson_token;
    }

    // Only the append holds the lock; everything above reads the context on the caller's thread.
    QMutexLocker locker(&m_queueLock);
    m_queue.append(pending);
}

QVector<CRePlayThread::PendingRequest> CRePlayThread::takeQueue()
{
    QMutexLocker locker(&m_queueLock);
    QVector<PendingRequest> batch;
    // The swap takes the whole queue in one step under the lock and leaves it empty, so each
    // request belongs to exactly one batch.
    batch.swap(m_queue);
    return batch;
}

void CRePlayThread::run()
{
    ZLOG << "进入线程 ";
    // Requests added while a batch is sent are taken in further batches
    // before the thread ends, so none waits for a start that its owner, seeing
    // the thread busy, will not make.
    bool first = true;
    bool completed = true;
    for (;;) {
        const QVector<PendingRequest> batch = takeQueue();
        // The first pass always sends, even an empty batch; later passes stop at the first empty
        // take. For example, with two requests queued and one added during the first send, the
        // batches are 2 then 1, and a third, empty take ends the loop.
        if (!first && batch.isEmpty())
            break;
        first = false;
        ZLOG << "操作类型大小: " << batch.size();
        // Only the last batch's result decides whether the completion line is logged.
        completed = sendBatch(batch);
    }
    if (completed)
        ZLOG << "线程执行完成，即将退出! ";
}

bool CRePlayThread::sendBatch(const QVector<PendingRequest> &batch)
{
    for (const PendingRequest &pending : batch) {
        const RePlayRequest &request = pending.request;
        const int code = requestCodeOf(request.opType);
        // Unknown op types are skipped rather than failed.
        if (code < 0)
            continue;

        QUrlQuery query;
        if (request.opType == RePlayOpType::TimeLine) {
            if (pending.url.isEmpty()) {
                emit SigTimeLineData(RePlayOpType::TimeLine, kTimeLineFailure);
                // The loop in run still takes later batches after this one stops.
                return false;
            }
            ZLOG << "------------------------------------------时间轴数据请求-strTimeLine----------------------------------"
                 << pending.url;
            // The time line sends device type, video type and teaching stage. Events send neither
            // of the last two but their event type and object id instead.
            query.addQueryItem(QStringLiteral("device_type"), QStringLiteral("desktop"));
            query.addQueryItem(QStringLiteral("lesson_id"), pending.lessonId);
            query.addQueryItem(QStringLiteral("student_course_id"), pending.studentCourseId);
            query.addQueryItem(QStringLiteral("student_lesson_token"), pending.lessonToken);
            query.addQueryItem(QStringLiteral("type"), request.videoType);
            query.addQueryItem(QStringLiteral("teaching_stage"), request.teachingStage);
        } else {
            const QString eventType = QString::number(request.eventType);
            const QString objectId = QString::number(request.eventObjectId);
            query.addQueryItem(QStringLiteral("lesson_id"), pending.lessonId);
            query.addQueryItem(QStringLiteral("student_course_id"), pending.studentCourseId);
            // The effect request names its keys in an order of its own.
            if (request.opType == RePlayOpType::Effect) {
                query.addQueryItem(QStringLiteral("student_lesson_token"), pending.lessonToken);
                query.addQueryItem(QStringLiteral("event_type"), eventType);
                query.addQueryItem(QStringLiteral("event_object_id"), objectId);
            } else {
                query.addQueryItem(QStringLiteral("event_type"), eventType);
                query.addQueryItem(QStringLiteral("event_object_id"), objectId);
                query.addQueryItem(QStringLiteral("student_lesson_token"), pending.lessonToken);
            }
        }

        QHttp *http = m_client->http();
        // startThread is called before every request, and the get is handed over by signal rather
        // than performed on this worker.
        http->startThread();
        emit http->SigGet(pending.token, pending.url, query, code);
    }
    return true;
}

void CRePlayThread::startAgainIfPending()
{
    bool pending = false;
    {
        QMutexLocker locker(&m_queueLock);
        // The queue is only peeked here; run is what takes it.
        pending = !m_queue.isEmpty();
    }
    if (pending)
        start(QThread::InheritPriority);
}

void CRePlayThread::forwardTimeLine(const QByteArray &reply)
{
    const QString text = QString::fromUtf8(reply);
    // The op is fixed to the time line because the single time-line connection carries no op of
    // its own.
    emit SigTimeLineData(RePlayOpType::TimeLine, text);
    // The token is a secret: the line keeps its label but never the value.
    ZLOG << "拉取时间轴数据 :" << m_context->confValue(kTimeLineKey) << "  ---时间轴数据:" << text
         << "  -------Token:" << "***";
}

void CRePlayThread::forwardEvent(int opType, const char *label, const QByteArray &reply)
{
    // Every event kind shares SigTimeLineData; the op tells receivers which kind of data the body
    // holds.
    emit SigTimeLineData(opType, QString::fromUtf8(reply));
    ZLOG << QString::fromUtf8(label) << m_context->confValue(kEventKey) << "  ---数据:" << reply;
}

void CRePlayThread::SltRedPacketsEvent(QByteArray byNetRes)
{
    forwardEvent(RePlayOpType::RedPackets, "获取红包数据 :", byNetRes);
}

void CRePlayThread::SltAnswerCardEvent(QByteArray byNetRes)
{
    forwardEvent(RePlayOpType::AnswerCard, "获取答题卡数据 :", byNetRes);
}

void CRePlayThread::SltLessonTestEvent(QByteArray byNetRes)
{
    forwardEvent(RePlayOpType::LessonTest, "获取课堂测试数据 :", byNetRes);
}

void CRePlayThread::SltEffectEvent(QByteArray byNetRes)
{
    forwardEvent(RePlayOpType::Effect, "获取特效数据 :", byNetRes);
}

void CRePlayThread::SltH5CourseEvent(QByteArray byNetRes)
{
    forwardEvent(RePlayOpType::H5Course, "获取H5课件数据 :", byNetRes);
}

} // namespace zorv
