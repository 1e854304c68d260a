// The microphone and speaker tests and the system volumes of the device check.
#include "live/livecheckdialog.h"
#include "ui_livecheckdialog.h"

#include <QDebug>
#include <QFile>
#include <QSlider>

#include <cstring>

#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "live/devcheckaudio.h"
#include "platform/volume/systemvolume.h"

namespace zorv {

namespace {

// Raw PCM for the speaker test, read whole into m_pcmData and played in the output's negotiated
// format.
const QString kTestSoundPath = QStringLiteral(":/resouce/resource/re.pcm");
constexpr int kMeterBars = 20;

// Adds each name only once (exact, case-sensitive match), so two devices that share a name give
// one combo entry, which chosenInput and chosenOutput map back to the first of them.
void fillCombo(QComboBox *combo, const QStringList &names)
{
    for (const QString &name : names) {
        if (combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            combo->addItem(name);
    }
}

// Copies the bytes out instead of casting the pointer, so blocks at any alignment read correctly.
template <typename T>
T readSample(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

QAudioFormat LiveCheckDialog::testFormat()
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleRate(48000);
    format.setSampleSize(32);
    format.setSampleType(QAudioFormat::Float);
    format.setChannelCount(2);
    return format;
}

// Worked example, signed 16-bit: a sample of 6554 scales to 0.2000 and lights 20 bars, and 3277
// gives 0.1000 and 10 bars; a full negative swing of -32768 leaves the peak at 0.
int LiveCheckDialog::meterLevel(const QByteArray &data, const QAudioFormat &format)
{
    // Captured blocks come in the machine's order; a big-endian format is not
    // offered by any capture device here.
    const int bytes = format.sampleSize() / 8;
    // Single precision throughout, as the samples are: 0.19f x 100 is 19 in
    // float but 18.99... in double.
    float scale = 0;
    if (format.sampleType() == QAudioFormat::Float && bytes == 4)
        scale = 1.0f;
    else if (format.sampleType() == QAudioFormat::SignedInt && bytes == 2)
        scale = 1.0f / 32768.0f;
    else if (format.sampleType() == QAudioFormat::SignedInt && bytes == 4)
        scale = 1.0f / 2147483648.0f;
    // Any other type or size, such as 8-bit or unsigned samples, lights nothing.
    if (scale == 0)
        return 0;

    float peak = 0;
    // Rounds down to whole samples: a 10-byte float block reads 8 bytes, which is two samples.
    const int whole = data.size() - data.size() % bytes;
    for (int i = 0; i < whole; i += bytes) {
        const char *p = data.constData() + i;
        float value = 0;
        // Only SignedInt can reach here with 2-byte samples, since scale is zero for every other
        // 2-byte format.
        if (bytes == 2)
            value = static_cast<float>(readSample<qint16>(p)) * scale;
        else if (format.sampleType() == QAudioFormat::Float)
            value = readSample<float>(p);
        else
            value = static_cast<float>(readSample<qint32>(p)) * scale;
        if (value > peak)
            peak = value;
    }
    // The scale fills at 0.20; louder input keeps all bars lit.
    return qBound(0, static_cast<int>(peak * 100.0f), kMeterBars);
}

// Adds to the combos without clearing them; retryAudio clears them first.
void LiveCheckDialog::fillAudioLists()
{
    m_inputDevices = m_options.audio->inputDeviceNames();
    m_outputDevices = m_options.audio->outputDeviceNames();
    fillCombo(ui->audioInputDevices, m_inputDevices);
    fillCombo(ui->audioOutputDevices, m_outputDevices);
}

// Returns -1 when the combo is empty or its text matches no listed device; callers treat that as
// no device.
int LiveCheckDialog::chosenInput() const
{
    return m_inputDevices.indexOf(ui->audioInputDevices->currentText());
}

int LiveCheckDialog::chosenOutput() const
{
    return m_outputDevices.indexOf(ui->audioOutputDevices->currentText());
}

bool LiveCheckDialog::outputVolume(int mode, int &volume)
{
    return m_options.volume->outputVolume(static_cast<SystemVolume::Mode>(mode), volume);
}

// The microphone mixer is addressed by the combo's current name, not by index.
bool LiveCheckDialog::micVolume(int mode, int &volume)
{
    return m_options.volume->micVolume(ui->audioInputDevices->currentText(), static_cast<SystemVolume::Mode>(mode),
                                       volume);
}

// The sliders are connected after their initial setValue, so loading the current volumes does not
// write them back to the mixer.
void LiveCheckDialog::setupVolumes()
{
    m_speakerVolume = 50;
    m_micVolume = 50;
    outputVolume(SystemVolume::ModeRead, m_speakerVolume);
    micVolume(SystemVolume::ModeRead, m_micVolume);

    ui->soundController->setRange(1, 100);
    ui->soundController->setValue(m_speakerVolume);
    ui->microphoneControll->setRange(1, 100);
    ui->microphoneControll->setValue(m_micVolume);

    // The speaker mixer is written on every slider step; the microphone mixer is written only on
    // release.
    connect(ui->soundController, &QSlider::valueChanged, this, [this](int v) {
        m_speakerVolume = v;
        if (v >= 0 && v <= 100)
            outputVolume(SystemVolume::ModeWrite, v);
        if (m_speakerOutput)
            m_speakerOutput->setVolume(qBound(0.0, qreal(m_speakerVolume), 1.0));
    });
    connect(ui->microphoneControll, &QSlider::valueChanged, this, [this](int v) {
        m_micVolume = v;
        if (m_audioInput)
            m_audioInput->setVolume(qBound(0.0, qreal(m_micVolume), 1.0));
    });
    // The mixer is written once the pupil lets go, not on every step of a drag.
    connect(ui->microphoneControll, &QSlider::sliderReleased, this, [this] {
        int v = ui->microphoneControll->value();
        if (v >= 0 && v <= 100)
            micVolume(SystemVolume::ModeWrite, v);
    });
}

// Runs the microphone loopback test: captures from the chosen input and pushes each block to the
// chosen output for testDurationMs. With no devices, or no matching entry, it shows the retry hint
// and button instead.
void LiveCheckDialog::handlePlayMicroSound()
{
    const int input = chosenInput();
    const int output = chosenOutput();
    if (m_inputDevices.isEmpty() || m_outputDevices.isEmpty() || input < 0 || output < 0) {
        ui->label_7->show();
        ui->label_8->show();
        ui->pushButton->show();
        return;
    }
    ServerContext::instance()->micName = ui->audioInputDevices->currentText();

    // Asks for the test format; a device that refuses it gets its nearest format, which is then
    // used as is.
    QAudioFormat format = m_options.audio->inputFormat(input, testFormat());
    if (format != testFormat())
        qDebug() << "format not supported.";

    // A running test is replaced; the stream pointer belongs to the old input, so it is cleared
    // along with it.
    if (m_audioInput) {
        m_audioInput->stop();
        delete m_audioInput;
        m_audioInput = nullptr;
        m_inputStream = nullptr;
    }
    m_audioInput = m_options.audio->createInput(input, format, this);
    m_audioInput->setVolume(qBound(0.0, qreal(m_micVolume), 1.0));
    m_inputFormat = format;
    m_inputStream = m_audioInput->start();

    // The output is asked for the capture format, so captured bytes can be written to it unchanged
    // when it accepts that format.
    const QAudioFormat loopbackFormat = m_options.audio->outputFormat(output, format);
    if (loopbackFormat != format)
        qDebug() << "format not supported.";
    if (m_loopbackOutput) {
        m_loopbackOutput->stop();
        delete m_loopbackOutput;
        m_loopbackOutput = nullptr;
        m_loopbackStream = nullptr;
    }
    m_loopbackOutput = m_options.audio->createOutput(output, loopbackFormat, this);
    m_loopbackStream = m_loopbackOutput->start();

    // Only a started capture yields a device; without one no blocks arrive and the meter stays
    // still.
    if (m_inputStream)
        connect(m_inputStream, &QIODevice::readyRead, this, &LiveCheckDialog::onMicData);
    // On timeout, stopAudioTests stops the capture and clears the meter.
    m_testTimer->start(m_options.testDurationMs);
}

void LiveCheckDialog::onMicData()
{
    if (!m_inputStream)
        return;
    const QByteArray data = m_inputStream->readAll();
    if (m_loopbackStream && m_loopbackStream->isWritable())
        m_loopbackStream->write(data);
    // The meter follows every fourth block, so it does not flicker.
    if (m_meterCalls++ >= 3) {
        m_meterCalls = 0;
        setMeter(meterLevel(data, m_inputFormat));
    }
}

void LiveCheckDialog::setMeter(int lit)
{
    static const QString kBarStyle = QStringLiteral(
        "QLabel{min-width:6px; min-height:16px; max-width:6px; border-radius:2px; background-color:%1;}");
    // Bars are the labels line1 to line20 in scaleContainers; lit 0 turns all of them gray, 20 or
    // more turns all green, and a missing label is skipped.
    for (int i = 1; i <= kMeterBars; ++i) {
        QLabel *bar = ui->scaleContainers->findChild<QLabel *>(QStringLiteral("line%1").arg(i));
        if (bar)
            bar->setStyleSheet(kBarStyle.arg(i <= lit ? QStringLiteral("green") : QStringLiteral("gray")));
    }
}

// Stops the streams without freeing them; the next test deletes and recreates them.
void LiveCheckDialog::stopAudioTests()
{
    if (m_audioInput)
        m_audioInput->stop();
    if (m_speakerOutput)
        m_speakerOutput->stop();
    m_testTimer->stop();
    setMeter(0);
}

void LiveCheckDialog::showMessage(const QString &text)
{
    QMsgDlg dialog;
    dialog.setMsgText(text);
    dialog.exec();
}

void LiveCheckDialog::handlePlaySound()
{
    const int output = chosenOutput();
    if (m_outputDevices.isEmpty() || output < 0)
        return;

    QFile file(kTestSoundPath);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("读取文件 %1 失败.").arg(kTestSoundPath));
        return;
    }
    m_pcmData.clear();
    m_pcmData = file.readAll();
    file.close();
    if (m_pcmData.isEmpty()) {
        showMessage(QStringLiteral("文件为空."));
        return;
    }
    // The old output pulls from the buffer until it is stopped below.
    if (m_speakerOutput)
        m_speakerOutput->stop();
    // QBuffer::setBuffer does nothing on an open buffer, so the buffer is closed first and
    // reopened on the new data.
    m_pcmBuffer->close();
    m_pcmBuffer->setBuffer(&m_pcmData);
    if (!m_pcmBuffer->open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("声卡设备不能被打开."));
        return;
    }

    const QAudioFormat format = m_options.audio->outputFormat(output, testFormat());
    if (format != testFormat())
        qDebug() << "format not supported.";
    if (m_speakerOutput) {
        delete m_speakerOutput;
        m_speakerOutput = nullptr;
    }
    m_speakerOutput = m_options.audio->createOutput(output, format, this);
    m_speakerOutput->setVolume(qBound(0.0, qreal(m_speakerVolume), 1.0));
    // Pull mode: the output reads the buffer until its end or until the timer stops it.
    m_speakerOutput->start(m_pcmBuffer);
    m_testTimer->start(m_options.testDurationMs);
}

void LiveCheckDialog::hanldeCurrentIndexChanged(int /*iIdx*/)
{
    m_testTimer->stop();
    int v = 0;
    micVolume(SystemVolume::ModeRead, v);
    // setValue fires the slider's valueChanged handler, which applies the new microphone's volume
    // to the stream but writes no mixer, since that happens only on release.
    ui->microphoneControll->setValue(v);
    handlePlayMicroSound();
}

// Retries after a failed microphone test: relists the devices, refills both combos and reruns the
// test, which shows the retry widgets again if still nothing matches.
void LiveCheckDialog::retryAudio()
{
    ui->label_7->hide();
    ui->label_8->hide();
    ui->pushButton->hide();
    m_testTimer->stop();
    m_options.audio->relist();
    {
        // Refilling must not count as the pupil choosing another microphone.
        const QSignalBlocker inputs(ui->audioInputDevices);
        const QSignalBlocker outputs(ui->audioOutputDevices);
        ui->audioInputDevices->clear();
        ui->audioOutputDevices->clear();
        fillAudioLists();
    }
    setStatusPicture(ui->label_mc, ui->audioInputDevices->count() > 0);
    handlePlayMicroSound();
}

} // namespace zorv
