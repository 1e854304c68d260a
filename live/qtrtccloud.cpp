/*
 * Each room event of the real-time layer becomes one ZORVTrtcMsg, marked by a type code and filled
 * only with that event's fields, and is emitted as SigTrtcCallBack. The receiver dispatches on the
 * code: 0 error, 1 warning, 2 room entered, 3 room left, 4 and 5 user enter and exit, 6 and 7
 * remote user enter and leave, 8 first video frame, 9 video availability. C strings from the layer
 * are copied into QString at once, so the record keeps no pointer into the layer's strings; only
 * extraInfo is passed on as the raw pointer it came as.
 */
#include "live/qtrtccloud.h"

namespace {

// A null C string from the layer becomes an empty QString instead of being handed to fromUtf8.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "");
}

} // namespace

QTRTCCloud::QTRTCCloud() = default;

QTRTCCloud::~QTRTCCloud()
{
    if (ITRTCCloud *cloud = zorv::rtc::cachedCloud()) {
        cloud->removeCallback(this);
        zorv::rtc::destroySharedCloud();
    }
}

void QTRTCCloud::onError(int errCode, const char *errMsg, void *extraInfo)
{
    ZORVTrtcMsg msg;
    msg.type = 0;
    msg.errCode = errCode;
    msg.message = text(errMsg);
    msg.extraInfo = extraInfo;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onWarning(int warningCode, const char *warningMsg, void *extraInfo)
{
    ZORVTrtcMsg msg;
    msg.type = 1;
    msg.warningCode = warningCode;
    msg.message = text(warningMsg);
    msg.extraInfo = extraInfo;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onEnterRoom(int result)
{
    ZORVTrtcMsg msg;
    msg.type = 2;
    msg.result = result;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onExitRoom(int reason)
{
    ZORVTrtcMsg msg;
    msg.type = 3;
    msg.reason = reason;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onRemoteUserEnterRoom(const char *userId)
{
    ZORVTrtcMsg msg;
    msg.type = 6;
    msg.userId = text(userId);
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onRemoteUserLeaveRoom(const char *userId, int reason)
{
    ZORVTrtcMsg msg;
    msg.type = 7;
    msg.userId = text(userId);
    msg.reason = reason;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onUserVideoAvailable(const char *userId, bool available)
{
    ZORVTrtcMsg msg;
    msg.type = 9;
    msg.userId = text(userId);
    msg.available = available;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onFirstVideoFrame(const char *userId, int streamType, int width, int height)
{
    ZORVTrtcMsg msg;
    msg.type = 8;
    msg.userId = text(userId);
    msg.streamType = streamType;
    msg.width = width;
    msg.height = height;
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onUserEnter(const char *userId)
{
    ZORVTrtcMsg msg;
    msg.type = 4;
    msg.userId = text(userId);
    emit SigTrtcCallBack(msg);
}

void QTRTCCloud::onUserExit(const char *userId, int reason)
{
    ZORVTrtcMsg msg;
    msg.type = 5;
    msg.userId = text(userId);
    msg.reason = reason;
    emit SigTrtcCallBack(msg);
}
