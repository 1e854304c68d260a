#pragma once

#include <cstdint>
#include <functional>

// Our own real-time audio/video layer: the room, device, preview and frame
// calls that the speaking seat and the device check make. The interface keeps
// the shape the client was written against (one shared cloud object, callbacks
// on the layer's own threads, frames pushed into a render callback); the
// backend behind it is chosen by CMake (a local one over Qt Multimedia for the
// client, a scripted fake for tests).

// Error codes reported through ITRTCCloudCallback::onError.
namespace TXLiteAVError {
constexpr int ERR_NULL = 0;
constexpr int ERR_CAMERA_START_FAIL = -1301;
constexpr int ERR_MIC_START_FAIL = -1302;
constexpr int ERR_SCREEN_CAPTURE_START_FAIL = -1308;
constexpr int ERR_SCREEN_CAPURE_UNSURPORT = -1309;
constexpr int ERR_CAMERA_NOT_AUTHORIZED = -1314;
constexpr int ERR_CAMERA_SET_PARAM_FAIL = -1315;
constexpr int ERR_CAMERA_OCCUPY = -1316;
constexpr int ERR_MIC_NOT_AUTHORIZED = -1317;
constexpr int ERR_MIC_SET_PARAM_FAIL = -1318;
constexpr int ERR_MIC_OCCUPY = -1319;
constexpr int ERR_MIC_STOP_FAIL = -1320;
constexpr int ERR_SPEAKER_START_FAIL = -1321;
constexpr int ERR_SPEAKER_SET_PARAM_FAIL = -1322;
constexpr int ERR_SPEAKER_STOP_FAIL = -1323;
constexpr int ERR_ROOM_ENTER_FAIL = -3301;
constexpr int ERR_ROOM_REQUEST_ENTER_ROOM_TIMEOUT = -3308;
constexpr int ERR_ENTER_ROOM_PARAM_NULL = -3316;
constexpr int ERR_SDK_APPID_INVALID = -3317;
constexpr int ERR_ROOM_ID_INVALID = -3318;
constexpr int ERR_USER_ID_INVALID = -3319;
constexpr int ERR_USER_SIG_INVALID = -3320;
constexpr int ERR_SERVER_INFO_SERVICE_SUSPENDED = -100013;
constexpr int ERR_SERVER_CENTER_NO_PRIVILEDGE_PUSH_SUB_VIDEO = -102015;
constexpr int ERR_SERVER_CENTER_ANOTHER_USER_PUSH_SUB_VIDEO = -102016;
} // namespace TXLiteAVError

// Codes passed as plain ints, as the client stores and forwards them.
enum TRTCVideoPixelFormat { TRTCVideoPixelFormat_Unknown = 0, TRTCVideoPixelFormat_I420 = 1,
                            TRTCVideoPixelFormat_Texture_2D = 2, TRTCVideoPixelFormat_BGRA32 = 3 };
enum TRTCVideoBufferType { TRTCVideoBufferType_Unknown = 0, TRTCVideoBufferType_Buffer = 1,
                           TRTCVideoBufferType_Texture = 3 };
enum TRTCVideoStreamType { TRTCVideoStreamTypeBig = 0, TRTCVideoStreamTypeSmall = 1,
                           TRTCVideoStreamTypeSub = 2 };
enum TRTCRoleType { TRTCRoleAnchor = 20, TRTCRoleAudience = 21 };
enum TRTCAppScene { TRTCAppSceneVideoCall = 0, TRTCAppSceneLIVE = 1 };
enum TRTCVideoFillMode { TRTCVideoFillMode_Fill = 0, TRTCVideoFillMode_Fit = 1 };
enum TRTCVideoResolution { TRTCVideoResolution_640_360 = 108, TRTCVideoResolution_320_240 = 56 };

// A window handle; the client always passes none (pictures come through the
// render callbacks).
using TXView = void *;

// One video frame. For buffer type 1 `data` holds `length` bytes of
// width x height pixels, rows without padding; valid only during the call.
struct TRTCVideoFrame
{
    int videoFormat = TRTCVideoPixelFormat_Unknown;
    int bufferType = TRTCVideoBufferType_Unknown;
    char *data = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t timestamp = 0;
    int rotation = 0;
};

// What a room is entered with.
struct TRTCParams
{
    uint32_t sdkAppId = 0;
    const char *userId = nullptr;
    const char *userSig = nullptr;
    uint32_t roomId = 0;
    int role = TRTCRoleAnchor;
    const char *streamId = nullptr;
    const char *userDefineRecordId = nullptr;
    const char *privateMapKey = nullptr;
    const char *businessInfo = nullptr;
};

struct TRTCVideoEncParam
{
    int videoResolution = TRTCVideoResolution_640_360;
    int resMode = 0;
    uint32_t videoFps = 15;
    uint32_t videoBitrate = 550;
    bool enableAdjustRes = false;
};

struct TRTCNetworkQosParam
{
    int preference = 0;
    int controlMode = 0;
};

// One device: a name for people and an id the layer understands.
class ITRTCDeviceInfo
{
public:
    virtual const char *getDeviceName() = 0;
    virtual const char *getDevicePID() = 0;
    // Ends the object; it must not be used afterwards.
    virtual void release() = 0;

protected:
    virtual ~ITRTCDeviceInfo() = default;
};

// A snapshot of the devices of one kind, in the layer's order.
class ITRTCDeviceCollection
{
public:
    virtual uint32_t getCount() = 0;
    // Texts stay valid until release(); out-of-range indices give "".
    virtual const char *getDeviceName(uint32_t index) = 0;
    virtual const char *getDevicePID(uint32_t index) = 0;
    virtual void release() = 0;

protected:
    virtual ~ITRTCDeviceCollection() = default;
};

// Room events. Called on the layer's own threads, never after the cloud that
// calls them is destroyed or after removeCallback returned. Texts are UTF-8
// and valid only during the call. Default bodies do nothing.
class ITRTCCloudCallback
{
public:
    virtual ~ITRTCCloudCallback() = default;

    virtual void onError(int errCode, const char *errMsg, void *extraInfo) = 0;
    virtual void onWarning(int warningCode, const char *warningMsg, void *extraInfo) = 0;
    virtual void onEnterRoom(int result) = 0;
    virtual void onExitRoom(int reason) = 0;
    virtual void onSwitchRole(int /*errCode*/, const char * /*errMsg*/) {}
    virtual void onConnectOtherRoom(const char * /*userId*/, int /*errCode*/, const char * /*errMsg*/) {}
    virtual void onDisconnectOtherRoom(int /*errCode*/, const char * /*errMsg*/) {}
    virtual void onRemoteUserEnterRoom(const char * /*userId*/) {}
    virtual void onRemoteUserLeaveRoom(const char * /*userId*/, int /*reason*/) {}
    virtual void onUserVideoAvailable(const char * /*userId*/, bool /*available*/) {}
    virtual void onUserSubStreamAvailable(const char * /*userId*/, bool /*available*/) {}
    virtual void onUserAudioAvailable(const char * /*userId*/, bool /*available*/) {}
    virtual void onFirstVideoFrame(const char * /*userId*/, int /*streamType*/, int /*width*/,
                                   int /*height*/) {}
    virtual void onFirstAudioFrame(const char * /*userId*/) {}
    virtual void onSendFirstLocalVideoFrame(int /*streamType*/) {}
    virtual void onSendFirstLocalAudioFrame() {}
    virtual void onUserEnter(const char * /*userId*/) {}
    virtual void onUserExit(const char * /*userId*/, int /*reason*/) {}
    virtual void onConnectionLost() {}
    virtual void onTryToReconnect() {}
    virtual void onConnectionRecovery() {}
    virtual void onCameraDidReady() {}
    virtual void onMicDidReady() {}
    virtual void onDeviceChange(const char * /*deviceId*/, int /*type*/, int /*state*/) {}
};

// Receives video frames, on the layer's threads, until the callback is cleared.
class ITRTCVideoRenderCallback
{
public:
    virtual ~ITRTCVideoRenderCallback() = default;
    virtual void onRenderVideoFrame(const char *userId, int streamType, TRTCVideoFrame *frame) = 0;
};

// The room, device and preview operations the client calls.
class ITRTCCloud
{
public:
    virtual void addCallback(ITRTCCloudCallback *callback) = 0;
    // Returns once no call to `callback` runs any more.
    virtual void removeCallback(ITRTCCloudCallback *callback) = 0;

    virtual void enterRoom(const TRTCParams &params, int scene) = 0;
    virtual void exitRoom() = 0;

    virtual void setVideoEncoderParam(const TRTCVideoEncParam &param) = 0;
    virtual void setNetworkQosParam(const TRTCNetworkQosParam &param) = 0;

    virtual void startLocalPreview(TXView view) = 0;
    virtual void stopLocalPreview() = 0;
    virtual void startLocalAudio() = 0;
    virtual void stopLocalAudio() = 0;
    virtual void startRemoteView(const char *userId, TXView view) = 0;
    virtual void stopRemoteView(const char *userId) = 0;
    virtual void stopAllRemoteView() = 0;
    virtual void setRemoteViewFillMode(const char *userId, int mode) = 0;

    // A null callback (with format and buffer type 0) clears it; clearing
    // returns once no frame call to the old object runs any more.
    virtual int setLocalVideoRenderCallback(int pixelFormat, int bufferType,
                                            ITRTCVideoRenderCallback *callback) = 0;
    virtual int setRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType,
                                             ITRTCVideoRenderCallback *callback) = 0;

    // The caller releases the result. Never null.
    virtual ITRTCDeviceCollection *getCameraDevicesList() = 0;
    virtual ITRTCDeviceCollection *getMicDevicesList() = 0;
    virtual void setCurrentCameraDevice(const char *deviceId) = 0;
    virtual void setCurrentMicDevice(const char *deviceId) = 0;
    // The current camera, or null when there is none; the caller releases it.
    virtual ITRTCDeviceInfo *getCurrentCameraDevice() = 0;

protected:
    virtual ~ITRTCCloud() = default;
    friend void destroyTRTCShareInstance();
};

// The one cloud object of the process, made on first call by the installed
// factory (the backend chosen at build time unless a test installed another).
ITRTCCloud *getTRTCShareInstance();
// Ends the shared object: when it returns no callback of it runs or follows.
// The next getTRTCShareInstance() makes a new one.
void destroyTRTCShareInstance();

namespace zorv::rtc {

// The factory seam: tests install their backend before the first
// getTRTCShareInstance(). An empty function restores the built-in backend.
using CloudFactory = std::function<ITRTCCloud *()>;
void setCloudFactory(CloudFactory factory);

// The client's cache of the shared instance: sharedCloud() fetches one when
// none is cached; cachedCloud() never fetches; destroySharedCloud() destroys
// the cached one (if any) and clears the cache. GUI thread.
ITRTCCloud *sharedCloud();
ITRTCCloud *cachedCloud();
void destroySharedCloud();

// Made by the built-in backend (trtccloud_<backend>.cpp).
ITRTCCloud *createDefaultCloud();

} // namespace zorv::rtc
