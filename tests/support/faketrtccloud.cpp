#include "faketrtccloud.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace kavolo::test {

namespace {

// Guards g_script and g_current, which the static methods, the factory, every constructor and
// every destructor all touch.
std::mutex g_fakeMutex;
FakeRtcScript g_script;
FakeTRTCCloud *g_current = nullptr;
// Counts constructions only; being atomic, createdCount reads it without the lock.
std::atomic<int> g_created{0};

// A null C string becomes an empty QString, so recorded arguments never carry a null pointer.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Copies names and ids into owned strings so the returned pointers stay valid until release; an
// index at or past the count yields "" instead of reading out of range.
class FakeCollection final : public ITRTCDeviceCollection
{
public:
    explicit FakeCollection(const QVector<FakeRtcDevice> &devices)
    {
        for (const FakeRtcDevice &device : devices)
            m_devices.emplace_back(device.name.toStdString(), device.id.toStdString());
    }
    uint32_t getCount() override { return static_cast<uint32_t>(m_devices.size()); }
    const char *getDeviceName(uint32_t i) override { return i < m_devices.size() ? m_devices[i].first.c_str() : ""; }
    const char *getDevicePID(uint32_t i) override { return i < m_devices.size() ? m_devices[i].second.c_str() : ""; }
    // The caller owns the collection until it calls release, which deletes it.
    void release() override { delete this; }

private:
    std::vector<std::pair<std::string, std::string>> m_devices;
};

class FakeDeviceInfo final : public ITRTCDeviceInfo
{
public:
    FakeDeviceInfo(std::string name, std::string id) : m_name(std::move(name)), m_id(std::move(id)) {}
    const char *getDeviceName() override { return m_name.c_str(); }
    const char *getDevicePID() override { return m_id.c_str(); }
    void release() override { delete this; }

private:
    std::string m_name;
    std::string m_id;
};

} // namespace

// The factory copies the script under the lock at each creation, so a later setScript changes only
// instances made after it, never a live one.
void FakeTRTCCloud::install(const FakeRtcScript &script)
{
    setScript(script);
    zorv::rtc::setCloudFactory([] {
        FakeRtcScript copy;
        {
            std::lock_guard<std::mutex> lock(g_fakeMutex);
            copy = g_script;
        }
        return new FakeTRTCCloud(copy);
    });
}

void FakeTRTCCloud::setScript(const FakeRtcScript &script)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    g_script = script;
}

FakeTRTCCloud *FakeTRTCCloud::current()
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    return g_current;
}

int FakeTRTCCloud::createdCount()
{
    return g_created.load();
}

// A valid tint fills the whole image with one colour. Otherwise seven bars are drawn, each edge at
// width*i/7 so the bars cover the full width with no gap; for width 320 the first bar spans 0–45
// and the second 45–91.
QImage FakeTRTCCloud::testPattern(const QSize &size, const QColor &tint)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    if (tint.isValid()) {
        painter.fillRect(image.rect(), tint);
        return image;
    }
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    const int count = int(sizeof(bars) / sizeof(bars[0]));
    for (int i = 0; i < count; ++i) {
        const int left = size.width() * i / count;
        const int right = size.width() * (i + 1) / count;
        painter.fillRect(QRect(left, 0, right - left, size.height()), bars[i]);
    }
    return image;
}

// The worker thread starts before this instance becomes current; the newest instance always
// replaces any earlier one as current.
FakeTRTCCloud::FakeTRTCCloud(const FakeRtcScript &script) : m_script(script)
{
    m_thread = std::thread([this] { run(); });
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    g_current = this;
    ++g_created;
}

// Current is cleared only if it still points here, so destroying an older instance leaves a newer
// one current. m_stopping is set under the queue lock before the notify, so the worker cannot miss
// it and post rejects later jobs. A job already running finishes before join returns.
FakeTRTCCloud::~FakeTRTCCloud()
{
    {
        std::lock_guard<std::mutex> lock(g_fakeMutex);
        if (g_current == this)
            g_current = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = true;
        m_jobs.clear(); // what was not fired yet never is
    }
    m_queueChanged.notify_all();
    m_thread.join();
}

void FakeTRTCCloud::record(const QString &name, const QVariantList &args)
{
    QMutexLocker lock(&m_callMutex);
    m_calls.append({name, args});
}

// Returns a copy taken under the lock, so callers can iterate over it while other threads keep
// recording.
QVector<RtcCall> FakeTRTCCloud::calls() const
{
    QMutexLocker lock(&m_callMutex);
    return m_calls;
}

// Filters a snapshot; count builds the same filtered copy and takes its size.
QVector<RtcCall> FakeTRTCCloud::calls(const QString &name) const
{
    QVector<RtcCall> result;
    for (const RtcCall &call : calls()) {
        if (call.name == name)
            result.append(call);
    }
    return result;
}

int FakeTRTCCloud::count(const QString &name) const
{
    return calls(name).size();
}

void FakeTRTCCloud::clearCalls()
{
    QMutexLocker lock(&m_callMutex);
    m_calls.clear();
}

// Polls in rounds of up to 20 ms of event processing plus 5 ms of sleep, so queued signals raised
// by callbacks reach the test's objects. The count is checked before the deadline, so a call
// recorded by the final check still counts, and a zero timeout still checks once.
bool FakeTRTCCloud::waitForCall(const QString &name, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(name) == 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int FakeTRTCCloud::callbackCount() const
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    return static_cast<int>(m_callbacks.size());
}

// m_busy covers a job that has been popped but is still running, which an empty queue alone would
// hide.
bool FakeTRTCCloud::idle() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_jobs.empty() && !m_busy;
}

// Jobs posted once the destructor has begun are dropped without running.
void FakeTRTCCloud::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_queueChanged.notify_all();
}

// The interval has a floor of 5 ms, so a frameIntervalMs of 0 or 2 gives 5 ms. Jobs take priority
// over frames and do not move the deadline, so a steady stream of jobs delays frames. The lock is
// released while a job or frame runs, so post and idle do not block on it.
void FakeTRTCCloud::run()
{
    const auto interval = std::chrono::milliseconds(std::max(5, m_script.frameIntervalMs));
    auto nextFrame = std::chrono::steady_clock::now() + interval;
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_stopping) {
        m_queueChanged.wait_until(lock, nextFrame, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            break;
        if (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_busy = false;
            continue;
        }
        // The next deadline is set before sending, so the time spent sending counts toward the
        // interval.
        nextFrame = std::chrono::steady_clock::now() + interval;
        lock.unlock();
        sendPatternFrames();
        lock.lock();
    }
}

// m_callbackMutex is held for the whole pass, so removeCallback waits until the dispatch ends; a
// callback must not call addCallback or removeCallback on this fake from inside, because the mutex
// is not recursive.
void FakeTRTCCloud::dispatch(const std::function<void(ITRTCCloudCallback *)> &call)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    for (ITRTCCloudCallback *callback : m_callbacks)
        call(callback);
}

// Wraps the call in a queued job, so it runs on the worker after earlier jobs; enterRoom's
// onEnterRoom therefore reaches callbacks before onRemoteUserEnterRoom.
void FakeTRTCCloud::fire(std::function<void(ITRTCCloudCallback *)> call)
{
    post([this, call = std::move(call)] { dispatch(call); });
}

// The image is converted here on the caller's thread and captured by value, so the caller may
// change its own image afterwards.
void FakeTRTCCloud::sendFrame(const QString &userId, const QImage &image, int bufferType)
{
    const std::string user = userId.toStdString();
    const QImage frame = image.convertToFormat(QImage::Format_ARGB32);
    post([this, user, frame, bufferType] { deliver(user, frame, bufferType); });
}

// An empty user id selects the local render; an unknown user or an unset callback drops the frame.
// m_renderMutex is held through onRenderVideoFrame, so changing a render callback waits for a
// frame being delivered. The frame points into the image's buffer, and that pointer is valid only
// during the call.
void FakeTRTCCloud::deliver(const std::string &userId, const QImage &image, int bufferType)
{
    std::lock_guard<std::mutex> lock(m_renderMutex);
    ITRTCVideoRenderCallback *render = nullptr;
    if (userId.empty()) {
        render = m_localRender;
    } else {
        const auto found = m_remoteRenders.find(userId);
        if (found != m_remoteRenders.end())
            render = found->second;
    }
    if (!render)
        return;
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = bufferType;
    frame.data = const_cast<char *>(reinterpret_cast<const char *>(image.constBits()));
    frame.length = static_cast<uint32_t>(image.sizeInBytes());
    frame.width = static_cast<uint32_t>(image.width());
    frame.height = static_cast<uint32_t>(image.height());
    render->onRenderVideoFrame(userId.c_str(), TRTCVideoStreamTypeBig, &frame);
}

void FakeTRTCCloud::sendPatternFrames()
{
    bool local = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Local frames need both the script's permission and a running preview; remote frames
        // depend only on a remote user being scripted and a render callback being registered for
        // it.
        local = m_script.sendLocalFrames && m_previewRunning;
    }
    // The frame sinks keep only the latest frame of any user, so local and
    // remote frames take turns, as they interleave in a real room.
    const bool remote = !m_script.remoteUser.isEmpty();
    // When both sources send, the turn alternates each tick: remote first, then local, then remote
    // again. If only remote sends, every tick is remote, and if only local sends, every tick is
    // local.
    m_remoteTurn = remote && (!local || !m_remoteTurn);
    if (m_remoteTurn)
        deliver(m_script.remoteUser.toStdString(), testPattern(m_script.frameSize, QColor(40, 90, 200)),
                TRTCVideoBufferType_Buffer);
    else if (local)
        deliver(std::string(), testPattern(m_script.frameSize), TRTCVideoBufferType_Buffer);
}

// Recorded even for a null or duplicate pointer, but only a non-null pointer not yet registered is
// added, so each callback receives each firing once.
void FakeTRTCCloud::addCallback(ITRTCCloudCallback *callback)
{
    record(QStringLiteral("addCallback"));
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (callback && std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end())
        m_callbacks.push_back(callback);
}

// Removes every copy of the pointer; it takes the dispatch mutex, so it returns only after any
// running dispatch has finished.
void FakeTRTCCloud::removeCallback(ITRTCCloudCallback *callback)
{
    record(QStringLiteral("removeCallback"));
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

// streamIdIsNull separates a null stream id from an empty one, which text() would merge. nullTexts
// counts how many of the three optional text fields are null; it is 3 when all are null.
void FakeTRTCCloud::enterRoom(const TRTCParams &params, int scene)
{
    QVariantMap map;
    map.insert(QStringLiteral("sdkAppId"), params.sdkAppId);
    map.insert(QStringLiteral("userId"), text(params.userId));
    map.insert(QStringLiteral("userSig"), text(params.userSig));
    map.insert(QStringLiteral("roomId"), params.roomId);
    map.insert(QStringLiteral("role"), params.role);
    map.insert(QStringLiteral("streamId"), text(params.streamId));
    map.insert(QStringLiteral("streamIdIsNull"), params.streamId == nullptr);
    map.insert(QStringLiteral("nullTexts"), int(!params.userDefineRecordId) + int(!params.privateMapKey)
                                                + int(!params.businessInfo));
    record(QStringLiteral("enterRoom"), {map, scene});
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Set before the script check, so the once-per-room rule for exitRoom also applies when
        // the entry is not answered.
        m_roomToLeave = true;
    }
    if (!m_script.answerEnterRoom)
        return;
    const int result = m_script.enterResult;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A negative result leaves the room unentered, so no first frame and no remote user
        // follow; m_firstFrameSent resets so each successful entry earns one first frame.
        m_inRoom = result >= 0;
        m_firstFrameSent = false;
    }
    fire([result](ITRTCCloudCallback *callback) { callback->onEnterRoom(result); });
    if (result >= 0 && !m_script.remoteUser.isEmpty()) {
        const std::string user = m_script.remoteUser.toStdString();
        fire([user](ITRTCCloudCallback *callback) { callback->onRemoteUserEnterRoom(user.c_str()); });
        fire([user](ITRTCCloudCallback *callback) { callback->onUserVideoAvailable(user.c_str(), true); });
    }
}

// m_inRoom clears on every call. With answerExitOncePerRoom, the sequence enterRoom, exitRoom,
// exitRoom yields one onExitRoom; without it, both exits are answered.
void FakeTRTCCloud::exitRoom()
{
    record(QStringLiteral("exitRoom"));
    bool roomLeft = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_inRoom = false;
        roomLeft = m_roomToLeave;
        m_roomToLeave = false;
    }
    if (!m_script.answerExitRoom || (m_script.answerExitOncePerRoom && !roomLeft))
        return;
    const int reason = m_script.exitReason;
    fire([reason](ITRTCCloudCallback *callback) { callback->onExitRoom(reason); });
}

void FakeTRTCCloud::setVideoEncoderParam(const TRTCVideoEncParam &param)
{
    record(QStringLiteral("setVideoEncoderParam"),
           {param.videoResolution, param.resMode, int(param.videoFps), int(param.videoBitrate), param.enableAdjustRes});
}

void FakeTRTCCloud::setNetworkQosParam(const TRTCNetworkQosParam &param)
{
    record(QStringLiteral("setNetworkQosParam"), {param.preference, param.controlMode});
}

// Only whether the view is null is recorded. The first frame fires only inside an entered room; a
// preview started before enterRoom gets none, because enterRoom does not check the preview.
void FakeTRTCCloud::startLocalPreview(TXView view)
{
    record(QStringLiteral("startLocalPreview"), {view == nullptr});
    bool sendFirst = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_previewRunning = true;
        if (m_inRoom && !m_firstFrameSent && m_script.answerFirstFrame) {
            m_firstFrameSent = true;
            sendFirst = true;
        }
    }
    if (sendFirst) {
        const QSize size = m_script.frameSize;
        fire([size](ITRTCCloudCallback *callback) {
            // The empty user id marks the local stream.
            callback->onFirstVideoFrame("", TRTCVideoStreamTypeBig, size.width(), size.height());
        });
    }
}

void FakeTRTCCloud::stopLocalPreview()
{
    record(QStringLiteral("stopLocalPreview"));
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_previewRunning = false;
}

void FakeTRTCCloud::startLocalAudio()
{
    record(QStringLiteral("startLocalAudio"));
}

void FakeTRTCCloud::stopLocalAudio()
{
    record(QStringLiteral("stopLocalAudio"));
}

void FakeTRTCCloud::startRemoteView(const char *userId, TXView view)
{
    record(QStringLiteral("startRemoteView"), {text(userId), view == nullptr});
}

void FakeTRTCCloud::stopRemoteView(const char *userId)
{
    record(QStringLiteral("stopRemoteView"), {text(userId)});
}

void FakeTRTCCloud::stopAllRemoteView()
{
    record(QStringLiteral("stopAllRemoteView"));
}

void FakeTRTCCloud::setRemoteViewFillMode(const char *userId, int mode)
{
    record(QStringLiteral("setRemoteViewFillMode"), {text(userId), mode});
}

// Always returns 0. A null callback clears the local render, waiting for any frame still being
// delivered.
int FakeTRTCCloud::setLocalVideoRenderCallback(int pixelFormat, int bufferType, ITRTCVideoRenderCallback *callback)
{
    record(QStringLiteral("setLocalVideoRenderCallback"), {pixelFormat, bufferType, callback != nullptr});
    std::lock_guard<std::mutex> lock(m_renderMutex);
    m_localRender = callback;
    return 0;
}

// A null user id is keyed as "", and a null callback erases that user's entry instead of storing
// null.
int FakeTRTCCloud::setRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType,
                                                ITRTCVideoRenderCallback *callback)
{
    record(QStringLiteral("setRemoteVideoRenderCallback"),
           {text(userId), pixelFormat, bufferType, callback != nullptr});
    const std::string user = userId ? userId : "";
    std::lock_guard<std::mutex> lock(m_renderMutex);
    if (callback)
        m_remoteRenders[user] = callback;
    else
        m_remoteRenders.erase(user);
    return 0;
}

// Each call builds a new collection from the script, which the caller frees with release.
ITRTCDeviceCollection *FakeTRTCCloud::getCameraDevicesList()
{
    record(QStringLiteral("getCameraDevicesList"));
    return new FakeCollection(m_script.cameras);
}

ITRTCDeviceCollection *FakeTRTCCloud::getMicDevicesList()
{
    record(QStringLiteral("getMicDevicesList"));
    return new FakeCollection(m_script.mics);
}

// A null id is stored as "", and getCurrentCameraDevice treats that as no choice.
void FakeTRTCCloud::setCurrentCameraDevice(const char *deviceId)
{
    record(QStringLiteral("setCurrentCameraDevice"), {text(deviceId)});
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_cameraId = deviceId ? deviceId : "";
}

void FakeTRTCCloud::setCurrentMicDevice(const char *deviceId)
{
    record(QStringLiteral("setCurrentMicDevice"), {text(deviceId)});
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_micId = deviceId ? deviceId : "";
}

// With no camera chosen, this returns the first scripted camera; with an id, it returns the first
// matching camera. It returns null when nothing matches or the list is empty, and the caller
// releases any object returned.
ITRTCDeviceInfo *FakeTRTCCloud::getCurrentCameraDevice()
{
    record(QStringLiteral("getCurrentCameraDevice"));
    std::string id;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        id = m_cameraId;
    }
    for (const FakeRtcDevice &device : m_script.cameras) {
        if (id.empty() || device.id.toStdString() == id)
            return new FakeDeviceInfo(device.name.toStdString(), device.id.toStdString());
    }
    return nullptr;
}

} // namespace kavolo::test
