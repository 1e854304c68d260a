#pragma once

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

#include "common/framelesswindow.h"
#include "core/duetimer.h"

class QCloseEvent;
class QFrame;
class QIODevice;
class QLabel;
class QPaintEvent;
class QResizeEvent;
class QThread;
class QTimer;
class QTRTCVideoRender;
class ITRTCDeviceCollection;

namespace Ui {
class LiveCheckDialog;
}

namespace zorv {

class DevCheckAudio;
class DevCheckAudioInput;
class DevCheckAudioOutput;
class QPingServer;
class SysLoad;
class SystemVolume;

// One camera as the real-time layer lists it.
struct CameraDeviceInfo
{
    QString name;
    QString pid;
    int index = 0;
};

// What the device check runs on. The client takes the defaults; tests shorten
// the waits and script the machine.
struct LiveCheckOptions
{
    // How long one microphone or speaker test runs.
    int testDurationMs = 10000;
    // The sampler's first sample starts this long after it started, then one
    // begins this long after the previous one began.
    int samplerIntervalMs = 1500;
    // The processor times are read twice, this far apart.
    int sampleSpanMs = 500;
    // How often the sampler looks at its run flag while it waits.
    int samplerPollMs = 30;
    // Null: this machine's /proc, its audio devices and ALSA's mixer.
    std::shared_ptr<SysLoad> load;
    std::shared_ptr<DevCheckAudio> audio;
    SystemVolume *volume = nullptr;
};

// The pre-class device check: network, system load, microphone, speaker and
// camera, in one modal window. The caller hands it the running ping thread,
// runs it with exec() and destroys it; the chosen camera id stays in the
// settings and the chosen microphone name in the context.
//
// Threads: everything runs on the GUI thread except the load sampler, which
// reads m_sampling, m_pingServer and the options and emits the three Sig*
// signals (queued to the GUI thread). Every way the window ends joins the
// sampler before it returns.
class LiveCheckDialog : public FramelessWindow
{
    Q_OBJECT
public:
    explicit LiveCheckDialog(const LiveCheckOptions &options = LiveCheckOptions());
    ~LiveCheckDialog() override;

    // The 20 meter bars lit by one captured block in `format` (floats, or
    // signed 16/32-bit integers scaled to -1..1). Only positive peaks count;
    // a trailing partial sample is ignored.
    static int meterLevel(const QByteArray &data, const QAudioFormat &format);
    // The format both audio tests ask for: 48 kHz stereo 32-bit float.
    static QAudioFormat testFormat();

    // Set by the caller before exec(); read by the sampler thread.
    QPingServer *m_pingServer = nullptr;

signals:
    void SigMemAndCpu(int iCpu, int iMem);
    void SigNetStauts(int iRes);
    void SigQuitThread();

public slots:
    void handleChangeCamera(QString index);
    void handlePlaySound();
    void handlePlayMicroSound();
    void hanldeCurrentIndexChanged(int iIdx);
    void paintEvent(QPaintEvent *pe) override;
    void handleMemAndCpu(int iCpu, int iMem);
    void handleClose();
    void handleNetTest(int iNetStauts);
    void handelQuitThread();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // livecheckdialog_load.cpp
    void startSampler();
    void stopSampler();
    // `started`: when the sampler was started, on the clock of the waits.
    void samplerLoop(qint64 started);
    bool samplerPause(int ms);

    // livecheckdialog_audio.cpp
    void fillAudioLists();
    void setupVolumes();
    void retryAudio();
    void onMicData();
    void stopAudioTests();
    void setMeter(int lit);
    bool outputVolume(int mode, int &volume);
    bool micVolume(int mode, int &volume);
    int chosenInput() const;
    int chosenOutput() const;
    void showMessage(const QString &text);

    // livecheckdialog_camera.cpp
    void fillCameraList();
    void setupPreview();
    void restoreCamera();
    void refreshCameraImage();
    void storeCurrentCamera();
    void teardownPreview();

    void runCloseSteps();
    void setStatusPicture(QLabel *label, bool normal);

    LiveCheckOptions m_options;

    // Audio (GUI thread).
    int m_speakerVolume = 50;
    int m_micVolume = 50;
    QByteArray m_pcmData;
    DevCheckAudioInput *m_audioInput = nullptr;
    DevCheckAudioOutput *m_speakerOutput = nullptr;
    DevCheckAudioOutput *m_loopbackOutput = nullptr;
    QBuffer *m_pcmBuffer = nullptr;
    QIODevice *m_inputStream = nullptr;
    QIODevice *m_loopbackStream = nullptr;
    QAudioFormat m_inputFormat;
    int m_meterCalls = 0;

    Ui::LiveCheckDialog *ui = nullptr;
    QFrame *m_rootFrame = nullptr;

    // Every device name in the system's order (names may repeat); a combo
    // entry stands for the first device of its name.
    QStringList m_inputDevices;
    QStringList m_outputDevices;
    // How long a microphone or speaker test runs.
    DueTimer *m_testTimer = nullptr;

    // The load sampler: the GUI thread starts and joins it; the flag is the
    // only state both threads write or read while it runs.
    QThread *m_sampler = nullptr;
    std::atomic<bool> m_sampling{false};
    bool m_closeStepsDone = false;

    // Camera preview (GUI thread; m_render is also called on the layer's threads).
    QTimer *m_frameTimer = nullptr;
    QTRTCVideoRender *m_render = nullptr;
    ITRTCDeviceCollection *m_cameraList = nullptr;
    QVector<CameraDeviceInfo> m_cameras;
};

} // namespace zorv
