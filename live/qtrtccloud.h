#pragma once

#include <QObject>

#include "live/zorvtrtcmsg.h"
#include "platform/rtc/trtccloud.h"

// Turns the room events of the real-time layer into one Qt signal. The layer
// calls the overrides on its own threads; each only builds a record and emits,
// so a receiver on the GUI thread gets it queued.
class QTRTCCloud : public QObject, public ITRTCCloudCallback
{
    Q_OBJECT
public:
    QTRTCCloud();
    // Unregisters from the cached shared instance and destroys it, when one is
    // cached; it never fetches a new instance just for that.
    ~QTRTCCloud() override;

    void onError(int errCode, const char *errMsg, void *extraInfo) override;
    void onWarning(int warningCode, const char *warningMsg, void *extraInfo) override;
    void onEnterRoom(int result) override;
    void onExitRoom(int reason) override;
    void onRemoteUserEnterRoom(const char *userId) override;
    void onRemoteUserLeaveRoom(const char *userId, int reason) override;
    void onUserVideoAvailable(const char *userId, bool available) override;
    void onFirstVideoFrame(const char *userId, int streamType, int width, int height) override;
    void onUserEnter(const char *userId) override;
    void onUserExit(const char *userId, int reason) override;

signals:
    void SigTrtcCallBack(ZORVTrtcMsg msg);
};
