// The local backend: real device lists and a camera preview through Qt
// Multimedia. There is no room service behind it, so entering a room fails
// with ERR_ROOM_ENTER_FAIL and leaving always succeeds at once.

#include "platform/rtc/trtccloud.h"

#include <QAbstractVideoSurface>
#include <QAudioDeviceInfo>
#include <QCamera>
#include <QCameraInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class DeviceCollection final : public ITRTCDeviceCollection
{
public:
    // (name, id) pairs in the system's order.
    explicit DeviceCollection(std::vector<std::pair<std::string, std::string>> devices)
        : m_devices(std::move(devices))
    {
    }
    uint32_t getCount() override { return static_cast<uint32_t>(m_devices.size()); }
    const char *getDeviceName(uint32_t index) override
    {
        return index < m_devices.size() ? m_devices[index].first.c_str() : "";
    }
    const char *getDevicePID(uint32_t index) override
    {
        return index < m_devices.size() ? m_devices[index].second.c_str() : "";
    }
    void release() override { delete this; }

private:
    std::vector<std::pair<std::string, std::string>> m_devices;
};

class DeviceInfo final : public ITRTCDeviceInfo
{
public:
    DeviceInfo(std::string name, std::string id) : m_name(std::move(name)), m_id(std::move(id)) {}
    const char *getDeviceName() override { return m_name.c_str(); }
    const char *getDevicePID() override { return m_id.c_str(); }
    void release() override { delete this; }

private:
    std::string m_name;
    std::string m_id;
};

// Receives the camera's frames on the backend's thread and hands each one,
// as 32-bit ARGB, to `sink`.
class FrameSurface final : public QAbstractVideoSurface
{
public:
    explicit FrameSurface(std::function<void(const QImage &)> sink) : m_sink(std::move(sink)) {}

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_ARGB32, QVideoFrame::Format_RGB32, QVideoFrame::Format_BGRA32,
                QVideoFrame::Format_RGB24, QVideoFrame::Format_YUV420P, QVideoFrame::Format_YV12,
                QVideoFrame::Format_NV12, QVideoFrame::Format_UYVY, QVideoFrame::Format_YUYV};
    }

    bool present(const QVideoFrame &frame) override
    {
        QImage image = frame.image();
        if (image.isNull())
            return true; // a format Qt cannot turn into a picture: skip the frame
        m_sink(image.convertToFormat(QImage::Format_ARGB32));
        return true;
    }

private:
    std::function<void(const QImage &)> m_sink;
};

class LocalTRTCCloud final : public ITRTCCloud
{
public:
    LocalTRTCCloud();
    ~LocalTRTCCloud() override;

    void addCallback(ITRTCCloudCallback *callback) override;
    void removeCallback(ITRTCCloudCallback *callback) override;
    void enterRoom(const TRTCParams &params, int scene) override;
    void exitRoom() override;
    void setVideoEncoderParam(const TRTCVideoEncParam &) override {}
    void setNetworkQosParam(const TRTCNetworkQosParam &) override {}
    void startLocalPreview(TXView view) override;
    void stopLocalPreview() override;
    void startLocalAudio() override {}
    void stopLocalAudio() override {}
    void startRemoteView(const char *, TXView) override {}
    void stopRemoteView(const char *) override {}
    void stopAllRemoteView() override {}
    void setRemoteViewFillMode(const char *, int) override {}
    int setLocalVideoRenderCallback(int pixelFormat, int bufferType,
                                    ITRTCVideoRenderCallback *callback) override;
    int setRemoteVideoRenderCallback(const char *, int, int, ITRTCVideoRenderCallback *) override
    {
        return 0;
    }
    ITRTCDeviceCollection *getCameraDevicesList() override;
    ITRTCDeviceCollection *getMicDevicesList() override;
    void setCurrentCameraDevice(const char *deviceId) override;
    void setCurrentMicDevice(const char *deviceId) override;
    ITRTCDeviceInfo *getCurrentCameraDevice() override;

private:
    // Runs `job` on the backend's thread, without waiting.
    void post(std::function<void()> job);
    // Calls every registered callback; backend thread.
    void dispatch(const std::function<void(ITRTCCloudCallback *)> &call);
    // Backend thread.
    void openCamera();
    void closeCamera();
    void deliverFrame(const QImage &image);
    QCameraInfo chosenCamera() const;

    // The backend's thread and the object whose affinity it is.
    QThread m_thread;
    QObject *m_context = nullptr;

    // Guards m_callbacks; held while a callback runs, so removeCallback
    // returns only when no call to the removed object is in flight.
    QMutex m_callbackMutex;
    std::vector<ITRTCCloudCallback *> m_callbacks;

    // Guards m_localRender; held during every frame call for the same reason.
    QMutex m_renderMutex;
    ITRTCVideoRenderCallback *m_localRender = nullptr;

    // Guards the chosen devices (written on the GUI thread, read on the backend's).
    mutable QMutex m_deviceMutex;
    QByteArray m_cameraId;
    QByteArray m_micId;

    // Backend thread only.
    QCamera *m_camera = nullptr;
    FrameSurface *m_surface = nullptr;
    bool m_previewWanted = false;
};

LocalTRTCCloud::LocalTRTCCloud()
{
    m_thread.setObjectName(QStringLiteral("trtc-local"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

LocalTRTCCloud::~LocalTRTCCloud()
{
    // The camera objects belong to the backend's thread: end them there, then
    // stop the thread. Jobs still queued after that never run, so no callback
    // follows the destruction.
    QMetaObject::invokeMethod(m_context, [this] { closeCamera(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void LocalTRTCCloud::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void LocalTRTCCloud::dispatch(const std::function<void(ITRTCCloudCallback *)> &call)
{
    QMutexLocker lock(&m_callbackMutex);
    for (ITRTCCloudCallback *callback : m_callbacks)
        call(callback);
}

void LocalTRTCCloud::addCallback(ITRTCCloudCallback *callback)
{
    QMutexLocker lock(&m_callbackMutex);
    if (callback && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end())
        m_callbacks.push_back(callback);
}

void LocalTRTCCloud::removeCallback(ITRTCCloudCallback *callback)
{
    QMutexLocker lock(&m_callbackMutex);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

void LocalTRTCCloud::enterRoom(const TRTCParams &, int)
{
    post([this] {
        dispatch([](ITRTCCloudCallback *callback) {
            callback->onError(TXLiteAVError::ERR_ROOM_ENTER_FAIL, "no room service is available", nullptr);
        });
    });
}

void LocalTRTCCloud::exitRoom()
{
    post([this] { dispatch([](ITRTCCloudCallback *callback) { callback->onExitRoom(0); }); });
}

void LocalTRTCCloud::startLocalPreview(TXView)
{
    post([this] {
        m_previewWanted = true;
        if (!m_camera)
            openCamera();
    });
}

void LocalTRTCCloud::stopLocalPreview()
{
    post([this] {
        m_previewWanted = false;
        closeCamera();
    });
}

int LocalTRTCCloud::setLocalVideoRenderCallback(int pixelFormat, int bufferType,
                                                ITRTCVideoRenderCallback *callback)
{
    // Frames are handed out as BGRA bytes in memory only.
    if (callback && (pixelFormat != TRTCVideoPixelFormat_BGRA32 || bufferType != TRTCVideoBufferType_Buffer))
        return -1;
    QMutexLocker lock(&m_renderMutex);
    m_localRender = callback;
    return 0;
}

QCameraInfo LocalTRTCCloud::chosenCamera() const
{
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    QMutexLocker lock(&m_deviceMutex);
    for (const QCameraInfo &info : cameras) {
        if (info.deviceName().toUtf8() == m_cameraId)
            return info;
    }
    return cameras.isEmpty() ? QCameraInfo() : cameras.first();
}

void LocalTRTCCloud::openCamera()
{
    const QCameraInfo info = chosenCamera();
    if (info.isNull())
        return; // no camera: the preview simply stays dark
    m_surface = new FrameSurface([this](const QImage &image) { deliverFrame(image); });
    m_camera = new QCamera(info);
    m_camera->setViewfinder(m_surface);
    m_camera->start();
}

void LocalTRTCCloud::closeCamera()
{
    if (m_camera) {
        m_camera->stop();
        delete m_camera;
        m_camera = nullptr;
    }
    delete m_surface;
    m_surface = nullptr;
}

void LocalTRTCCloud::deliverFrame(const QImage &image)
{
    QMutexLocker lock(&m_renderMutex);
    if (!m_localRender)
        return;
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    // ARGB32 rows of a QImage carry no padding: 4 bytes per pixel is already 32-bit aligned.
    frame.data = const_cast<char *>(reinterpret_cast<const char *>(image.constBits()));
    frame.length = static_cast<uint32_t>(image.sizeInBytes());
    frame.width = static_cast<uint32_t>(image.width());
    frame.height = static_cast<uint32_t>(image.height());
    m_localRender->onRenderVideoFrame("", TRTCVideoStreamTypeBig, &frame);
}

ITRTCDeviceCollection *LocalTRTCCloud::getCameraDevicesList()
{
    std::vector<std::pair<std::string, std::string>> devices;
    for (const QCameraInfo &info : QCameraInfo::availableCameras())
        devices.emplace_back(info.description().toStdString(), info.deviceName().toStdString());
    return new DeviceCollection(std::move(devices));
}

ITRTCDeviceCollection *LocalTRTCCloud::getMicDevicesList()
{
    // The device check lists microphones by their device name, so that name is
    // both the text and the id here.
    std::vector<std::pair<std::string, std::string>> devices;
    for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
        devices.emplace_back(info.deviceName().toStdString(), info.deviceName().toStdString());
    return new DeviceCollection(std::move(devices));
}

void LocalTRTCCloud::setCurrentCameraDevice(const char *deviceId)
{
    {
        QMutexLocker lock(&m_deviceMutex);
        m_cameraId = QByteArray(deviceId ? deviceId : "");
    }
    // A running preview moves to the new camera.
    post([this] {
        if (!m_previewWanted)
            return;
        closeCamera();
        openCamera();
    });
}

void LocalTRTCCloud::setCurrentMicDevice(const char *deviceId)
{
    QMutexLocker lock(&m_deviceMutex);
    m_micId = QByteArray(deviceId ? deviceId : "");
}

ITRTCDeviceInfo *LocalTRTCCloud::getCurrentCameraDevice()
{
    const QCameraInfo info = chosenCamera();
    if (info.isNull())
        return nullptr;
    return new DeviceInfo(info.description().toStdString(), info.deviceName().toStdString());
}

} // namespace

namespace zorv::rtc {

ITRTCCloud *createDefaultCloud()
{
    return new LocalTRTCCloud;
}

} // namespace zorv::rtc
