#pragma once

#include "include/proinclude/nettype.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>

namespace zorv {

class QHttp;

// The request client of one window or service. It owns one REST worker, on the
// network thread that all request clients of the process share (so making a
// client starts no thread and costs a window nothing), and turns each reply
// into the result signal of the
// reply's request code (zorv::NetType): "Sig" + the code's name, with the body,
// the worker's error code (0, or 400 after a failure) and the index. Replies of
// codes without a signal are dropped. An OssSecret reply also hands the
// credentials and the stored snapshot parameters to the process-wide snapshot
// uploader.
//
// Sending: http()->startThread(), then emit SigPost / SigGet on http(), or
// call http()->PostWatchLog for a form body.
//
// Threads: lives on the thread that creates it (the GUI thread); result
// signals, the credential handler and SltNetGetRes run there. Each client gets
// only its own worker's replies. Deleting the client hands its worker to the
// network thread to be deleted there; replies still in flight are not
// delivered. The shared thread ends when the application object goes.
class QHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit QHttpClient(QObject *parent = nullptr);
    ~QHttpClient() override;

    QHttp *http() const { return m_http; }

    // The parameters of the pending snapshot upload: a player frame stores its
    // snapshot request object here right after it asks for OssSecret; only its
    // "locPath" is used, nothing of it is sent.
    QJsonObject m_jsonParam;

signals:
    void SigWebPhoto(QByteArray byNetRes, int isErr, int);
    void SigLessonInfo(QByteArray byNetRes, int isErr, int);
    void SigRemoteSource(QByteArray byNetRes, int isErr, int);
    void SigSpkRspHeadImg(QByteArray byNetRes, int isErr, int);
    void SigScreenshot(QByteArray byNetRes, int isErr, int);
    void SigRaiseHand(QByteArray byNetRes, int isErr, int);
    void SigReportStatus(QByteArray byNetRes, int isErr, int);
    void SigLessonReport(QByteArray byNetRes, int isErr, int);
    void SigHeartbeat(QByteArray byNetRes, int isErr, int);
    void SigNextLession(QByteArray byNetRes, int isErr, int);
    void SigTimeLine(QByteArray byNetRes, int isErr, int);
    void SigTimeLineEvent(QByteArray byNetRes, int isErr, int);
    void SigRecEventData(QByteArray byNetRes, int isErr, int);
    void SigOpenRedPacket(QByteArray byNetRes, int isErr, int);
    void SigSign(QByteArray byNetRes, int isErr, int);
    void SigAnswerSheet(QByteArray byNetRes, int isErr, int);
    void SigDwonloadFile(QByteArray byNetRes, int isErr, int);
    void SigEffectEvent(QByteArray byNetRes, int isErr, int);
    void SigLessonTestEvent(QByteArray byNetRes, int isErr, int);
    void SigAnswerCardEvent(QByteArray byNetRes, int isErr, int);
    void SigRedPacketsEvent(QByteArray byNetRes, int isErr, int);
    void SigH5CourseEvent(QByteArray byNetRes, int isErr, int);
    void SigAddVoteEvent(QByteArray byNetRes, int isErr, int);
    void SigAddLessonCommentEvent(QByteArray byNetRes, int isErr, int);
    void SigImportantTagsEvent(QByteArray byNetRes, int isErr, int);
    void SigImportantImageEvent(QByteArray byNetRes, int isErr, int index);
    void SigWatchLog(QByteArray byNetRes, int isErr, int);
    void SigOssSecret(QByteArray byNetRes, int isErr, int);
    void SigCheckReview(QByteArray byNetRes, int isErr, int);
    void SigChatImg(QByteArray byNetRes, int isErr, int);
    void SigDownloadChatImg(QByteArray byNetRes, int isErr, int index);
    void SigAppUrl(QByteArray byNetRes, int isErr, int index);
    void SigAppImg(QByteArray byNetRes, int isErr, int index);
    void SigTeamPho(QByteArray byNetRes, int isErr, int index);
    void SigPKresult(QByteArray byNetRes, int isErr, int index);
    void SigPKendresult(QByteArray byNetRes, int isErr, int index);
    void SigPKMyTeamID(QByteArray byNetRes, int isErr, int index);
    void SigGetPublicCourseList(QByteArray byNetRes, int isErr, int index);
    void SigLiveTestRanking(QByteArray byNetRes, int isErr, int index);
    void SigRecordTestRanking(QByteArray byNetRes, int isErr, int index);
    void SigGetLivePlayQuestionData(QByteArray byNetRes, int isErr, int index);
    void SigPostSensorsStudentVideo(QByteArray byNetRes, int isErr, int index);
    void SigPostConfirmPwd(QByteArray byNetRes, int isErr, int index);
    void SigPostSetDefaultPwd(QByteArray byNetRes, int isErr, int index);

public slots:
    void SltNetGetRes(QByteArray byNetRes, int iType, int isErr, int index);

private:
    using ResultSignal = void (QHttpClient::*)(QByteArray, int, int);

    void fillSignalMap();
    void handleOssSecret(QByteArray byNetRes, int isErr, int index);

    // Owned; lives on the shared network thread and is deleted there.
    QHttp *m_http = nullptr;
    // Request code -> result signal; complete from construction on.
    QMap<int, ResultSignal> m_signals;
};

} // namespace zorv
