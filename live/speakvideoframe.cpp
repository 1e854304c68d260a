/*
 * Runs one invited speaking session of the pupil in a real-time room. joinRoom enters the shared
 * room instance as an anchor with the invite's credentials. handleTrtcCallbackMsg then reacts to
 * the layer's events: once the room is entered it starts local preview and audio, chooses devices
 * and starts a 50 ms timer that pulls the latest frame from the single render slot.
 * refreshPictures shows the pupil's own frame in the widget and hands the teacher's frame to
 * m_pictureCallback. The join result and any error are reported to the server as form posts.
 * closeInv leaves the room, and onExitRoom matches the layer's leave answers to room entries
 * through m_roomSerial and m_awaitedLeaves.
 */
#include "live/speakvideoframe.h"
#include "ui_speakvideoframe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include "common/commonhelper.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "entity/qlessoninfoent.h"
#include "live/qtrtccloud.h"
#include "live/qtrtcvideorender.h"
#include "live/trtcstorageconfigmgr.h"
#include "platform/rtc/trtccloud.h"

// Q_INIT_RESOURCE must be used outside any namespace; the resources sit in a
// static library, so they are registered by hand.
static void registerLiveResources()
{
    Q_INIT_RESOURCE(live);
}

namespace {

// 50 ms gives about 20 picture refreshes a second.
constexpr int kFrameRefreshMs = 50;
const QByteArray kAppName = QByteArrayLiteral("duzare_zur_idev_evudovo");

// Device status of a report: which device failed.
constexpr int kDeviceMic = 0;
constexpr int kDeviceCamera = 1;
constexpr int kDeviceJoin = 2;
constexpr int kDeviceOther = 3;

// Maps an error code of the layer to a translatable message and to the device status that the
// error report carries.
struct ErrorText
{
    int code;
    const char *text;
    int deviceStatus;
};

// onError searches this table linearly. A code missing from it keeps the layer's own message and
// is reported as kDeviceOther. QT_TRANSLATE_NOOP only marks a text for translation; tr() in
// onError translates it when it is looked up.
const ErrorText kErrorTexts[] = {
    {TXLiteAVError::ERR_CAMERA_START_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "打开摄像头失败"), kDeviceCamera},
    {TXLiteAVError::ERR_MIC_START_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "打开麦克风失败"), kDeviceMic},
    {TXLiteAVError::ERR_SCREEN_CAPTURE_START_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "开始录屏失败"), kDeviceOther},
    {TXLiteAVError::ERR_SCREEN_CAPURE_UNSURPORT, QT_TRANSLATE_NOOP("SpeakVideoFrame", "录屏失败"), kDeviceOther},
    {TXLiteAVError::ERR_CAMERA_NOT_AUTHORIZED, QT_TRANSLATE_NOOP("SpeakVideoFrame", "摄像头设备未授权"), kDeviceCamera},
    {TXLiteAVError::ERR_CAMERA_SET_PARAM_FAIL,
     QT_TRANSLATE_NOOP("SpeakVideoFrame", "摄像头参数设置出错（参数不支持或其它）"), kDeviceCamera},
    {TXLiteAVError::ERR_CAMERA_OCCUPY,
     QT_TRANSLATE_NOOP("SpeakVideoFrame", "摄像头正在被占用中，可尝试打开其他摄像头"), kDeviceCamera},
    {TXLiteAVError::ERR_MIC_NOT_AUTHORIZED, QT_TRANSLATE_NOOP("SpeakVideoFrame", "麦克风设备未授权"), kDeviceMic},
    {TXLiteAVError::ERR_MIC_SET_PARAM_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "麦克风设置参数失败"), kDeviceMic},
    {TXLiteAVError::ERR_MIC_OCCUPY, QT_TRANSLATE_NOOP("SpeakVideoFrame", "麦克风正在被占用中"), kDeviceMic},
    {TXLiteAVError::ERR_MIC_STOP_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "停止麦克风失败"), kDeviceOther},
    {TXLiteAVError::ERR_SPEAKER_START_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "打开扬声器失败"), kDeviceOther},
    {TXLiteAVError::ERR_SPEAKER_SET_PARAM_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "扬声器设置参数失败"), kDeviceOther},
    {TXLiteAVError::ERR_SPEAKER_STOP_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "停止扬声器失败"), kDeviceOther},
    {TXLiteAVError::ERR_ROOM_ENTER_FAIL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进入房间失败"), kDeviceOther},
    {TXLiteAVError::ERR_ROOM_REQUEST_ENTER_ROOM_TIMEOUT,
     QT_TRANSLATE_NOOP("SpeakVideoFrame", "请求进房超时，请检查网络"), kDeviceOther},
    {TXLiteAVError::ERR_ENTER_ROOM_PARAM_NULL, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进房参数为空"), kDeviceOther},
    {TXLiteAVError::ERR_SDK_APPID_INVALID, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进房参数 sdkAppId 错误"), kDeviceOther},
    {TXLiteAVError::ERR_ROOM_ID_INVALID, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进房参数 roomId 错误"), kDeviceOther},
    {TXLiteAVError::ERR_USER_ID_INVALID, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进房参数 userID 不正确"), kDeviceOther},
    {TXLiteAVError::ERR_USER_SIG_INVALID, QT_TRANSLATE_NOOP("SpeakVideoFrame", "进房参数 userSig 不正确"), kDeviceOther},
    {TXLiteAVError::ERR_SERVER_INFO_SERVICE_SUSPENDED, QT_TRANSLATE_NOOP("SpeakVideoFrame", "服务不可用"), kDeviceOther},
    {TXLiteAVError::ERR_SERVER_CENTER_NO_PRIVILEDGE_PUSH_SUB_VIDEO,
     QT_TRANSLATE_NOOP("SpeakVideoFrame", "没有权限上行辅路"), kDeviceOther},
    {TXLiteAVError::ERR_SERVER_CENTER_ANOTHER_USER_PUSH_SUB_VIDEO,
     QT_TRANSLATE_NOOP("SpeakVideoFrame", "其他用户正在上行辅路"), kDeviceOther},
};

// The same blank picture that QTRTCVideoRender::clearImage stores; it blanks the video label and
// the teacher picture.
QImage transparentPicture()
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

SpeakVideoFrame::SpeakVideoFrame() : ui(new Ui::SpeakVideoFrame)
{
    // The function-local static runs the registration once per process, however many frames are
    // constructed.
    static const bool resourcesRegistered = [] {
        registerLiveResources();
        return true;
    }();
    Q_UNUSED(resourcesRegistered);
    ui->setupUi(this);
    // m_render and m_cloud are owned raw and deleted in the destructor, after the shared instance
    // is gone.
    m_render = new QTRTCVideoRender;

    m_cloud = new QTRTCCloud;
    zorv::rtc::sharedCloud()->addCallback(m_cloud);

    // Needed for ZORVTrtcMsg to be queued: m_cloud emits on the layer's threads, so the automatic
    // connection below delivers on the GUI thread.
    qRegisterMetaType<ZORVTrtcMsg>("ZORVTrtcMsg");

    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(kFrameRefreshMs);

    connect(ui->pushButton, &QPushButton::clicked, this, &SpeakVideoFrame::upClicked);
    // Queued, so sendError runs in a later event-loop turn, after onError has emitted its other
    // signals and returned.
    connect(this, &SpeakVideoFrame::signalSendError, this, &SpeakVideoFrame::sendError, Qt::QueuedConnection);
    connect(m_cloud, &QTRTCCloud::SigTrtcCallBack, this, &SpeakVideoFrame::handleTrtcCallbackMsg);
    connect(m_frameTimer, &QTimer::timeout, this, &SpeakVideoFrame::refreshPictures);
    setWindowTitle(QStringLiteral("Vantrel"));
}

SpeakVideoFrame::~SpeakVideoFrame()
{
    // Blanks the video, then leaves the room with goBack false, so no sigExitRoom is emitted on
    // destruction.
    closeInvVideo();
    closeInv(false);
    // The shared instance goes first: once it is destroyed no callback or frame
    // can reach m_cloud or m_render any more, so both may then be deleted. The
    // adapter finds no cached instance and fetches none.
    if (ITRTCCloud *cloud = zorv::rtc::cachedCloud()) {
        cloud->removeCallback(m_cloud);
        zorv::rtc::destroySharedCloud();
    }
    delete m_cloud;
    delete m_render;
    delete ui;
}

void SpeakVideoFrame::joinRoom()
{
    // Once an error report has gone out for this invite, no room is entered until closeInv clears
    // the flag.
    if (m_bErrorSent)
        return;
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    const std::shared_ptr<TRTCStorageConfigMgr> config = TRTCStorageConfigMgr::instance();
    cloud->setVideoEncoderParam(config->encoderParam());
    cloud->setNetworkQosParam(config->networkParam());

    const zorv::QWebRtcData &room = m_inviteData.web_rtc;
    // The byte arrays outlive enterRoom; params holds only pointers into them.
    const QByteArray userId = room.rtc_user_id.toUtf8();
    const QByteArray userSig = room.user_sign.toUtf8();
    TRTCParams params;
    // toUInt yields 0 for text that is not a number, so a malformed id reaches the layer as 0.
    params.sdkAppId = room.sdk_app_id.toUInt();
    params.userId = userId.constData();
    params.userSig = userSig.constData();
    params.roomId = room.room_id.toUInt();
    params.role = TRTCRoleAnchor;
    params.streamId = "";
    ZLOG << "enterRoom sdk_app_id=" << room.sdk_app_id << " room_id=" << room.room_id
         << " rtc_user_id=" << room.rtc_user_id << " user_sign=" + room.user_sign;
    // Every entry gets a new serial. onExitRoom compares the answer to a leave with it, to tell
    // the latest room from earlier ones.
    ++m_roomSerial;
    cloud->enterRoom(params, config->appScene);
}

void SpeakVideoFrame::handleTrtcCallbackMsg(ZORVTrtcMsg msg)
{
    // The shared instance is fetched anew at each use rather than held.
    const auto cloud = [] { return zorv::rtc::sharedCloud(); };
    // Kept as a byte array so constData() stays valid across the layer calls of one case.
    const QByteArray user = msg.userId.toUtf8();
    switch (msg.type) {
    case 0:
        onError(msg.errCode, msg.message);
        break;
    case 1:
        break;
    case 2:
        // Set even for a failed entry, so a later closeInv still asks the layer to leave.
        m_bNeedExitRoom = true;
        // A negative result is a failed entry: handleOnEnterRoom reports it as refused and closes
        // the video. Success is reported later, with the pupil's first video frame.
        if (msg.result < 0) {
            handleOnEnterRoom(msg.result);
            break;
        }
        if (!m_render)
            m_render = new QTRTCVideoRender;
        // Until a real frame arrives, the slot holds a transparent picture rather than a frame of
        // an earlier session; the stored user id stays.
        m_render->clearImage();
        cloud()->startLocalPreview(nullptr);
        // Local frames go to the same render slot as remote ones; refreshPictures tells them apart
        // by user id.
        cloud()->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, m_render);
        cloud()->startLocalAudio();
        m_frameTimer->start();
        selectDevices();
        break;
    case 3:
        onExitRoom(msg.reason);
        break;
    case 4:
        break;
    case 5:
        // Type 5 (user exit): only the remote view is stopped; the render callback stays
        // registered.
        cloud()->stopRemoteView(user.constData());
        break;
    case 6:
        // Type 6: the remote user's frames go to the shared slot. That user becomes
        // m_remoteUserId, which type 9 and closeInvVideo use.
        cloud()->setRemoteViewFillMode(user.constData(), TRTCVideoFillMode_Fit);
        cloud()->startRemoteView(user.constData(), nullptr);
        cloud()->setRemoteVideoRenderCallback(user.constData(), TRTCVideoPixelFormat_BGRA32,
                                            TRTCVideoBufferType_Buffer, m_render);
        m_remoteUserId = msg.userId;
        break;
    case 7:
        cloud()->stopRemoteView(user.constData());
        // Zero formats and a null callback unregister the user's render callback.
        cloud()->setRemoteVideoRenderCallback(user.constData(), 0, 0, nullptr);
        break;
    case 8:
        onFirstVideoFrame(msg.userId);
        break;
    case 9:
        // Only the availability of the last remote user who entered is followed.
        if (msg.userId != m_remoteUserId)
            break;
        // Video gone: the teacher picture is blanked through the callback, while the remote view
        // keeps running.
        if (!msg.available) {
            if (m_pictureCallback)
                m_pictureCallback(transparentPicture());
        } else {
            // Video back: the view and the render callback are set up again, as on entry.
            cloud()->startRemoteView(user.constData(), nullptr);
            cloud()->setRemoteVideoRenderCallback(user.constData(), TRTCVideoPixelFormat_BGRA32,
                                                TRTCVideoBufferType_Buffer, m_render);
        }
        break;
    default:
        break;
    }
}

void SpeakVideoFrame::selectDevices()
{
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    zorv::ServerContext *context = zorv::ServerContext::instance();

    const QString stored = context->m_settings
        ? context->m_settings->value(zorv::SettingsKey::kCameraName).toString()
        : QString();
    const QByteArray cameraId = zorv::CommonHelper::getCameraDevicePath(stored).toUtf8();
    if (ITRTCDeviceCollection *cameras = cloud->getCameraDevicesList()) {
        bool chosen = false;
        for (uint32_t i = 0; i < cameras->getCount(); ++i) {
            if (cameraId == cameras->getDevicePID(i)) {
                cloud->setCurrentCameraDevice(cameras->getDevicePID(i));
                chosen = true;
                break;
            }
        }
        if (!chosen && cameras->getCount() > 0)
            cloud->setCurrentCameraDevice(cameras->getDevicePID(0));
        // Each device collection is released once the choice is made.
        cameras->release();
    }

    const QString micName = context->micName;
    if (ITRTCDeviceCollection *mics = cloud->getMicDevicesList()) {
        bool chosen = false;
        for (uint32_t i = 0; i < mics->getCount(); ++i) {
            if (QString::fromUtf8(mics->getDeviceName(i)) == micName) {
                cloud->setCurrentMicDevice(mics->getDevicePID(i));
                chosen = true;
                break;
            }
        }
        if (!chosen && mics->getCount() > 0)
            cloud->setCurrentMicDevice(mics->getDevicePID(0));
        mics->release();
    }
}

void SpeakVideoFrame::refreshPictures()
{
    // Without a picture callback nothing is drawn, not even the pupil's own video.
    if (!m_render || !m_pictureCallback)
        return;
    const QPair<QString, QImage> latest = m_render->snapshot();
    const QString &userId = latest.first;
    const QImage &picture = latest.second;
    if (picture.isNull())
        return;
    // An empty id or the pupil's own id counts as the local frame. It is scaled into the label
    // keeping its aspect ratio: a 640 x 480 frame in a 400 x 400 label becomes 400 x 300.
    if (userId.isEmpty() || userId == m_inviteData.web_rtc.rtc_user_id) {
        const QImage scaled = picture.scaled(ui->video->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        ui->video->setPixmap(QPixmap::fromImage(scaled.copy()));
        ui->video->setAlignment(Qt::AlignCenter);
    } else if (userId == m_inviteData.teacher_rtc_user_id) {
        m_pictureCallback(picture);
    }
}

void SpeakVideoFrame::onFirstVideoFrame(const QString &userId)
{
    ZLOG << "first video frame of " << userId << " own rtc user " << m_inviteData.web_rtc.rtc_user_id;
    // Only the pupil's own, or an unnamed, first frame counts as a successful join; it is reported
    // as result 1.
    if (userId.isEmpty() || userId == m_inviteData.web_rtc.rtc_user_id)
        handleOnEnterRoom(1);
}

void SpeakVideoFrame::handleOnEnterRoom(int result)
{
    // The lesson info is dereferenced unchecked, so it must be set before any report.
    const zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    QUrlQuery query;
    if (result < 0)
        query.addQueryItem(QStringLiteral("student_cancel_reason"), tr("加入房间失败"));
    query.addQueryItem(QStringLiteral("lesson_id"), lesson->lesson_id);
    query.addQueryItem(QStringLiteral("student_lesson_token"), lesson->student_lesson_token);
    query.addQueryItem(QStringLiteral("invite_id"), m_inviteData.invite_id);
    // A negative result gives is_agree 2 with a cancel reason, any other gives 1. The device
    // status is always kDeviceJoin.
    query.addQueryItem(QStringLiteral("is_agree"), result < 0 ? QStringLiteral("2") : QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("student_course_id"), lesson->student_course_id);
    query.addQueryItem(QStringLiteral("student_device_status"), QString::number(kDeviceJoin));
    if (result < 0)
        emit signalVideoClose();

    m_postData = query.toString(QUrl::PrettyDecoded) + QStringLiteral("\r\n\r\n");
    // Marked pending and sent through postReport, which clears the mark first, so one report is
    // sent once.
    m_bReportPending = true;
    ZLOG << "join report, result " << result << ": " << m_postData;
    postReport();
}

void SpeakVideoFrame::postReport()
{
    if (!m_bReportPending)
        return;
    m_bReportPending = false;
    postForm(m_postData);
}

void SpeakVideoFrame::postForm(const QString &body)
{
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // The endpoint is the configuration value InvSpeak; the error and join reports both go there.
    const QUrl url = QUrl::fromUserInput(context->confValue(QStringLiteral("InvSpeak")));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The login token goes only to the school's own hosts.
    if (zorv::isSchoolUrl(url))
        request.setRawHeader("Authorization", context->token().toUtf8());
    request.setRawHeader("ZORV-ONLINE-VERSION", context->getApiVersion().toLocal8Bit());
    request.setRawHeader("APP-NAME", kAppName);

    // One network manager per frame, made on the first report.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->post(request, body.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [reply] {
        // deleteLater takes effect only back in the event loop, so the reply can still be read
        // below.
        reply->deleteLater();
        const QByteArray bytes = reply->readAll();
        // A reply that is not JSON gives an empty object. The result is only logged and nothing is
        // retried.
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        if (reply->error() != QNetworkReply::NoError)
            ZLOG_AS("SpeakVideoFrame::postForm") << "report failed: " << reply->errorString();
        ZLOG_AS("SpeakVideoFrame::postForm") << "report reply: " << object;
    });
}

void SpeakVideoFrame::onError(int errCode, const QString &message)
{
    // The room counts as gone, so closeInvVideo skips its layer calls. m_bNeedExitRoom stays true
    // so that closeInv still asks the layer to leave.
    m_bExitRoom = true;
    m_bNeedExitRoom = true;
    m_frameTimer->stop();

    QString text = message;
    int deviceStatus = kDeviceOther;
    for (const ErrorText &entry : kErrorTexts) {
        if (entry.code == errCode) {
            text = tr(entry.text);
            deviceStatus = entry.deviceStatus;
            break;
        }
    }
    ZLOG << "room error " << errCode << " " << message << " -> " << text;
    // The parent gets the text at once; the error report follows queued, and the video is closed.
    emit sigRTCErrToParent(text);
    emit signalSendError(text, deviceStatus);
    emit signalVideoClose();
}

void SpeakVideoFrame::sendError(const QString &error, int deviceStatus)
{
    ZLOG << "error report: " << error;
    // The video is closed on every call, but the report is sent only once per invite, until
    // closeInv clears m_bErrorSent.
    emit signalVideoClose();
    if (m_bErrorSent)
        return;
    m_bErrorSent = true;

    const zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("student_cancel_reason"), error);
    query.addQueryItem(QStringLiteral("lesson_id"), lesson->lesson_id);
    query.addQueryItem(QStringLiteral("student_lesson_token"), lesson->student_lesson_token);
    query.addQueryItem(QStringLiteral("invite_id"), m_inviteData.invite_id);
    query.addQueryItem(QStringLiteral("student_course_id"), lesson->student_course_id);
    query.addQueryItem(QStringLiteral("is_agree"), QStringLiteral("2"));
    query.addQueryItem(QStringLiteral("student_device_status"), QString::number(deviceStatus));
    const QString body = query.toString(QUrl::PrettyDecoded);
    ZLOG << "error report body: " << body;
    postForm(body);
}

void SpeakVideoFrame::onExitRoom(int reason)
{
    // Reason 0 answers our own exitRoom. It concerns the room in hand only
    // when it is the last answer awaited and no room was entered after that
    // leave; earlier answers belong to rooms already behind us. Removals by
    // the server (other reasons) concern the room we are in, and any leave of
    // it still awaited is answered by them.
    if (reason == 0) {
        if (m_awaitedLeaves.isEmpty()) {
            ZLOG << "room left answer with no leave awaited ignored, entry " << m_roomSerial;
            return;
        }
        // Example: leave at entry 3, awaited [3]; join gives entry 4; leave again, awaited [3, 4].
        // The first answer takes 3 and 4 is still awaited, so it is ignored. The second takes 4,
        // which equals the serial, so it is handled.
        const quint64 left = m_awaitedLeaves.takeFirst();
        if (!m_awaitedLeaves.isEmpty() || left != m_roomSerial) {
            ZLOG << "room left answer for an earlier leave ignored, entry " << m_roomSerial << " left entry "
                 << left << ", " << m_awaitedLeaves.size() << " more awaited";
            return;
        }
    } else {
        // A removal by the server answers any leave still awaited for the current room.
        m_awaitedLeaves.removeAll(m_roomSerial);
    }
    m_frameTimer->stop();
    QString text;
    switch (reason) {
    case 0:
        text = QStringLiteral("主动调用 exitRoom 退房");
        break;
    case 1:
        text = QStringLiteral("被服务器踢出当前房间");
        break;
    case 2:
        text = QStringLiteral("当前房间整个被解散");
        break;
    default:
        text = QStringLiteral("主动离开房间");
        break;
    }
    ZLOG << "room left: " << text;
    m_bExitRoom = true;
    // With no room left to leave, the next closeInv(true) emits sigExitRoom at once, without
    // calling the layer.
    m_bNeedExitRoom = false;

    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    cloud->startLocalPreview(nullptr);
    cloud->setLocalVideoRenderCallback(0, 0, nullptr);
    cloud->stopLocalPreview();
    cloud->stopAllRemoteView();
    // The owner is told only when the leave was asked with goBack.
    if (m_bGoBack)
        emit sigExitRoom(text);
}

void SpeakVideoFrame::closeInv(bool goBack)
{
    // Clearing the flag lets the next invite send its own error report and join again.
    m_bErrorSent = false;
    ZLOG << "closeInv goBack " << goBack << " need exit " << m_bNeedExitRoom;
    // With no room to leave (never entered, or already left), the owner is told at once and the
    // layer is not called.
    if (goBack && !m_bNeedExitRoom) {
        emit sigExitRoom(QString());
        return;
    }
    m_bExitRoom = false;
    m_bGoBack = goBack;
    // A room already being left is awaited once: the layer may answer every
    // leave asked or only the first, and a second entry awaited for the same
    // room would never be answered by the latter (a later answer finds nothing
    // awaited and is ignored).
    if (m_awaitedLeaves.contains(m_roomSerial))
        ZLOG << "room entry " << m_roomSerial << " already being left";
    else
        m_awaitedLeaves.append(m_roomSerial);
    // The layer's answer comes back later as type 3 and is handled by onExitRoom.
    zorv::rtc::sharedCloud()->exitRoom();
    ZLOG << "调用TXRCT接口exitRoom完成";
}

void SpeakVideoFrame::closeInvVideo()
{
    ui->video->setPixmap(QPixmap::fromImage(transparentPicture()));
    ui->video->setAlignment(Qt::AlignCenter);
    m_frameTimer->stop();
    // m_bExitRoom is set by onError and onExitRoom and cleared by closeInv; while it is set, the
    // layer calls below are skipped.
    if (m_bExitRoom)
        return;
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    cloud->stopLocalPreview();
    cloud->startLocalPreview(nullptr);
    cloud->setLocalVideoRenderCallback(0, 0, nullptr);
    // Unregisters the last remote user's frames; the id is empty if no remote user entered.
    cloud->setRemoteVideoRenderCallback(m_remoteUserId.toUtf8().constData(), 0, 0, nullptr);
}
