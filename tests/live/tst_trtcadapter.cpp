// The real-time layer's shared instance and its backends, the callback
// adapter that carries room events to the GUI thread, and the frame sink.
#include <QCameraInfo>
#include <QAudioDeviceInfo>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "faketrtccloud.h"
#include "live/qtrtccloud.h"
#include "live/qtrtcvideorender.h"
#include "platform/rtc/trtccloud.h"
#include "testsupport.h"

using kavolo::test::FakeRtcScript;
using kavolo::test::FakeTRTCCloud;

// Registers the std::function call type as a metatype, which QTest::addColumn and QFETCH need
// before they can store it in a data column.
Q_DECLARE_METATYPE(std::function<void(ITRTCCloudCallback *)>)

namespace {

// Records each adapter record with the thread it arrived on and whether the
// layer's call had returned by then.
class Receiver : public QObject
{
public:
    // Keeps a pointer to the flag rather than a copy, so each delivery records the caller thread's
    // value at the moment it arrives. The flag must outlive the receiver.
    explicit Receiver(const std::atomic<bool> *callReturned) : m_callReturned(callReturned) {}
    // Appends to the three vectors together, so entry i of each describes message i. It compares
    // the running thread with the application object's thread.
    void take(const ZORVTrtcMsg &msg)
    {
        messages.append(msg);
        onGuiThread.append(QThread::currentThread() == qApp->thread());
        afterReturn.append(m_callReturned->load());
    }
    QVector<ZORVTrtcMsg> messages;
    QVector<bool> onGuiThread;
    QVector<bool> afterReturn;

private:
    const std::atomic<bool> *m_callReturned;
};

// Counts room events and notes any that arrive after `closed` was set.
class CountingCallback : public ITRTCCloudCallback
{
public:
    void onError(int, const char *, void *) override { note(); }
    void onWarning(int, const char *, void *) override { note(); }
    void onEnterRoom(int) override { note(); }
    void onExitRoom(int) override { note(); }
    // Counts every call, and counts it as late only if closed was already set when the call began.
    // The 1 ms pause stretches each delivery, so a burst of events keeps a delivery busy for a
    // while.
    void note()
    {
        ++calls;
        if (closed)
            ++late;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The counters and the flag are atomics because callbacks may run on a backend thread while
    // the test thread reads and writes them.
    std::atomic<int> calls{0};
    std::atomic<int> late{0};
    std::atomic<bool> closed{false};
};

// A frame sink that is slow on purpose, to catch a clear that does not wait.
class SlowRender : public ITRTCVideoRenderCallback
{
public:
    // Holds inCall true for 150 ms around each frame, so a test can see whether a call is still
    // running right after the sink is cleared.
    void onRenderVideoFrame(const char *, int, TRTCVideoFrame *) override
    {
        inCall = true;
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        inCall = false;
    }
    std::atomic<bool> inCall{false};
    std::atomic<int> frames{0};
};

// Points the frame at the image's own pixels without copying, so the image must stay alive while
// the frame is used. For example, an 8x4 ARGB32 image gives width 8, height 4 and length 128. On
// little-endian hosts, ARGB32 pixels lie in memory as B, G, R, A, which matches BGRA32.
TRTCVideoFrame memoryFrame(QImage &image, int bufferType = TRTCVideoBufferType_Buffer)
{
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = bufferType;
    frame.data = reinterpret_cast<char *>(image.bits());
    frame.length = static_cast<uint32_t>(image.sizeInBytes());
    frame.width = static_cast<uint32_t>(image.width());
    frame.height = static_cast<uint32_t>(image.height());
    return frame;
}

QImage filled(const QSize &size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestTrtcAdapter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void callbackReachesGuiThreadQueued_data();
    void callbackReachesGuiThreadQueued();

    void renderKeepsLatestMemoryFrame();
    void renderClearKeepsUser();
    void renderRejectsShortFrame();

    void sharedInstanceCache();
    void adapterFetchesNoInstanceToDestroy();
    void noCallbackAfterDestroy_data();
    void noCallbackAfterDestroy();
    void clearingRenderWaitsForFrameCall();
    void localBackendListsQtDevices();
};

// Registers ZORVTrtcMsg so that a queued connection can carry it from another thread to the GUI
// thread.
void TestTrtcAdapter::initTestCase()
{
    qRegisterMetaType<ZORVTrtcMsg>("ZORVTrtcMsg");
}

// Runs after every test function. It drops the shared cloud and the share instance, then sets an
// empty factory, so tests that install no fake get the backend used when no factory is set.
void TestTrtcAdapter::cleanup()
{
    zorv::rtc::destroySharedCloud();
    destroyTRTCShareInstance();
    zorv::rtc::setCloudFactory({});
}

// Each row gives a lambda that fires one room event on the adapter, the type number expected in
// the message, and the expected values of the fields that type uses.
void TestTrtcAdapter::callbackReachesGuiThreadQueued_data()
{
    using Call = std::function<void(ITRTCCloudCallback *)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("fields"); // the fields that carry meaning for the type

    // Static, so &extra is a non-null pointer that stays valid after this function returns. Only
    // whether extraInfo is non-null is checked.
    static int extra = 0;
    QTest::newRow("onError") << Call([](ITRTCCloudCallback *c) { c->onError(-1301, "相机 failed", &extra); })
                             << 0 << QVariantList{-1301, QStringLiteral("相机 failed"), true};
    QTest::newRow("onWarning") << Call([](ITRTCCloudCallback *c) { c->onWarning(1103, "slow", &extra); })
                               << 1 << QVariantList{1103, QStringLiteral("slow"), true};
    QTest::newRow("onEnterRoom") << Call([](ITRTCCloudCallback *c) { c->onEnterRoom(-7); }) << 2 << QVariantList{-7};
    QTest::newRow("onExitRoom") << Call([](ITRTCCloudCallback *c) { c->onExitRoom(2); }) << 3 << QVariantList{2};
    QTest::newRow("onUserEnter") << Call([](ITRTCCloudCallback *c) { c->onUserEnter("u1"); }) << 4
                                 << QVariantList{QStringLiteral("u1")};
    QTest::newRow("onUserExit") << Call([](ITRTCCloudCallback *c) { c->onUserExit("u2", 5); }) << 5
                                << QVariantList{QStringLiteral("u2"), 5};
    QTest::newRow("onRemoteUserEnterRoom")
        << Call([](ITRTCCloudCallback *c) { c->onRemoteUserEnterRoom("老师"); }) << 6
        << QVariantList{QStringLiteral("老师")};
    QTest::newRow("onRemoteUserLeaveRoom")
        << Call([](ITRTCCloudCallback *c) { c->onRemoteUserLeaveRoom("t", 1); }) << 7
        << QVariantList{QStringLiteral("t"), 1};
    QTest::newRow("onFirstVideoFrame")
        << Call([](ITRTCCloudCallback *c) { c->onFirstVideoFrame("", 1, 640, 360); }) << 8
        << QVariantList{QString(), 1, 640, 360};
    QTest::newRow("onUserVideoAvailable")
        << Call([](ITRTCCloudCallback *c) { c->onUserVideoAvailable("t", true); }) << 9
        << QVariantList{QStringLiteral("t"), true};
}

void TestTrtcAdapter::callbackReachesGuiThreadQueued()
{
    using Call = std::function<void(ITRTCCloudCallback *)>;
    QFETCH(Call, call);
    QFETCH(int, type);
    QFETCH(QVariantList, fields);

    // The adapter is passed straight to call(), so it is the callback object the backend would
    // call.
    QTRTCCloud adapter;
    std::atomic<bool> returned{false};
    Receiver receiver(&returned);
    connect(&adapter, &QTRTCCloud::SigTrtcCallBack, &receiver, [&receiver](ZORVTrtcMsg msg) { receiver.take(msg); });

    // Fires the event from a separate std::thread, the way a backend delivery thread would, and
    // sets returned only once the callback has returned.
    std::thread caller([&] {
        call(&adapter);
        returned = true;
    });
    // No event runs on the GUI thread until the layer's call has returned: a
    // queued delivery waits for the GUI thread, while a delivery that made
    // the caller wait for it would keep the call from returning at all.
    QDeadlineTimer deadline(30000);
    // Busy-waits without running the event loop, so no queued event can reach the receiver during
    // the wait. If delivery blocked until the GUI thread handled it, the call would never return,
    // the 30 s deadline would expire, and returnedFirst would be false.
    while (!returned && !deadline.hasExpired())
        std::this_thread::yield();
    const bool returnedFirst = returned;
    // Then the GUI thread's events flow.
    QTRY_COMPARE(receiver.messages.size(), 1);
    caller.join();
    QVERIFY(returnedFirst);
    QVERIFY(receiver.onGuiThread.first());
    QVERIFY(receiver.afterReturn.first());

    const ZORVTrtcMsg &msg = receiver.messages.first();
    QCOMPARE(msg.type, type);
    // Compares only the fields that carry meaning for the type. For the onFirstVideoFrame row
    // (type 8), that is an empty user id, stream type 1 and a 640x360 size.
    switch (type) {
    case 0:
        QCOMPARE(QVariantList({msg.errCode, msg.message, msg.extraInfo != nullptr}), fields);
        break;
    case 1:
        QCOMPARE(QVariantList({msg.warningCode, msg.message, msg.extraInfo != nullptr}), fields);
        break;
    case 2:
        QCOMPARE(QVariantList({msg.result}), fields);
        break;
    case 3:
        QCOMPARE(QVariantList({msg.reason}), fields);
        break;
    case 4:
    case 6:
        QCOMPARE(QVariantList({msg.userId}), fields);
        break;
    case 5:
    case 7:
        QCOMPARE(QVariantList({msg.userId, msg.reason}), fields);
        break;
    case 8:
        QCOMPARE(QVariantList({msg.userId, msg.streamType, msg.width, msg.height}), fields);
        break;
    case 9:
        QCOMPARE(QVariantList({msg.userId, msg.available}), fields);
        break;
    }
}

void TestTrtcAdapter::renderKeepsLatestMemoryFrame()
{
    // A new render has no picture yet, so the snapshot's image is null.
    QTRTCVideoRender render;
    QVERIFY(render.snapshot().second.isNull());

    QImage first = filled({8, 4}, qRgba(255, 0, 0, 255));
    QImage second = filled({6, 3}, qRgba(0, 0, 255, 128));
    TRTCVideoFrame frameA = memoryFrame(first);
    TRTCVideoFrame frameB = memoryFrame(second);
    render.onRenderVideoFrame("a", 0, &frameA);
    // The later frame replaces the earlier one: the snapshot holds user "b" and the 6x3 picture.
    render.onRenderVideoFrame("b", 0, &frameB);

    QPair<QString, QImage> seen = render.snapshot();
    QCOMPARE(seen.first, QStringLiteral("b"));
    QCOMPARE(seen.second.size(), QSize(6, 3));
    QCOMPARE(seen.second.format(), QImage::Format_ARGB32);
    // (5, 2) is the bottom-right pixel of the 6x3 image. The alpha of 128 must come back
    // unchanged.
    QCOMPARE(seen.second.pixel(5, 2), qRgba(0, 0, 255, 128));

    // The picture owns its pixels: the layer's buffer may change or go.
    second.fill(qRgba(0, 255, 0, 255));
    // The source image is repainted and then released. The snapshot still shows the old blue,
    // which proves the render copied the pixels.
    second = QImage();
    QCOMPARE(render.snapshot().second.pixel(0, 0), qRgba(0, 0, 255, 128));

    // A frame that is not in memory changes nothing.
    QImage other = filled({4, 4}, qRgba(9, 9, 9, 255));
    // Same kind of pixel buffer, but labelled as a texture. The render ignores it, so the user and
    // the 6x3 size from frame "b" remain.
    TRTCVideoFrame texture = memoryFrame(other, TRTCVideoBufferType_Texture);
    render.onRenderVideoFrame("c", 0, &texture);
    seen = render.snapshot();
    QCOMPARE(seen.first, QStringLiteral("b"));
    QCOMPARE(seen.second.size(), QSize(6, 3));
}

void TestTrtcAdapter::renderClearKeepsUser()
{
    // Clearing before any frame gives a fully transparent 100x100 ARGB32 picture and an empty
    // user. Clearing after a frame keeps that frame's user but replaces the picture.
    QTRTCVideoRender render;
    render.clearImage();
    QPair<QString, QImage> seen = render.snapshot();
    QCOMPARE(seen.first, QString());
    QCOMPARE(seen.second.size(), QSize(100, 100));
    QCOMPARE(seen.second.format(), QImage::Format_ARGB32);
    QCOMPARE(qAlpha(seen.second.pixel(50, 50)), 0);

    QImage image = filled({2, 2}, qRgba(1, 2, 3, 255));
    TRTCVideoFrame frame = memoryFrame(image);
    render.onRenderVideoFrame("teacher", 0, &frame);
    render.clearImage();
    seen = render.snapshot();
    QCOMPARE(seen.first, QStringLiteral("teacher"));
    QCOMPARE(seen.second.size(), QSize(100, 100));
    QCOMPARE(qAlpha(seen.second.pixel(0, 99)), 0);
}

void TestTrtcAdapter::renderRejectsShortFrame()
{
    QTRTCVideoRender render;
    QImage image = filled({4, 4}, qRgba(1, 2, 3, 255));
    TRTCVideoFrame frame = memoryFrame(image);
    // A 4x4 ARGB32 buffer holds 4*4*4 = 64 bytes, while 400 rows of width 4 would need 6400. The
    // render drops the frame, so both the picture and the user stay empty.
    frame.height = 400; // claims more rows than the buffer holds
    render.onRenderVideoFrame("x", 0, &frame);
    QVERIFY(render.snapshot().second.isNull());
    QCOMPARE(render.snapshot().first, QString());
}

// The fake factory counts instances. Two sharedCloud calls and a cachedCloud call create only one
// instance (made + 1), and getTRTCShareInstance returns that same pointer. Destroying it clears
// both the cache and the fake's current instance, so the next sharedCloud creates a second one
// (made + 2).
void TestTrtcAdapter::sharedInstanceCache()
{
    FakeTRTCCloud::install();
    const int made = FakeTRTCCloud::createdCount();
    // cachedCloud only reports the cached instance, and the count check below shows it creates
    // none.
    QVERIFY(!zorv::rtc::cachedCloud());
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    QVERIFY(cloud);
    QCOMPARE(zorv::rtc::sharedCloud(), cloud);
    QCOMPARE(zorv::rtc::cachedCloud(), cloud);
    QCOMPARE(getTRTCShareInstance(), cloud);
    QCOMPARE(FakeTRTCCloud::createdCount(), made + 1);

    zorv::rtc::destroySharedCloud();
    QVERIFY(!zorv::rtc::cachedCloud());
    QVERIFY(!FakeTRTCCloud::current());
    zorv::rtc::sharedCloud();
    QCOMPARE(FakeTRTCCloud::createdCount(), made + 2);
}

// Deleting an adapter that is registered on the cached cloud leaves neither a cached cloud nor a
// current fake. Deleting one when nothing is cached must create nothing: the count stays at made +
// 1.
void TestTrtcAdapter::adapterFetchesNoInstanceToDestroy()
{
    FakeTRTCCloud::install();
    const int made = FakeTRTCCloud::createdCount();
    {
        // With an instance cached it unregisters and destroys it.
        auto *adapter = new QTRTCCloud;
        zorv::rtc::sharedCloud()->addCallback(adapter);
        FakeTRTCCloud *fake = FakeTRTCCloud::current();
        QCOMPARE(fake->callbackCount(), 1);
        delete adapter;
        QVERIFY(!zorv::rtc::cachedCloud());
        QVERIFY(!FakeTRTCCloud::current());
    }
    {
        // Without one it fetches none.
        delete new QTRTCCloud;
        QVERIFY(!zorv::rtc::cachedCloud());
        QCOMPARE(FakeTRTCCloud::createdCount(), made + 1);
    }
}

void TestTrtcAdapter::noCallbackAfterDestroy_data()
{
    QTest::addColumn<bool>("fake");
    QTest::newRow("fake backend") << true;
    QTest::newRow("local backend") << false;
}

// Registers a counting callback and drives 40 events, either fired warnings or room enter/exit
// pairs on the default backend. It waits for at least one event, destroys the shared cloud, and
// then checks that no callback began afterwards.
void TestTrtcAdapter::noCallbackAfterDestroy()
{
    QFETCH(bool, fake);
    if (fake)
        FakeTRTCCloud::install();
    CountingCallback callback;
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    cloud->addCallback(&callback);
    for (int i = 0; i < 40; ++i) {
        if (fake) {
            FakeTRTCCloud::current()->fire([](ITRTCCloudCallback *c) { c->onWarning(1, "w", nullptr); });
        } else {
            TRTCParams params;
            cloud->enterRoom(params, 0);
            cloud->exitRoom();
        }
    }
    QTRY_VERIFY(callback.calls > 0);
    zorv::rtc::destroySharedCloud();
    // Set only after destroySharedCloud has returned, so only calls that begin after the destroy
    // count as late.
    callback.closed = true;
    // Deliveries queued to this thread before the destroy have run by now ...
    QVERIFY(kavolo::test::flushPostedEvents());
    // ... and a delivery thread that outlived the destroy would call within this window.
    QTest::qWait(200);
    QCOMPARE(callback.late.load(), 0);
}

// Six frames of 150 ms each keep the sink busy for about 900 ms, so the clear meets a frame call
// that is still running.
void TestTrtcAdapter::clearingRenderWaitsForFrameCall()
{
    FakeTRTCCloud::install();
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    SlowRender render;
    cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, &render);
    // Several slow frames in a row, so the clear surely meets one in flight.
    for (int i = 0; i < 6; ++i)
        FakeTRTCCloud::current()->sendFrame(QString(), filled({4, 4}, qRgba(1, 1, 1, 255)));
    QTRY_VERIFY(render.inCall);
    cloud->setLocalVideoRenderCallback(0, 0, nullptr);
    // If clearing returned while a frame call was still running, inCall would still be true here.
    QVERIFY(!render.inCall);
    const int frames = render.frames;
    FakeTRTCCloud::current()->sendFrame(QString(), filled({4, 4}, qRgba(1, 1, 1, 255)));
    // The backend handles its work in order: once an event fired after the frame has arrived,
    // the frame has been handed on (or not).
    CountingCallback marker;
    cloud->addCallback(&marker);
    FakeTRTCCloud::current()->fire([](ITRTCCloudCallback *c) { c->onWarning(2, "marker", nullptr); });
    QTRY_VERIFY_WITH_TIMEOUT(marker.calls > 0, 30000);
    cloud->removeCallback(&marker);
    QCOMPARE(render.frames.load(), frames);
}

// Relies on cleanup having set an empty factory, so the default backend answers. Cameras must
// match QCameraInfo in the same order: name from description(), PID from deviceName(). Microphones
// use deviceName() for both.
void TestTrtcAdapter::localBackendListsQtDevices()
{
    ITRTCCloud *cloud = zorv::rtc::sharedCloud();
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    ITRTCDeviceCollection *list = cloud->getCameraDevicesList();
    QVERIFY(list);
    QCOMPARE(int(list->getCount()), cameras.size());
    for (int i = 0; i < cameras.size(); ++i) {
        QCOMPARE(QString::fromUtf8(list->getDeviceName(uint32_t(i))), cameras.at(i).description());
        QCOMPARE(QString::fromUtf8(list->getDevicePID(uint32_t(i))), cameras.at(i).deviceName());
    }
    // An index one past the end is compared as a QByteArray, so either a null pointer or an empty
    // string passes.
    QCOMPARE(QByteArray(list->getDeviceName(uint32_t(cameras.size()))), QByteArray());
    // The collections returned by the getters are released by the caller.
    list->release();

    const QList<QAudioDeviceInfo> mics = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    list = cloud->getMicDevicesList();
    QCOMPARE(int(list->getCount()), mics.size());
    for (int i = 0; i < mics.size(); ++i) {
        QCOMPARE(QString::fromUtf8(list->getDeviceName(uint32_t(i))), mics.at(i).deviceName());
        QCOMPARE(QString::fromUtf8(list->getDevicePID(uint32_t(i))), mics.at(i).deviceName());
    }
    list->release();

    ITRTCDeviceInfo *current = cloud->getCurrentCameraDevice();
    // A current camera is reported exactly when QCameraInfo lists at least one camera.
    QCOMPARE(current != nullptr, !cameras.isEmpty());
    if (current)
        current->release();
}

QTEST_MAIN(TestTrtcAdapter)
#include "tst_trtcadapter.moc"
