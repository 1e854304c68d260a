#pragma once

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtc/trtccloud.h"

namespace kavolo::test {

// One call the client made on the fake, with its arguments (texts as QString,
// numbers as int, room parameters as a QVariantMap).
struct RtcCall
{
    QString name;
    QVariantList args;
};

struct FakeRtcDevice
{
    QString name;
    QString id;
};

// What a new fake starts with and how it answers by itself.
struct FakeRtcScript
{
    QVector<FakeRtcDevice> cameras{{QStringLiteral("Fake Camera"), QStringLiteral("/dev/fake-video0")}};
    QVector<FakeRtcDevice> mics{{QStringLiteral("Fake Microphone"), QStringLiteral("fake-mic-0")}};
    // enterRoom answers onEnterRoom(enterResult).
    bool answerEnterRoom = true;
    int enterResult = 0;
    // The first startLocalPreview inside an entered room answers onFirstVideoFrame("").
    bool answerFirstFrame = true;
    // While the preview runs and a local render callback is set, test-pattern
    // frames go to it with user id "".
    bool sendLocalFrames = true;
    // After a successful entry this user enters (onRemoteUserEnterRoom,
    // onUserVideoAvailable true) and sends frames while its render callback is set.
    QString remoteUser;
    // exitRoom answers onExitRoom(exitReason).
    bool answerExitRoom = true;
    // Only the first exitRoom after an enterRoom is answered: a layer that
    // answers the leave of a room once, however often it was asked.
    bool answerExitOncePerRoom = false;
    int exitReason = 0;
    int frameIntervalMs = 40;
    QSize frameSize{320, 240};
};

// A scripted backend of the real-time layer for tests. It records every call,
// lists scripted devices, and fires callbacks and frames from a thread of its
// own, as the real layer does. Install it before anything fetches the shared
// instance; each getTRTCShareInstance() after a destroy makes a new one.
class FakeTRTCCloud final : public ITRTCCloud
{
public:
    // Installs the factory; new instances copy `script`.
    static void install(const FakeRtcScript &script = {});
    static void setScript(const FakeRtcScript &script);
    // The live instance (null when none exists) and how many were made.
    static FakeTRTCCloud *current();
    static int createdCount();

    // The coloured bars every local frame shows; remote frames show `tint`.
    static QImage testPattern(const QSize &size, const QColor &tint = QColor());

    explicit FakeTRTCCloud(const FakeRtcScript &script);

    QVector<RtcCall> calls() const;
    QVector<RtcCall> calls(const QString &name) const;
    int count(const QString &name) const;
    void clearCalls();
    // Waits (keeping the caller's events flowing) until `name` was called.
    bool waitForCall(const QString &name, int timeoutMs = 30000) const;
    // The callbacks registered right now.
    int callbackCount() const;
    // Calls of any callback still running or queued on the fake's thread.
    bool idle() const;

    // Fires on the fake's own thread, once for every registered callback.
    void fire(std::function<void(ITRTCCloudCallback *)> call);
    // Sends one frame of `image` (any format) to the render callback of
    // `userId` ("" the local one) from the fake's thread.
    void sendFrame(const QString &userId, const QImage &image, int bufferType = TRTCVideoBufferType_Buffer);

    // ITRTCCloud
    void addCallback(ITRTCCloudCallback *callback) override;
    void removeCallback(ITRTCCloudCallback *callback) override;
    void enterRoom(const TRTCParams &params, int scene) override;
    void exitRoom() override;
    void setVideoEncoderParam(const TRTCVideoEncParam &param) override;
    void setNetworkQosParam(const TRTCNetworkQosParam &param) override;
    void startLocalPreview(TXView view) override;
    void stopLocalPreview() override;
    void startLocalAudio() override;
    void stopLocalAudio() override;
    void startRemoteView(const char *userId, TXView view) override;
    void stopRemoteView(const char *userId) override;
    void stopAllRemoteView() override;
    void setRemoteViewFillMode(const char *userId, int mode) override;
    int setLocalVideoRenderCallback(int pixelFormat, int bufferType, ITRTCVideoRenderCallback *callback) override;
    int setRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType,
                                     ITRTCVideoRenderCallback *callback) override;
    ITRTCDeviceCollection *getCameraDevicesList() override;
    ITRTCDeviceCollection *getMicDevicesList() override;
    void setCurrentCameraDevice(const char *deviceId) override;
    void setCurrentMicDevice(const char *deviceId) override;
    ITRTCDeviceInfo *getCurrentCameraDevice() override;

protected:
    ~FakeTRTCCloud() override;

private:
    void record(const QString &name, const QVariantList &args = {});
    void post(std::function<void()> job);
    void run();
    void dispatch(const std::function<void(ITRTCCloudCallback *)> &call);
    void deliver(const std::string &userId, const QImage &image, int bufferType);
    void sendPatternFrames();

    FakeRtcScript m_script;

    mutable QMutex m_callMutex;
    QVector<RtcCall> m_calls;

    // Held while a callback runs: removeCallback returns only after it.
    mutable std::mutex m_callbackMutex;
    std::vector<ITRTCCloudCallback *> m_callbacks;
    // Held while a frame call runs: clearing a render callback waits for it.
    std::mutex m_renderMutex;
    ITRTCVideoRenderCallback *m_localRender = nullptr;
    std::map<std::string, ITRTCVideoRenderCallback *> m_remoteRenders;

    // The fake's thread and its job queue.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
    // Fake thread only: whose turn the next pattern frame is.
    bool m_remoteTurn = false;

    // State of the pretended room and devices (guarded by m_stateMutex).
    mutable std::mutex m_stateMutex;
    bool m_inRoom = false;
    // An enterRoom whose room no exitRoom has left yet.
    bool m_roomToLeave = false;
    bool m_firstFrameSent = false;
    bool m_previewRunning = false;
    std::string m_cameraId;
    std::string m_micId;
};

} // namespace kavolo::test
