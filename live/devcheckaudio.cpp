/*
 * Wraps Qt Multimedia's device lists and audio streams behind the DevCheckAudio interface that the
 * device check uses. QtDevCheckAudio keeps one snapshot of the input and output devices, taken at
 * construction and again on each relist, and looks up every index passed in within that snapshot.
 * The format calls settle on a format the device accepts. The create calls then open a thin
 * wrapper that owns a QAudioInput or QAudioOutput and forwards start, stop and volume to it.
 * createSystemAudio is the only entry point this file offers.
 */
#include "live/devcheckaudio.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>

namespace zorv {

namespace {

// Owns its QAudioInput as a Qt child, so deleting the wrapper also deletes the stream;
// QtAudioOutput does the same with its QAudioOutput.
class QtAudioInput final : public DevCheckAudioInput
{
public:
    QtAudioInput(const QAudioDeviceInfo &device, const QAudioFormat &format, QObject *parent)
        : DevCheckAudioInput(parent), m_input(new QAudioInput(device, format, this))
    {
    }
    QIODevice *start() override { return m_input->start(); }
    void stop() override { m_input->stop(); }
    void setVolume(qreal volume) override { m_input->setVolume(volume); }

private:
    QAudioInput *m_input;
};

class QtAudioOutput final : public DevCheckAudioOutput
{
public:
    QtAudioOutput(const QAudioDeviceInfo &device, const QAudioFormat &format, QObject *parent)
        : DevCheckAudioOutput(parent), m_output(new QAudioOutput(device, format, this))
    {
    }
    QIODevice *start() override { return m_output->start(); }
    void start(QIODevice *source) override { m_output->start(source); }
    void stop() override { m_output->stop(); }
    void setVolume(qreal volume) override { m_output->setVolume(volume); }

private:
    QAudioOutput *m_output;
};

class QtDevCheckAudio final : public DevCheckAudio
{
public:
    QtDevCheckAudio() { relist(); }

    void relist() override
    {
        m_inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
        m_outputs = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    }

    QStringList inputDeviceNames() override { return names(m_inputs); }
    QStringList outputDeviceNames() override { return names(m_outputs); }
    QAudioFormat inputFormat(int index, const QAudioFormat &wanted) override
    {
        // QList::value yields a default-constructed QAudioDeviceInfo for an index out of range, so
        // a bad index reaches formatFor as a null device instead of failing the lookup; the create
        // calls behave the same way.
        return formatFor(m_inputs.value(index), wanted);
    }
    QAudioFormat outputFormat(int index, const QAudioFormat &wanted) override
    {
        return formatFor(m_outputs.value(index), wanted);
    }
    DevCheckAudioInput *createInput(int index, const QAudioFormat &format, QObject *parent) override
    {
        return new QtAudioInput(m_inputs.value(index), format, parent);
    }
    DevCheckAudioOutput *createOutput(int index, const QAudioFormat &format, QObject *parent) override
    {
        return new QtAudioOutput(m_outputs.value(index), format, parent);
    }

private:
    static QStringList names(const QList<QAudioDeviceInfo> &devices)
    {
        QStringList list;
        for (const QAudioDeviceInfo &device : devices)
            list << device.deviceName();
        return list;
    }
    static QAudioFormat formatFor(const QAudioDeviceInfo &device, const QAudioFormat &wanted)
    {
        // A device that accepts 48 kHz stereo float gets `wanted` back unchanged; any other device
        // gets the closest format Qt reports for it.
        return device.isFormatSupported(wanted) ? wanted : device.nearestFormat(wanted);
    }

    // Listed once, so an index keeps naming the same device while the window lives.
    QList<QAudioDeviceInfo> m_inputs;
    QList<QAudioDeviceInfo> m_outputs;
};

} // namespace

DevCheckAudio::~DevCheckAudio() = default;

std::shared_ptr<DevCheckAudio> DevCheckAudio::createSystemAudio()
{
    return std::make_shared<QtDevCheckAudio>();
}

} // namespace zorv
