// The pre-class device check window over scripted audio, volumes, load and
// the fake real-time backend.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/duetimer.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "devcheckfakes.h"
#include "faketrtccloud.h"
#include "heldclock.h"
#include "live/livecheckdialog.h"
#include "platform/rtc/trtccloud.h"
#include "schoolserver/schoolserver.h"
#include "services/qpingserver.h"
#include "testsupport.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::LiveCheckDialog;
using zorv::LiveCheckOptions;

namespace {

// Bounds a call on the GUI thread that must not wait: when finish() has not come
// 30 s after construction, `release` runs on the watchdog's thread (to end what the
// call waits for, so that the case fails rather than hangs), and should the call
// still not return 30 s later, the test aborts.
class CloseWatchdog
{
public:
    // The thread starts in the member initializer; m_thread is declared after the mutex, condition
    // variable and flags, so they exist before watch() can touch them, and that order must stay.
    explicit CloseWatchdog(std::function<void()> release)
        : m_thread([this, release = std::move(release)] { watch(release); })
    {
    }
    // Destruction without finish() still stops and joins the thread; a second finish() only
    // returns the stored flag, because the thread is no longer joinable.
    ~CloseWatchdog() { finish(); }
    CloseWatchdog(const CloseWatchdog &) = delete;
    CloseWatchdog &operator=(const CloseWatchdog &) = delete;

    // Ends the watch; true when the watchdog had to release the call.
    bool finish()
    {
        {
            // m_done is set under the mutex so watch() cannot miss it between checking its
            // predicate and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        // Read after the join, so it holds the watch thread's final value.
        return m_released;
    }

private:
    // Runs on the watchdog thread and holds m_mutex except while waiting; release() runs with the
    // mutex held, so a finish() arriving meanwhile blocks until release has returned.
    void watch(const std::function<void()> &release)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; }))
            return;
        m_released = true;
        release();
        // A second 30 s chance: once released, the call must return and reach finish().
        if (!m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; }))
            qFatal("CloseWatchdog: the call did not return, even with its wait released");
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

} // namespace

namespace {

// Raw host-order bytes of each value, 4 per float, as a device in the float test format delivers
// them.
QByteArray floats(std::initializer_list<float> values)
{
    QByteArray data;
    for (float v : values)
        data.append(reinterpret_cast<const char *>(&v), sizeof v);
    return data;
}

// The same for 16-bit integers, 2 bytes per value.
QByteArray ints16(std::initializer_list<qint16> values)
{
    QByteArray data;
    for (qint16 v : values)
        data.append(reinterpret_cast<const char *>(&v), sizeof v);
    return data;
}

// The dialog's test format with only its sample size and type changed to signed integers of the
// given width.
QAudioFormat intFormat(int bits)
{
    QAudioFormat format = LiveCheckDialog::testFormat();
    format.setSampleSize(bits);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

// Loads the themed png for `name`, so a label's pixmap can be compared pixel for pixel.
QImage picture(const QString &name)
{
    return QPixmap(zorv::QThemePath::instance()->resourcePath(name, QStringLiteral("png"))).toImage();
}

// A null pixmap counts as not showing; images are compared, so equal pixels match even from
// another pixmap.
bool showsPicture(QWidget *window, const char *label, const QString &name)
{
    const QPixmap shown = child<QLabel>(window, label)->pixmap(Qt::ReturnByValue);
    return !shown.isNull() && shown.toImage() == picture(name);
}

// How many bars are lit.
int litBars(QWidget *window)
{
    // Walks line1 to line20; a bar whose style has neither green nor gray makes the result -1, so
    // any comparison with a count fails rather than passes.
    int lit = 0;
    for (int i = 1; i <= 20; ++i) {
        const QString style = window->findChild<QLabel *>(QStringLiteral("line%1").arg(i))->styleSheet();
        if (style.contains(QLatin1String("background-color:green")))
            ++lit;
        else if (!style.contains(QLatin1String("background-color:gray")))
            return -1;
    }
    return lit;
}

QSettings *settings()
{
    // The shared settings where the dialog keeps the camera choice.
    return zorv::ServerContext::instance()->m_settings;
}

} // namespace

class TestLiveCheckDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowLooksAndStaysOnEscape();
    void closePathsRunCloseSteps_data();
    void closePathsRunCloseSteps();
    void checkDoneDuringSampleReturnsQuickly();
    void destroyedUnclosedIsClean();
    void networkRow();
    void networkRowWithoutPingThread();
    void networkFromPingThread();
    void systemState_data();
    void systemState();
    void samplerTiming();
    void samplerThreadStartsLate();

    void microphoneLists();
    void noMicrophone();
    void meterLevel_data();
    void meterLevel();
    void meterAndLoopback();
    void speakerTest();
    void speakerTestWithoutSpeakerOrFloat();
    void speakerDuringMicrophoneTest();
    void volumes();
    void changingMicrophone();
    void retryRelists();

    void cameraRestore_data();
    void cameraRestore();
    void noCamera();
    void cameraFrames();
    void cameraChoiceStored();
    void teardownOrder();
    void screenshot();
    void machineDevices();

private:
    // Options wired to this case's fakes; cases copy them and shorten the sampler and test
    // timings.
    LiveCheckOptions options();
    std::unique_ptr<LiveCheckDialog> make();

    // Audio and load are shared with the dialog through the options; m_volume is handed over by
    // address, and m_dialog is declared after it, so the dialog is destroyed first.
    std::shared_ptr<FakeAudio> m_audio;
    std::shared_ptr<ScriptedLoad> m_load;
    FakeVolume m_volume;
    std::unique_ptr<LiveCheckDialog> m_dialog;
};

LiveCheckOptions TestLiveCheckDialog::options()
{
    LiveCheckOptions o;
    o.audio = m_audio;
    o.load = m_load;
    o.volume = &m_volume;
    return o;
}

std::unique_ptr<LiveCheckDialog> TestLiveCheckDialog::make()
{
    return std::make_unique<LiveCheckDialog>(options());
}

void TestLiveCheckDialog::initTestCase()
{
    // Each run starts without an old log file; installing with no script puts the fake real-time
    // layer in place before any case.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    FakeTRTCCloud::install();
}

void TestLiveCheckDialog::init()
{
    // Every case starts from two microphones, two speakers, two cameras with ids A and B, no
    // stored camera and an empty microphone name, so no case sees another's leftovers.
    m_audio = std::make_shared<FakeAudio>();
    m_audio->inputs = QStringList{QStringLiteral("Mic A"), QStringLiteral("Mic B")};
    m_audio->outputs = QStringList{QStringLiteral("Speaker 1"), QStringLiteral("Speaker 2")};
    m_load = std::make_shared<ScriptedLoad>();
    // A fresh FakeVolume has no values, so reads fail unless a case presets them.
    m_volume = FakeVolume();
    FakeRtcScript script;
    script.cameras = {{QStringLiteral("Camera A"), QStringLiteral("A")}, {QStringLiteral("Camera B"), QStringLiteral("B")}};
    FakeTRTCCloud::install(script);
    settings()->remove(zorv::SettingsKey::kCameraName);
    zorv::ServerContext::instance()->micName.clear();
}

void TestLiveCheckDialog::cleanup()
{
    // The dialog goes before the shared cloud it uses.
    m_dialog.reset();
    zorv::rtc::destroySharedCloud();
}

void TestLiveCheckDialog::windowLooksAndStaysOnEscape()
{
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    QCOMPARE(d->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(d->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(d->windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(child<QLabel>(d, "label_13")->text(), QStringLiteral("直播前检测"));
    QCOMPARE(child<QPushButton>(d, "checkDone")->text(), QStringLiteral("完成检测"));
    QCOMPARE(child<QPushButton>(d, "openSound")->text(), QStringLiteral("点击测试扬声器"));
    // The window's starting texts for memory, CPU and network.
    QCOMPARE(child<QLabel>(d, "label_memory")->text(), QStringLiteral("内存已用：50%"));
    QCOMPARE(child<QLabel>(d, "label_CPU")->text(), QStringLiteral("CPU已用：4%"));
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("正常"));
    QCOMPARE(child<QPushButton>(d, "closeBtn")->property("_close").toBool(), true);
    QVERIFY(child<QLabel>(d, "label_7")->isHidden());
    QVERIFY(child<QLabel>(d, "label_8")->isHidden());
    QVERIFY(child<QPushButton>(d, "pushButton")->isHidden());

    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QCOMPARE(d->size(), QSize(931, 671));
    // The microphone button lies right of the window's visible area.
    QPushButton *openMicrophone = child<QPushButton>(d, "openMicrophone");
    QVERIFY(openMicrophone->mapTo(d, QPoint(0, 0)).x() >= d->width());

    // Escape must leave the window open.
    QTest::keyClick(d, Qt::Key_Escape);
    // A close the key queued would have run by now.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(d->isVisible());
}

void TestLiveCheckDialog::closePathsRunCloseSteps_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("closeBtn") << "closeBtn";
    QTest::newRow("checkDone") << "checkDone";
    QTest::newRow("window manager") << "wm";
}

void TestLiveCheckDialog::closePathsRunCloseSteps()
{
    // Each row closes the dialog a different way from inside exec(), after at least one sample has
    // arrived. Every row expects the same close steps: the sampler joined with one SigQuitThread,
    // the chosen microphone written back and the camera id stored.
    QFETCH(QString, how);
    LiveCheckOptions o = options();
    // A 50 ms interval and span keep the first sample well inside the 5 s wait.
    o.samplerIntervalMs = 50;
    o.sampleSpanMs = 50;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    QSignalSpy quit(d, &LiveCheckDialog::SigQuitThread);
    QSignalSpy samples(d, &LiveCheckDialog::SigMemAndCpu);
    child<QComboBox>(d, "audioInputDevices")->setCurrentIndex(1);
    // Overwritten so the close has to write the dialog's microphone choice back rather than leave
    // what is there.
    zorv::ServerContext::instance()->micName = QStringLiteral("changed elsewhere");

    int result = -1;
    bool closedWhileSampling = false;
    // Runs once exec() has started its loop; the QTRY macro keeps events flowing while it waits
    // for a sample.
    QTimer::singleShot(0, d, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 1, 5000);
        closedWhileSampling = true;
        if (how == QLatin1String("wm")) {
            QCloseEvent event;
            QApplication::sendEvent(d, &event);
        } else {
            QTest::mouseClick(child<QPushButton>(d, how.toLatin1().constData()), Qt::LeftButton);
        }
        // Joined before the close returned.
        QCOMPARE(quit.count(), 1);
    });
    QElapsedTimer running;
    running.start();
    result = d->exec();
    QVERIFY(closedWhileSampling);
    // Ten seconds bound the whole exec(), so a close that hangs on the sampler fails here.
    QVERIFY(running.elapsed() < 10000);
    QVERIFY(!d->isVisible());
    QCOMPARE(quit.count(), 1);
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic B"));
    // The first camera's id, since the camera list was never changed.
    QCOMPARE(settings()->value(zorv::SettingsKey::kCameraName).toString(), QStringLiteral("A"));
    Q_UNUSED(result);
}

void TestLiveCheckDialog::checkDoneDuringSampleReturnsQuickly()
{
    LiveCheckOptions o = options();
    o.samplerIntervalMs = 100;
    o.sampleSpanMs = 500;
    HeldClock clock;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    QSignalSpy quit(d, &LiveCheckDialog::SigQuitThread);
    d->show();
    // Inside the first sample's span: its first reading was taken, and its clock stands
    // still there, so only the close can end the sample.
    clock.advance(100);
    QTRY_VERIFY_WITH_TIMEOUT(m_load->reads() >= 1, 30000);
    {
        // A close that waited for the sample would wait for ever on the held clock: the
        // watchdog then ends the span on the clock, and the case fails instead of hanging.
        CloseWatchdog watchdog([&] { clock.advance(o.sampleSpanMs); });
        QTest::mouseClick(child<QPushButton>(d, "checkDone"), Qt::LeftButton);
        QVERIFY2(!watchdog.finish(), "the close waited for the sample's span");
    }
    QCOMPARE(quit.count(), 1);
    // One reading means the sample never took its closing reading: the close ended it between the
    // two.
    QCOMPARE(m_load->reads(), quint64(1));
    QVERIFY(!d->isVisible());
    m_dialog.reset();
}

void TestLiveCheckDialog::destroyedUnclosedIsClean()
{
    LiveCheckOptions o = options();
    o.samplerIntervalMs = 20;
    o.sampleSpanMs = 200;
    auto d = std::make_unique<LiveCheckDialog>(o);
    QSignalSpy quit(d.get(), &LiveCheckDialog::SigQuitThread);
    d->show();
    // The sampler runs.
    QTRY_VERIFY_WITH_TIMEOUT(m_load->reads() >= 1, 30000);
    // A running microphone test as well, so the destructor has devices and the sampler to tear
    // down without handleClose.
    d->handlePlayMicroSound();
    d.reset();
    // Destruction alone stops the sampler thread, exactly once.
    QCOMPARE(quit.count(), 1);
}

void TestLiveCheckDialog::networkRow()
{
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    // Codes as a ping result would bring them; of those tried, only 0 shows the normal pictures
    // and text.
    d->handleNetTest(2);
    QVERIFY(showsPicture(d, "label_netRes", QStringLiteral("abnormal")));
    QVERIFY(showsPicture(d, "label_netStauts", QStringLiteral("abnormal")));
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("异常"));
    d->handleNetTest(0);
    QVERIFY(showsPicture(d, "label_netRes", QStringLiteral("normal")));
    QVERIFY(showsPicture(d, "label_netStauts", QStringLiteral("normal")));
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("正常"));
    d->handleNetTest(1);
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("异常"));
    // Out-of-range codes must be tolerated; the row still reads abnormal afterwards.
    d->handleNetTest(5);
    d->handleNetTest(-1);
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("异常"));
    QVERIFY(showsPicture(d, "label_netRes", QStringLiteral("abnormal")));
}

void TestLiveCheckDialog::networkRowWithoutPingThread()
{
    LiveCheckOptions o = options();
    o.samplerIntervalMs = 50;
    // Samples arrive every 50 ms; two of them show the sampler running while no network status
    // ever comes.
    o.sampleSpanMs = 20;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    QSignalSpy net(d, &LiveCheckDialog::SigNetStauts);
    QSignalSpy samples(d, &LiveCheckDialog::SigMemAndCpu);
    d->show();
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 2, 5000);
    // With m_pingServer unset no status signal is emitted, and the row keeps its starting text.
    QCOMPARE(net.count(), 0);
    QCOMPARE(child<QLabel>(d, "label_3")->text(), QStringLiteral("正常"));
    // 85 is ScriptedLoad's fixed memory figure.
    QTRY_COMPARE(child<QLabel>(d, "label_memory")->text(), QStringLiteral("内存已用：85%"));
}

// The home window's ping thread with a stand-in ping tool that reports 120 ms.
void TestLiveCheckDialog::networkFromPingThread()
{
    const QString path = QStringLiteral("/api/teacher/config");
    SchoolServer server;
    QVERIFY(server.listen());
    server.setRoute(SchoolRoute::json(
        path, QJsonObject{{QStringLiteral("status_code"), 200},
                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("pull_domain"), QStringLiteral("127.0.0.1")}}}}));
    zorv::ServerContext::instance()->m_confJson = QJsonObject{{QStringLiteral("PingNetAddr"), server.url(path)}};
    const QString tool = QDir::current().filePath(QStringLiteral("fakebin/ping"));
    // A shell script used as the ping tool: it prints an average round trip of 120 ms, then stays
    // alive for one second.
    QVERIFY(writeFile(tool, "#!/bin/sh\n"
                            "echo '4 packets transmitted, 4 received, 0% packet loss, time 3004ms'\n"
                            "echo 'rtt min/avg/max/mdev = 110.100/120.000/130.512/3.210 ms'\n"
                            "exec sleep 1\n"));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The ping thread is built with the script's path as its tool.
    zorv::QPingServer ping(nullptr, tool);
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    ping.StartThread();
    d->m_pingServer = &ping;
    QElapsedTimer shown;
    shown.start();
    d->show();
    // The verdict for 120 ms must reach the row within 5 s of showing.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(d, "label_3")->text(), QStringLiteral("异常"), 5000);
    QVERIFY(shown.elapsed() < 5000);
    QVERIFY(showsPicture(d, "label_netStauts", QStringLiteral("abnormal")));
    // The dialog is closed before the ping thread stops, and the thread gets 30 s to end.
    d->handleClose();
    ping.StopThread();
    QVERIFY(ping.wait(30000));
}

void TestLiveCheckDialog::systemState_data()
{
    QTest::addColumn<int>("cpu");
    QTest::addColumn<int>("mem");
    QTest::addColumn<bool>("good");
    // The rows sit on the edges: 99% memory with 69% CPU and 70% CPU with 84% memory still count
    // as good, while 70% with 85% does not.
    QTest::newRow("69, 99") << 69 << 99 << true;
    QTest::newRow("70, 84") << 70 << 84 << true;
    QTest::newRow("70, 85") << 70 << 85 << false;
    QTest::newRow("100, 100") << 100 << 100 << false;
}

void TestLiveCheckDialog::systemState()
{
    QFETCH(int, cpu);
    QFETCH(int, mem);
    QFETCH(bool, good);
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    // From the other verdict, so each row shows a change.
    d->handleMemAndCpu(good ? 100 : 0, good ? 100 : 0);
    d->handleMemAndCpu(cpu, mem);
    QCOMPARE(child<QLabel>(d, "label_memory")->text(), QStringLiteral("内存已用：%1%").arg(mem));
    QCOMPARE(child<QLabel>(d, "label_CPU")->text(), QStringLiteral("CPU已用：%1%").arg(cpu));
    QLabel *verdict = child<QLabel>(d, "label_CheckRes");
    QCOMPARE(verdict->text(), good ? QStringLiteral("系统状态良好") : QStringLiteral("系统状态一般"));
    // Green text for a good verdict, red for a fair one.
    QVERIFY(verdict->styleSheet().contains(good ? QStringLiteral("rgba(0,196,78,1)") : QStringLiteral("rgba(255,0,0,1)")));
    QVERIFY(showsPicture(d, "label_17", good ? QStringLiteral("normal") : QStringLiteral("abnormal")));
}

void TestLiveCheckDialog::samplerTiming()
{
    // The default waits: 1.5 s, then samples of 0.5 s, on the waits' clock.
    HeldClock clock;
    const qint64 started = clock.now();
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    // Every SigMemAndCpu pair, in order.
    QVector<QPair<int, int>> values;
    connect(d, &LiveCheckDialog::SigMemAndCpu, d, [&](int cpu, int mem) { values.append({cpu, mem}); });
    d->show();
    // Three reads of the clock: the loop has seen the time and acted on it (a sample that
    // began would have taken its first reading before the third).
    const auto seen = [&clock] { return clock.waitForReads(3); };
    qint64 begun = started;
    for (int sample = 0; sample < 3; ++sample) {
        // Two readings per finished sample, so before sample n (from 0) begins there have been 2n.
        const quint64 readings = 2 * quint64(sample);
        // A sample begins 1.5 s after the sampler started, or after the last sample began.
        clock.set(begun + 1499);
        QVERIFY(seen());
        QCOMPARE(m_load->reads(), readings);
        begun += 1500;
        clock.set(begun);
        // At exactly the due time, the sample's first reading follows.
        QTRY_COMPARE_WITH_TIMEOUT(m_load->reads(), readings + 1, 30000);
        // It reads the processor times again half a second later.
        clock.set(begun + 499);
        QVERIFY(seen());
        QCOMPARE(m_load->reads(), readings + 1);
        // No result until the span has ended.
        QCOMPARE(values.size(), sample);
        clock.set(begun + 500);
        QTRY_COMPARE_WITH_TIMEOUT(values.size(), sample + 1, 30000);
        // The closing reading came with the result.
        QCOMPARE(m_load->reads(), readings + 2);
    }
    // dI 300, dK 500, dU 300 per reading.
    QCOMPARE(values[0], qMakePair(63, 85));
    QCOMPARE(child<QLabel>(d, "label_CPU")->text(), QStringLiteral("CPU已用：63%"));
    QCOMPARE(child<QLabel>(d, "label_CheckRes")->text(), QStringLiteral("系统状态良好"));
    // The sampler reads the clock until it is joined: before the clock goes.
    m_dialog.reset();
}

void TestLiveCheckDialog::samplerThreadStartsLate()
{
    // The sampler thread's first look at the clock is held until the interval has passed: the
    // first sample is due an interval after the sampler was started, however late its thread
    // gets going, not an interval after that.
    const QThread *gui = QThread::currentThread();
    // The starting time; the default interval is 1500 ms.
    std::atomic<qint64> now{700000};
    std::atomic<bool> held{false};
    QSemaphore gate;
    // Only the first clock read from a thread other than the GUI one blocks on the gate; later
    // reads and GUI reads pass straight through.
    zorv::DueTimer::setDefaultClock([&] {
        if (QThread::currentThread() != gui && !held.exchange(true))
            gate.acquire();
        return now.load();
    });
    // The gate is released before the dialog goes, so a sampler still blocked can be joined; the
    // default clock comes back only after the dialog whose thread reads it is gone.
    const auto restore = qScopeGuard([&] {
        gate.release();
        m_dialog.reset();
        zorv::DueTimer::setDefaultClock({});
    });
    m_dialog = make();
    m_dialog->show();
    // The sampler thread is blocked in its first clock read and has taken no reading.
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), 30000);
    QCOMPARE(m_load->reads(), quint64(0));
    // The interval passes while the thread is held: 700000 + 1500 = 701500 is exactly when the
    // first sample is due, counted from the start.
    now = 700000 + 1500;
    gate.release();
    // One reading right after release: the sample began at once instead of waiting a further
    // interval.
    QTRY_COMPARE_WITH_TIMEOUT(m_load->reads(), quint64(1), 30000);
}

void TestLiveCheckDialog::microphoneLists()
{
    // Duplicate names collapse: three inputs give two entries, and the two "Out" outputs give one.
    m_audio->inputs = QStringList{QStringLiteral("Mic A"), QStringLiteral("Mic A"), QStringLiteral("Mic B")};
    m_audio->outputs = QStringList{QStringLiteral("Out"), QStringLiteral("Out")};
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    QComboBox *inputs = child<QComboBox>(d, "audioInputDevices");
    QCOMPARE(inputs->count(), 2);
    QCOMPARE(inputs->itemText(0), QStringLiteral("Mic A"));
    QCOMPARE(inputs->itemText(1), QStringLiteral("Mic B"));
    QCOMPARE(child<QComboBox>(d, "audioOutputDevices")->count(), 1);
    // Construction already picks the first microphone as micName.
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic A"));
    QVERIFY(showsPicture(d, "label_mc", QStringLiteral("normal")));

    // Cleared so that starting the test must write the name again.
    zorv::ServerContext::instance()->micName.clear();
    d->handlePlayMicroSound();
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic A"));
    QVERIFY(m_audio->lastInput());
    QCOMPARE(m_audio->lastInput()->index, 0);
    QVERIFY(m_audio->lastInput()->started);
    // The float test format is accepted because no index is refused.
    QCOMPARE(m_audio->lastInput()->format, LiveCheckDialog::testFormat());

    // Mic B is the third device of the list.
    inputs->setCurrentIndex(1);
    QCOMPARE(m_audio->lastInput()->index, 2);
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic B"));
    QVERIFY(child<QLabel>(d, "label_7")->isHidden());
}

void TestLiveCheckDialog::noMicrophone()
{
    m_audio->inputs.clear();
    // A name set elsewhere, which an empty device list must not overwrite, neither at construction
    // nor at close.
    zorv::ServerContext::instance()->micName = QStringLiteral("earlier");
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    d->show();
    QVERIFY(showsPicture(d, "label_mc", QStringLiteral("abnormal")));
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("earlier"));
    // With no microphone the test shows the warning labels and the retry button and creates no
    // device.
    d->handlePlayMicroSound();
    QVERIFY(child<QLabel>(d, "label_7")->isVisible());
    QVERIFY(child<QLabel>(d, "label_8")->isVisible());
    QVERIFY(child<QPushButton>(d, "pushButton")->isVisible());
    QVERIFY(m_audio->inputsMade.isEmpty());
    QVERIFY(m_audio->outputsMade.isEmpty());
    d->handleClose();
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("earlier"));
}

void TestLiveCheckDialog::meterLevel_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<int>("bars");
    // The rows expect one bar per hundredth of full scale of the largest positive sample, capped
    // at 20: 0.05 gives 5, 0.19 gives 19, 0.9 gives 20, and negative samples light nothing.
    const QAudioFormat f = LiveCheckDialog::testFormat();
    QTest::newRow("float 0.05") << floats({0.01f, -0.3f, 0.05f, 0.02f}) << f << 5;
    QTest::newRow("float 0.19") << floats({0.19f, 0.1f}) << f << 19;
    QTest::newRow("float loud") << floats({0.9f}) << f << 20;
    QTest::newRow("silence") << floats({0.0f, 0.0f}) << f << 0;
    QTest::newRow("only negative") << floats({-0.5f, -0.9f}) << f << 0;
    // Trailing bytes too few for a whole sample are left out, so the row reads as 0.05 alone.
    QTest::newRow("float partial sample") << floats({0.05f}) + QByteArray("\xff\xff\x7f", 3) << f << 5;
    // 1802 / 32768 ≈ 0.055 of the 16-bit range, so 5 bars; -20000 is larger in size but negative.
    QTest::newRow("int16 1802") << ints16({100, -20000, 1802, 0}) << intFormat(16) << 5;
    QTest::newRow("int16 partial sample") << ints16({1802}) + QByteArray("\x7f", 1) << intFormat(16) << 5;
    qint32 big = 322122547; // 0.15 of full scale
    QTest::newRow("int32") << QByteArray(reinterpret_cast<const char *>(&big), 4) << intFormat(32) << 15;
    QTest::newRow("empty") << QByteArray() << f << 0;
    QAudioFormat unsigned8 = f;
    unsigned8.setSampleSize(8);
    unsigned8.setSampleType(QAudioFormat::UnSignedInt);
    // Unsigned 8-bit is not metered: 0 bars whatever the data.
    QTest::newRow("unknown format") << QByteArray("\xff\xff", 2) << unsigned8 << 0;
}

void TestLiveCheckDialog::meterLevel()
{
    QFETCH(QByteArray, data);
    QFETCH(QAudioFormat, format);
    // QTEST compares the result with the row's `bars` column.
    QTEST(LiveCheckDialog::meterLevel(data, format), "bars");
}

void TestLiveCheckDialog::meterAndLoopback()
{
    LiveCheckOptions o = options();
    o.testDurationMs = 800;
    // Index 0 is the first microphone, so its request comes back as nearest(), as FakeAudio does
    // for any format asked for that index.
    m_audio->refuseFloatInputs = {0};
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    d->handlePlayMicroSound();
    FakeAudioInput *input = m_audio->lastInput();
    QVERIFY(input);
    // The microphone refused floats: it and the loopback run 16-bit.
    QCOMPARE(input->format, FakeAudio::nearest());
    // The loopback output is created together with the input and follows its format.
    FakeAudioOutput *loopback = m_audio->outputsMade.last();
    QCOMPARE(loopback->format, FakeAudio::nearest());

    const QByteArray loud = ints16({1802, -5000, 300, 0});
    QByteArray expected;
    // The meter updates on every fourth block: three blocks leave it dark, and the fourth lights 5
    // bars from the peak 1802.
    for (int i = 0; i < 3; ++i) {
        input->device.feed(loud);
        expected += loud;
        QCOMPARE(litBars(d), 0);
    }
    input->device.feed(loud);
    expected += loud;
    QCOMPARE(litBars(d), 5);
    // Every fed byte reached the loopback, in order.
    QCOMPARE(loopback->played.data(), expected);

    // Three more blocks change nothing, the fourth does.
    const QByteArray quiet = ints16({600});
    for (int i = 0; i < 3; ++i)
        input->device.feed(quiet);
    QCOMPARE(litBars(d), 5);
    // 600 / 32768 ≈ 0.018, one bar: after four quiet blocks the earlier loud peak no longer
    // counts.
    input->device.feed(quiet);
    QCOMPARE(litBars(d), 1);

    // At the timeout input stops and the meter goes grey; the loopback stays.
    QTRY_VERIFY_WITH_TIMEOUT(input->stopped, 3000);
    QCOMPARE(litBars(d), 0);
    QVERIFY(!loopback->stopped);
}

void TestLiveCheckDialog::speakerTest()
{
    // 30 is the mixer's value; the device's own volume still goes to 1.0.
    m_volume.outputValue = 30;
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    child<QComboBox>(d, "audioOutputDevices")->setCurrentIndex(1);
    d->handlePlaySound();
    QCOMPARE(m_audio->outputsMade.size(), 1);
    FakeAudioOutput *speaker = m_audio->outputsMade.last();
    QCOMPARE(speaker->index, 1);
    QCOMPARE(speaker->format, LiveCheckDialog::testFormat());
    // The fake's pull start reads the whole tone at once: 2252800 bytes, the same count in the
    // 16-bit fallback below.
    QCOMPARE(speaker->pulled.size(), 2252800);
    QCOMPARE(speaker->volume, 1.0);
    // Float samples, quiet enough.
    float first[64];
    // 64 floats taken from byte 48000 on.
    std::memcpy(first, speaker->pulled.constData() + 48000, sizeof first);
    for (float s : first)
        QVERIFY(s > -1.0f && s < 1.0f);

    // A second start replaces the first.
    d->handlePlaySound();
    QCOMPARE(m_audio->outputsMade.size(), 2);
    // The first output was deleted when the second started.
    QVERIFY(m_audio->outputsMade.first().isNull());
    QCOMPARE(m_audio->outputsMade.last()->pulled.size(), 2252800);
}

void TestLiveCheckDialog::speakerTestWithoutSpeakerOrFloat()
{
    // No speakers at all: nothing is created.
    m_audio->outputs.clear();
    m_dialog = make();
    m_dialog->handlePlaySound();
    QVERIFY(m_audio->outputsMade.isEmpty());
    m_dialog.reset();

    m_audio->outputs = QStringList{QStringLiteral("Old speaker")};
    // Index 0 refuses float, so the tone comes in nearest()'s 16-bit format.
    m_audio->refuseFloatOutputs = {0};
    m_dialog = make();
    m_dialog->handlePlaySound();
    QCOMPARE(m_audio->outputsMade.size(), 1);
    QCOMPARE(m_audio->outputsMade.last()->format, FakeAudio::nearest());
    QCOMPARE(m_audio->outputsMade.last()->pulled.size(), 2252800);
}

void TestLiveCheckDialog::speakerDuringMicrophoneTest()
{
    // 10 s scaled to 3 s: the speaker starts half-way through the microphone test.
    LiveCheckOptions o = options();
    o.testDurationMs = 3000;
    HeldClock clock;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    const qint64 micStarted = clock.now();
    d->handlePlayMicroSound();
    FakeAudioInput *input = m_audio->lastInput();
    // Half-way through the microphone test: part of the case.
    clock.set(micStarted + 1500);
    QVERIFY(!input->stopped);
    const qint64 speakerStarted = clock.now();
    d->handlePlaySound();
    FakeAudioOutput *speaker = m_audio->outputsMade.last();
    // A full test's time after the speaker started (not after the microphone
    // did, and not two of them).
    QVERIFY(clock.stopShortOf(speakerStarted + 3000, 3000));
    QVERIFY(!input->stopped);
    QVERIFY(!speaker->stopped);
    clock.set(speakerStarted + 3000);
    QTRY_VERIFY_WITH_TIMEOUT(input->stopped, 30000);
    // The speaker ends together with the microphone test.
    QVERIFY(speaker->stopped);
    m_dialog.reset();
}

void TestLiveCheckDialog::volumes()
{
    m_volume.outputValue = 40;
    // Only Mic A has a mixer value; the output reads 40.
    m_volume.micValues[QStringLiteral("Mic A")] = 60;
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    QSlider *speaker = child<QSlider>(d, "soundController");
    QSlider *mic = child<QSlider>(d, "microphoneControll");
    QCOMPARE(speaker->value(), 40);
    QCOMPARE(mic->value(), 60);
    QCOMPARE(speaker->minimum(), 1);
    QCOMPARE(mic->maximum(), 100);
    // Reading the starting values writes nothing.
    QVERIFY(m_volume.writes().isEmpty());

    speaker->setValue(30);
    // Cleared after the first change so only the step to 31 is counted: one write per change,
    // carrying the new value.
    m_volume.ops.clear();
    speaker->setValue(31);
    QCOMPARE(m_volume.writes().size(), 1);
    QCOMPARE(m_volume.writes()[0].what, QStringLiteral("output"));
    QCOMPARE(m_volume.writes()[0].volume, 31);

    // The microphone's mixer is written on release only.
    m_volume.ops.clear();
    mic->setValue(70);
    mic->setValue(75);
    QVERIFY(m_volume.writes().isEmpty());
    d->handlePlayMicroSound();
    // The microphone device runs at full volume whatever the mixer slider says.
    QCOMPARE(m_audio->lastInput()->volume, 1.0);
    emit mic->sliderReleased();
    QCOMPARE(m_volume.writes().size(), 1);
    QCOMPARE(m_volume.writes()[0].what, QStringLiteral("mic:Mic A"));
    // Only the last value, 75, is written on release, under the current microphone's name.
    QCOMPARE(m_volume.writes()[0].volume, 75);
    m_dialog.reset();

    // Failed reads leave both at 50.
    m_volume = FakeVolume();
    m_dialog = make();
    QCOMPARE(child<QSlider>(m_dialog.get(), "soundController")->value(), 50);
    QCOMPARE(child<QSlider>(m_dialog.get(), "microphoneControll")->value(), 50);
}

void TestLiveCheckDialog::changingMicrophone()
{
    LiveCheckOptions o = options();
    o.testDurationMs = 2000;
    // Only Mic A has a mixer value.
    m_volume.micValues[QStringLiteral("Mic A")] = 60;
    HeldClock clock;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    const qint64 started = clock.now();
    d->handlePlayMicroSound();
    QPointer<FakeAudioInput> first = m_audio->lastInput();
    QVERIFY(first && first->started);
    // The change comes half-way through the test: part of the case.
    clock.set(started + 1000);
    QVERIFY(first && !first->stopped);

    // Mic B has no mixer line: the slider shows its minimum; the test restarts in full.
    const qint64 changed = clock.now();
    child<QComboBox>(d, "audioInputDevices")->setCurrentIndex(1);
    QCOMPARE(child<QSlider>(d, "microphoneControll")->value(), 1);
    // The old microphone was stopped and deleted.
    QVERIFY(first.isNull());
    FakeAudioInput *second = m_audio->lastInput();
    QCOMPARE(second->index, 1);
    QVERIFY(second->started);
    // Two outputs: the loopback was made again with the new input, and the old one was deleted.
    QCOMPARE(m_audio->outputsMade.size(), 2);
    QVERIFY(m_audio->outputsMade.first().isNull());
    // A full test's time from the change (the old one would end 1 s after it).
    QVERIFY(clock.stopShortOf(changed + 2000, 2000));
    QVERIFY(!second->stopped);
    clock.set(changed + 2000);
    QTRY_VERIFY_WITH_TIMEOUT(second->stopped, 30000);
    m_dialog.reset();
}

void TestLiveCheckDialog::retryRelists()
{
    m_audio->inputs.clear();
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    d->show();
    d->handlePlayMicroSound();
    QPushButton *retry = child<QPushButton>(d, "pushButton");
    QVERIFY(retry->isVisible());

    // The pupil plugs a microphone in and retries.
    m_audio->inputs = QStringList{QStringLiteral("USB Mic")};
    QTest::mouseClick(retry, Qt::LeftButton);
    // One relist per retry click; the new list fills the combo, and the test starts on the new
    // microphone.
    QCOMPARE(m_audio->relists, 1);
    QCOMPARE(child<QComboBox>(d, "audioInputDevices")->count(), 1);
    QVERIFY(!retry->isVisible());
    QVERIFY(!child<QLabel>(d, "label_7")->isVisible());
    QVERIFY(showsPicture(d, "label_mc", QStringLiteral("normal")));
    QVERIFY(m_audio->lastInput());
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("USB Mic"));
}

void TestLiveCheckDialog::cameraRestore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("setCalls");
    // Restoring "B" selects the second entry and sets the device twice; "A" is the entry already
    // shown and is set once; an empty or unknown id sets nothing and leaves the first entry.
    QTest::newRow("second camera") << "B" << 1 << 2;
    QTest::newRow("first camera") << "A" << 0 << 1;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("unknown") << "gone" << 0 << 0;
}

void TestLiveCheckDialog::cameraRestore()
{
    QFETCH(QString, stored);
    QFETCH(int, entry);
    QFETCH(int, setCalls);
    settings()->setValue(zorv::SettingsKey::kCameraName, stored);
    m_dialog = make();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QVERIFY(fake);
    QCOMPARE(child<QComboBox>(m_dialog.get(), "cameraDevices")->currentIndex(), entry);
    const QVector<RtcCall> sets = fake->calls(QStringLiteral("setCurrentCameraDevice"));
    QCOMPARE(sets.size(), setCalls);
    // The first call carries the stored id.
    if (setCalls > 0)
        QCOMPARE(sets[0].args.value(0).toString(), stored);
    // The change steps ran once for entry 1: they stored the current id.
    QCOMPARE(fake->count(QStringLiteral("getCurrentCameraDevice")), entry == 1 ? 1 : 0);
    if (entry == 1)
        QCOMPARE(settings()->value(zorv::SettingsKey::kCameraName).toString(), QStringLiteral("B"));
    // With cameras present, the video row is normal in every row.
    QVERIFY(showsPicture(m_dialog.get(), "label_video", QStringLiteral("normal")));
}

void TestLiveCheckDialog::noCamera()
{
    FakeRtcScript script;
    script.cameras.clear();
    FakeTRTCCloud::install(script);
    settings()->setValue(zorv::SettingsKey::kCameraName, QStringLiteral("kept"));
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QVERIFY(showsPicture(d, "label_video", QStringLiteral("abnormal")));
    QCOMPARE(child<QComboBox>(d, "cameraDevices")->count(), 0);
    // The preview starts even without a camera, and no device is set.
    QCOMPARE(fake->count(QStringLiteral("startLocalPreview")), 1);
    QCOMPARE(fake->count(QStringLiteral("setCurrentCameraDevice")), 0);
    d->show();
    // No refresh timer: a frame never reaches the picture.
    fake->sendFrame(QString(), FakeTRTCCloud::testPattern(QSize(320, 240)));
    // The frame was handed over and what it queued here has run.
    QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(child<QLabel>(d, "cameraImage")->pixmap(Qt::ReturnByValue).isNull());
    d->handleClose();
    // The stored choice survives a close with no camera.
    QCOMPARE(settings()->value(zorv::SettingsKey::kCameraName).toString(), QStringLiteral("kept"));
    m_dialog.reset();
    // Destruction stops the preview once.
    QCOMPARE(fake->count(QStringLiteral("stopLocalPreview")), 1);
}

void TestLiveCheckDialog::cameraFrames()
{
    FakeRtcScript script;
    script.cameras = {{QStringLiteral("Camera A"), QStringLiteral("A")}};
    // With local frames off, only frames sent by the test arrive.
    script.sendLocalFrames = false;
    FakeTRTCCloud::install(script);
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    QLabel *image = child<QLabel>(d, "cameraImage");

    // Another user's frame is never shown.
    fake->sendFrame(QStringLiteral("teacher"), QImage(320, 240, QImage::Format_ARGB32));
    // The frame was handed over and what it queued here has run.
    QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    // 280x210 is the size a local frame is shown at; the teacher's frame must not have produced
    // it.
    QVERIFY(image->pixmap(Qt::ReturnByValue).size() != QSize(280, 210));

    fake->sendFrame(QString(), FakeTRTCCloud::testPattern(QSize(320, 240)));
    QTRY_VERIFY_WITH_TIMEOUT(fake->idle(), 30000);
    // Shown at the next refreshes (every 50 ms), counted in ticks: a loaded machine
    // skips ticks rather than delays the picture past them.
    QVERIFY(runTimerTicks(50, 4));
    // 320x240 and 280x210 are both 4:3: the frame is scaled to fit and keeps its shape.
    QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), QSize(280, 210));
    QCOMPARE(image->alignment(), Qt::AlignCenter);
}

void TestLiveCheckDialog::cameraChoiceStored()
{
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    child<QComboBox>(d, "cameraDevices")->setCurrentIndex(1);
    // The combo change sets camera B on the layer at once and stores it.
    QCOMPARE(fake->calls(QStringLiteral("setCurrentCameraDevice")).last().args.value(0).toString(),
             QStringLiteral("B"));
    QCOMPARE(settings()->value(zorv::SettingsKey::kCameraName).toString(), QStringLiteral("B"));
    // The change shows a black picture until the next frame.
    const QImage black = child<QLabel>(d, "cameraImage")->pixmap(Qt::ReturnByValue).toImage();
    // The black picture is 372x210.
    QCOMPARE(black.size(), QSize(372, 210));
    QCOMPARE(QColor(black.pixel(10, 10)), QColor(Qt::black));

    // The id stored at close is what the layer reports as current.
    fake->setCurrentCameraDevice("A");
    d->handleClose();
    QCOMPARE(settings()->value(zorv::SettingsKey::kCameraName).toString(), QStringLiteral("A"));
}

void TestLiveCheckDialog::teardownOrder()
{
    m_dialog = make();
    m_dialog->show();
    FakeTRTCCloud *fake = FakeTRTCCloud::current();
    // Waits until showing has registered the render callback, then forgets the calls so far.
    QVERIFY(fake->waitForCall(QStringLiteral("setLocalVideoRenderCallback")));
    fake->clearCalls();
    m_dialog.reset();
    QStringList names;
    for (const RtcCall &call : fake->calls())
        names << call.name;
    QCOMPARE(names, QStringList({QStringLiteral("startLocalPreview"), QStringLiteral("stopLocalPreview"),
                                 QStringLiteral("setLocalVideoRenderCallback")}));
    const RtcCall clear = fake->calls().last();
    // Both arguments zero: the callback is cleared as the last step.
    QCOMPARE(clear.args.value(0).toInt(), 0);
    QCOMPARE(clear.args.value(1).toInt(), 0);
    // No frame reaches a render after it is gone (ASan would catch one).
    fake->sendFrame(QString(), FakeTRTCCloud::testPattern(QSize(64, 48)));
    QTRY_VERIFY(fake->idle());
}

void TestLiveCheckDialog::screenshot()
{
    m_audio->inputs = QStringList{QStringLiteral("Built-in Microphone"), QStringLiteral("USB Headset")};
    m_audio->outputs = QStringList{QStringLiteral("Built-in Speakers")};
    m_volume.outputValue = 65;
    m_volume.micValues[QStringLiteral("Built-in Microphone")] = 40;
    LiveCheckOptions o = options();
    // A fast sampler, so the memory label has a sample before the picture is taken.
    o.samplerIntervalMs = 100;
    o.sampleSpanMs = 50;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    d->handlePlayMicroSound();
    FakeAudioInput *input = m_audio->lastInput();
    for (int i = 0; i < 4; ++i)
        input->device.feed(floats({0.12f, -0.1f, 0.05f}));
    // Four blocks with peak 0.12 make one meter update: 12 bars.
    QCOMPARE(litBars(d), 12);
    QLabel *image = child<QLabel>(d, "cameraImage");
    // A camera frame is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(image->pixmap(Qt::ReturnByValue).width() > 200, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(d, "label_memory")->text(), QStringLiteral("内存已用：85%"), 30000);
    // What the sample changed is laid out and painted before the picture.
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(d, QStringLiteral("livecheckdialog")));
    const QImage grabbed = d->grab().toImage();
    // The window's fixed size.
    QCOMPARE(grabbed.size(), QSize(931, 671));
}

// This machine's own audio devices and mixer (often none here): the window
// comes up, runs both tests and goes, whatever the machine offers.
void TestLiveCheckDialog::machineDevices()
{
    // No audio or volume in the options: the dialog uses the machine's own.
    LiveCheckOptions o;
    o.load = m_load;
    o.testDurationMs = 300;
    m_dialog = std::make_unique<LiveCheckDialog>(o);
    LiveCheckDialog *d = m_dialog.get();
    d->show();
    d->handlePlayMicroSound();
    d->handlePlaySound();
    // Both tests have had their time and what their end queued has run.
    QVERIFY(runTimersDueWithin(300));
    QVERIFY(flushPostedEvents());
    QCOMPARE(litBars(d), 0);
    const QSlider *speaker = child<QSlider>(d, "soundController");
    // Whatever the mixer answers, the slider stays within 1..100.
    QVERIFY(speaker->value() >= 1 && speaker->value() <= 100);
    d->handleClose();
    QVERIFY(!d->isVisible());
}

QTEST_MAIN(TestLiveCheckDialog)
#include "tst_livecheckdialog.moc"
