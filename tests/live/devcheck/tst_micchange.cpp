// The device check's change of microphone and the end of its check thread,
// over scripted audio devices, the recording volume layer and the fake
// real-time backend.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

#include "context/servercontext.h"
#include "core/logging.h"
#include "devcheckfakes.h"
#include "faketrtccloud.h"
#include "heldclock.h"
#include "live/livecheckdialog.h"
#include "platform/rtc/trtccloud.h"
#include "testsupport.h"

using namespace kavolo::test;
using zorv::LiveCheckDialog;
using zorv::LiveCheckOptions;

namespace {

// The running test timer of the window (the one 10000 ms timer that runs).
zorv::DueTimer *runningTestTimer(QObject *window)
{
    zorv::DueTimer *found = nullptr;
    for (zorv::DueTimer *timer : window->findChildren<zorv::DueTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive() && timer->interval() == 10000) {
            if (found)
                qFatal("two running test timers");
            found = timer;
        }
    }
    return found;
}

} // namespace

class TestMicChange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void changeMicrophone_data();
    void changeMicrophone();
    void quitThreadChangesNothing();

private:
    std::unique_ptr<LiveCheckDialog> make();

    std::shared_ptr<FakeAudio> m_audio;
    FakeVolume m_volume;
    std::unique_ptr<LiveCheckDialog> m_dialog;
};

std::unique_ptr<LiveCheckDialog> TestMicChange::make()
{
    LiveCheckOptions o;
    o.audio = m_audio;
    o.load = std::make_shared<ScriptedLoad>();
    o.volume = &m_volume;
    return std::make_unique<LiveCheckDialog>(o);
}

void TestMicChange::initTestCase()
{
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
}

void TestMicChange::init()
{
    m_audio = std::make_shared<FakeAudio>();
    m_audio->inputs = QStringList{QStringLiteral("Mic A"), QStringLiteral("Mic B")};
    m_audio->outputs = QStringList{QStringLiteral("Speaker")};
    m_volume = FakeVolume();
    m_volume.micValues[QStringLiteral("Mic A")] = 60;
    FakeTRTCCloud::install();
    zorv::ServerContext::instance()->micName.clear();
}

void TestMicChange::cleanup()
{
    m_dialog.reset();
    zorv::rtc::destroySharedCloud();
}

void TestMicChange::changeMicrophone_data()
{
    QTest::addColumn<int>("mixerValue");
    QTest::addColumn<int>("slider");
    QTest::newRow("volume layer answers 42") << 42 << 42;
    // No mixer line: the read leaves 0, which the slider shows as its minimum.
    QTest::newRow("no mixer line") << -1 << 1;
}

void TestMicChange::changeMicrophone()
{
    QFETCH(int, mixerValue);
    QFETCH(int, slider);
    if (mixerValue >= 0)
        m_volume.micValues[QStringLiteral("Mic B")] = mixerValue;
    HeldClock clock;
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    QCOMPARE(child<QSlider>(d, "microphoneControll")->value(), 60);

    const qint64 started = clock.now();
    d->handlePlayMicroSound();
    QPointer<FakeAudioInput> first = m_audio->lastInput();
    QVERIFY(first && first->started);
    zorv::DueTimer *timer = runningTestTimer(d);
    QVERIFY(timer);
    // The change comes 2 s into the test: part of the case.
    clock.set(started + 2000);
    QVERIFY(flushPostedEvents());
    QVERIFY(first && !first->stopped);

    m_volume.ops.clear();
    child<QComboBox>(d, "audioInputDevices")->setCurrentIndex(1);
    const qint64 changed = clock.now();

    // The new microphone's volume is read through the layer, by its name.
    QCOMPARE(m_volume.ops.size(), 1);
    QCOMPARE(m_volume.ops.first().what, QStringLiteral("mic:Mic B"));
    QCOMPARE(m_volume.ops.first().mode, zorv::SystemVolume::ModeRead);
    QCOMPARE(m_volume.ops.first().volume, 0);
    QCOMPARE(child<QSlider>(d, "microphoneControll")->value(), slider);
    QVERIFY(m_volume.writes().isEmpty());

    // The test runs again on the new microphone, with its full time.
    QVERIFY(first.isNull());
    FakeAudioInput *second = m_audio->lastInput();
    QCOMPARE(second->index, 1);
    QVERIFY(second->started);
    QCOMPARE(second->volume, 1.0);
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic B"));
    QCOMPARE(runningTestTimer(d), timer);
    // The old test would have ended 8 s after the change; the new one runs its 10 s.
    QVERIFY(clock.stopShortOf(changed + 10000, 10000));
    QVERIFY(!second->stopped);
    QCOMPARE(runningTestTimer(d), timer);
    clock.set(changed + 10000);
    QTRY_VERIFY_WITH_TIMEOUT(second->stopped, 30000);
    // Gone before the clock its waits read.
    m_dialog.reset();
}

void TestMicChange::quitThreadChangesNothing()
{
    m_dialog = make();
    LiveCheckDialog *d = m_dialog.get();
    d->handlePlayMicroSound();
    const int inputs = m_audio->inputsMade.size();
    QSlider *mic = child<QSlider>(d, "microphoneControll");
    QComboBox *list = child<QComboBox>(d, "audioInputDevices");
    zorv::DueTimer *timer = runningTestTimer(d);
    QVERIFY(timer);

    emit d->SigQuitThread();
    d->handelQuitThread();
    // Both ran here; whatever they posted is handled before the checks.
    QVERIFY(flushPostedEvents());
    QCOMPARE(mic->value(), 60);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(m_audio->inputsMade.size(), inputs);
    QVERIFY(!m_audio->lastInput()->stopped);
    QCOMPARE(runningTestTimer(d), timer);
    QVERIFY(m_volume.writes().isEmpty());
    QVERIFY(child<QLabel>(d, "label_7")->isHidden());
    QCOMPARE(zorv::ServerContext::instance()->micName, QStringLiteral("Mic A"));
}

QTEST_MAIN(TestMicChange)
#include "tst_micchange.moc"
