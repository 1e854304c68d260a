/*
 * Ties each request client to a worker on a network thread that the whole process shares, and
 * turns each finished reply into a typed result signal. The constructor creates the worker on that
 * thread. It connects both of the worker's reply signals to SltNetGetRes with queued delivery, so
 * replies arrive on the client's thread. It then fills the table that maps each request code to
 * its signal. The OssSecret signal is also wired straight to handleOssSecret, which passes the
 * credentials and the stored "locPath" to the snapshot uploader, or reports failure through
 * SigScreenshot.
 */
#include "include/proinclude/qhttpclient.h"

#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qosssecretent.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qossuploadfile.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrlQuery>

namespace zorv {

namespace {

// The network thread of every request client, started with the first one.
// Quit and waited for when the application object goes; the managers of the
// workers still on it are deleted there as it finishes.
QThread *sharedRequestThread()
{
    // A function-local static initialiser runs once even when several clients are built at the
    // same time, so only one thread is ever made and started.
    static QThread *thread = [] {
        auto *made = new QThread;
        made->setObjectName(QStringLiteral("QHttp"));
        made->start(QThread::InheritPriority);
        // qAddPostRoutine runs this when the QCoreApplication is destroyed. Calling
        // sharedRequestThread() again there returns the thread already built, not a new one, and
        // waiting after quit lets its event loop finish first.
        qAddPostRoutine([] {
            QThread *ending = sharedRequestThread();
            ending->quit();
            ending->wait();
        });
        return made;
    }();
    return thread;
}

} // namespace

QHttpClient::QHttpClient(QObject *parent)
    : QObject(parent)
{
    // Every client can be the first: the snapshot uploader must exist before
    // any credentials arrive.
    QOssUploadFile::instance();

    // Arguments of queued connections are copied across threads, so these types must be known to
    // the meta-type system before the first request or reply crosses.
    qRegisterMetaType<QUrlQuery>();
    qRegisterMetaType<QJsonObject>("QJsonObject");

    // The worker is not given this client as parent, so the destructor has to dispose of it
    // explicitly.
    m_http = new QHttp(sharedRequestThread());
    // GET and POST replies go to the same slot, and the queued connection makes that slot run on
    // this client's thread even though the worker emits on the network thread.
    connect(m_http, &QHttp::SigGetNetRes, this, &QHttpClient::SltNetGetRes, Qt::QueuedConnection);
    connect(m_http, &QHttp::SigPostNetRes, this, &QHttpClient::SltNetGetRes, Qt::QueuedConnection);

    // The table must be complete before any reply can arrive, because a reply whose code is
    // missing from it is dropped.
    fillSignalMap();

    // This connection is made in the constructor, before outside code can connect, so
    // handleOssSecret runs first and inside the emit of SigOssSecret.
    connect(this, &QHttpClient::SigOssSecret, this, &QHttpClient::handleOssSecret, Qt::DirectConnection);
}

QHttpClient::~QHttpClient()
{
    // Replies that finish while the worker thread winds down go nowhere.
    disconnect(m_http, &QHttp::SigGetNetRes, this, &QHttpClient::SltNetGetRes);
    disconnect(m_http, &QHttp::SigPostNetRes, this, &QHttpClient::SltNetGetRes);
    // Its slots may be running on the network thread right now.
    m_http->deleteLater();
    m_http = nullptr;
}

void QHttpClient::fillSignalMap()
{
    // Every entry pairs a request code with a signal of the same (body, error, index) shape. A new
    // request code needs an entry here, or its replies are silently dropped.
    m_signals = {
        {WebPhoto, &QHttpClient::SigWebPhoto},
        {LessonInfo, &QHttpClient::SigLessonInfo},
        {RemoteSource, &QHttpClient::SigRemoteSource},
        {SpkRspHeadImg, &QHttpClient::SigSpkRspHeadImg},
        {Screenshot, &QHttpClient::SigScreenshot},
        {RaiseHand, &QHttpClient::SigRaiseHand},
        {ReportStatus, &QHttpClient::SigReportStatus},
        {LessonReport, &QHttpClient::SigLessonReport},
        {Heartbeat, &QHttpClient::SigHeartbeat},
        {NextLession, &QHttpClient::SigNextLession},
        {TimeLine, &QHttpClient::SigTimeLine},
        {TimeLineEvent, &QHttpClient::SigTimeLineEvent},
        {RecEventData, &QHttpClient::SigRecEventData},
        {OpenRedPacket, &QHttpClient::SigOpenRedPacket},
        {Sign, &QHttpClient::SigSign},
        {AnswerSheet, &QHttpClient::SigAnswerSheet},
        {DwonloadFile, &QHttpClient::SigDwonloadFile},
        {RedPacketsEvent, &QHttpClient::SigRedPacketsEvent},
        {AnswerCardEvent, &QHttpClient::SigAnswerCardEvent},
        {LessonTestEvent, &QHttpClient::SigLessonTestEvent},
        {EffectEvent, &QHttpClient::SigEffectEvent},
        {AddVoteEvent, &QHttpClient::SigAddVoteEvent},
        {AddLessonCommentEvent, &QHttpClient::SigAddLessonCommentEvent},
        {ImportantTagsEvent, &QHttpClient::SigImportantTagsEvent},
        {ImportantImageEvent, &QHttpClient::SigImportantImageEvent},
        {WatchLog, &QHttpClient::SigWatchLog},
        {OssSecret, &QHttpClient::SigOssSecret},
        {CheckReview, &QHttpClient::SigCheckReview},
        {ChatImg, &QHttpClient::SigChatImg},
        {DownloadChatImg, &QHttpClient::SigDownloadChatImg},
        {AppUrl, &QHttpClient::SigAppUrl},
        {AppImg, &QHttpClient::SigAppImg},
        {TeamPho, &QHttpClient::SigTeamPho},
        {PKresult, &QHttpClient::SigPKresult},
        {PKendresult, &QHttpClient::SigPKendresult},
        {PKMyTeamID, &QHttpClient::SigPKMyTeamID},
        {GetPublicCourseList, &QHttpClient::SigGetPublicCourseList},
        {LiveTestRanking, &QHttpClient::SigLiveTestRanking},
        {RecordTestRanking, &QHttpClient::SigRecordTestRanking},
        {H5CourseEvent, &QHttpClient::SigH5CourseEvent},
        {GetLivePlayQuestionData, &QHttpClient::SigGetLivePlayQuestionData},
        {PostSensorsStudentVideo, &QHttpClient::SigPostSensorsStudentVideo},
        {PostConfirmPwd, &QHttpClient::SigPostConfirmPwd},
        {PostSetDefaultPwd, &QHttpClient::SigPostSetDefaultPwd},
    };
}

void QHttpClient::SltNetGetRes(QByteArray byNetRes, int iType, int isErr, int index)
{
    const auto it = m_signals.constFind(iType);
    if (it == m_signals.constEnd())
        return;
    // Calling through the member pointer emits the chosen signal like any other. For example, a
    // reply with iType LessonInfo emits SigLessonInfo(body, isErr, index). Unknown codes return
    // before the log line.
    emit(this->*it.value())(byNetRes, isErr, index);
    ZLOG << " ----------------iType:" << iType;
}

void QHttpClient::handleOssSecret(QByteArray byNetRes, int isErr, int index)
{
    Q_UNUSED(isErr)
    Q_UNUSED(index)
    QOssSecretEnt credentials;
    credentials.AnalyzeJosnToEntity(jsonObjectFromBytes(byNetRes));
    ZLOG << "  ----   request oss result:" << byNetRes;

    // Only status_code 200 counts as usable credentials; the worker's error flag is not consulted.
    if (credentials.status_code == 200) {
        // If the stored path is empty or is not a file, PutFile itself reports a no-local-file
        // result.
        const QString localPath = jsonValueToString(m_jsonParam.value(QStringLiteral("locPath")));
        ZLOG << "oss Parameters to --------- Upload to prepare! --- "
             << static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        // credentials is a local object, but PutFile appends a copy to its queue before returning,
        // so nothing keeps its address.
        QOssUploadFile::instance()->PutFile(localPath, &credentials);
        return;
    }

    // When the parsed reply has no message, a fixed status-400 body replaces it; otherwise the
    // server's own body is passed on unchanged.
    const QByteArray result = credentials.message.isEmpty()
        ? QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}")
        : byNetRes;
    ZLOG << "Analyze Data Fail!";
    // The credential failure reaches listeners as a Screenshot result with error 0 and index 0.
    emit SigScreenshot(result, 0, 0);
}

} // namespace zorv
