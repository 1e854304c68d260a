#pragma once

#include <QAudioFormat>
#include <QObject>
#include <QStringList>

#include <memory>

class QIODevice;

namespace zorv {

// A microphone opened by the device check.
class DevCheckAudioInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts capturing; the bytes arrive on the returned device (readyRead).
    virtual QIODevice *start() = 0;
    virtual void stop() = 0;
    virtual void setVolume(qreal volume) = 0;
};

// A speaker opened by the device check.
class DevCheckAudioOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Push mode: what is written to the returned device is played.
    virtual QIODevice *start() = 0;
    // Pull mode: plays `source` until its end.
    virtual void start(QIODevice *source) = 0;
    virtual void stop() = 0;
    virtual void setVolume(qreal volume) = 0;
};

// The audio devices of the device check. Devices are named by their position
// in the lists; names may repeat. The Qt Multimedia backend serves the client;
// tests script their own. GUI thread only.
class DevCheckAudio
{
public:
    virtual ~DevCheckAudio();

    // Lists the devices again; indices follow the new lists from then on.
    virtual void relist() = 0;
    virtual QStringList inputDeviceNames() = 0;
    virtual QStringList outputDeviceNames() = 0;
    // `wanted` when the device takes it, else the device's nearest format.
    virtual QAudioFormat inputFormat(int index, const QAudioFormat &wanted) = 0;
    virtual QAudioFormat outputFormat(int index, const QAudioFormat &wanted) = 0;
    virtual DevCheckAudioInput *createInput(int index, const QAudioFormat &format, QObject *parent) = 0;
    virtual DevCheckAudioOutput *createOutput(int index, const QAudioFormat &format, QObject *parent) = 0;

    // Qt Multimedia's devices.
    static std::shared_ptr<DevCheckAudio> createSystemAudio();
};

} // namespace zorv
