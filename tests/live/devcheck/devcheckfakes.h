/*
 * Test doubles for the device check. FakeAudio lists scripted device names and answers format
 * requests, falling back to a 16-bit format where a test says so. It also creates FakeAudioInput
 * and FakeAudioOutput objects and remembers them through guarded pointers. A test then feeds
 * microphone blocks through an input's CaptureDevice and reads back what an output was given.
 * FakeVolume logs every volume read and write and answers reads from preset values, ScriptedLoad
 * returns processor times that grow by fixed steps per call, and child() fetches a named widget or
 * aborts.
 */
#pragma once

// Scripted audio devices, a recording volume fake and a scripted load source
// for the device check's tests.

#include <QAudioFormat>
#include <QBuffer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <memory>

#include "live/devcheckaudio.h"
#include "platform/sysload/sysload.h"
#include "platform/volume/systemvolume.h"

namespace kavolo::test {

// What a fake microphone captures: blocks are handed in by the test.
class CaptureDevice final : public QIODevice
{
public:
    // Appends the block to the pending bytes and emits readyRead before returning, so a reader
    // connected directly has already taken the block when feed returns; the tests check the meter
    // right after feeding.
    void feed(const QByteArray &block)
    {
        m_pending += block;
        emit readyRead();
    }
    // Counts the fed bytes not yet read plus whatever QIODevice itself has buffered, so readAll
    // and bytesAvailable both see fed data.
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
    // Sequential: no seeking, and each read consumes from the front.
    bool isSequential() const override { return true; }

protected:
    // Hands out at most maxSize pending bytes in feed order and drops them; with nothing pending
    // it returns 0 (no data yet), not -1 (error).
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_pending.size());
        memcpy(data, m_pending.constData(), static_cast<size_t>(n));
        m_pending.remove(0, static_cast<int>(n));
        return n;
    }
    // Writes are refused with -1; data only flows from the test toward the reader.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending;
};

// Made by FakeAudio::createInput; keeps the index and format it was made with and records what the
// dialog did to it.
class FakeAudioInput final : public zorv::DevCheckAudioInput
{
public:
    FakeAudioInput(int index, const QAudioFormat &format, QObject *parent)
        : DevCheckAudioInput(parent), index(index), format(format)
    {
    }
    // Each start opens the same CaptureDevice read-only and returns it; tests push data in through
    // `device`.
    QIODevice *start() override
    {
        started = true;
        device.open(QIODevice::ReadOnly);
        return &device;
    }
    // Only records the flag; the device stays open and can still be fed.
    void stop() override { stopped = true; }
    void setVolume(qreal v) override { volume = v; }

    int index;
    QAudioFormat format;
    CaptureDevice device;
    bool started = false;
    bool stopped = false;
    // -1 means setVolume was never called; the tests expect 1.0 once a test runs.
    qreal volume = -1;
};

// In push mode writes land in `played`; in pull mode the given source is drained at once.
class FakeAudioOutput final : public zorv::DevCheckAudioOutput
{
public:
    FakeAudioOutput(int index, const QAudioFormat &format, QObject *parent)
        : DevCheckAudioOutput(parent), index(index), format(format)
    {
        // Opened here so the dialog can write to the buffer returned by start() without opening
        // it.
        played.open(QIODevice::WriteOnly);
    }
    QIODevice *start() override
    {
        started = true;
        return &played;
    }
    void start(QIODevice *from) override
    {
        started = true;
        source = from;
        // What the speaker would pull, read at once.
        pulled = from->readAll();
    }
    void stop() override { stopped = true; }
    void setVolume(qreal v) override { volume = v; }

    int index;
    QAudioFormat format;
    // Everything written in push mode accumulates here, so a test can compare it with all bytes
    // fed to the microphone.
    QBuffer played;
    QIODevice *source = nullptr;
    QByteArray pulled;
    bool started = false;
    bool stopped = false;
    qreal volume = -1;
};

class FakeAudio final : public zorv::DevCheckAudio
{
public:
    // Only counts calls; the lists change only when a test assigns `inputs` or `outputs`.
    void relist() override { ++relists; }
    QStringList inputDeviceNames() override { return inputs; }
    QStringList outputDeviceNames() override { return outputs; }
    // For an index in refuseFloatInputs any requested format is answered with nearest(), whatever
    // its sample type; other indexes get exactly what was asked.
    QAudioFormat inputFormat(int index, const QAudioFormat &wanted) override
    {
        return refuseFloatInputs.contains(index) ? nearest() : wanted;
    }
    // Outputs fall back only when the index is listed and float was asked; an integer request is
    // granted even for a listed index.
    QAudioFormat outputFormat(int index, const QAudioFormat &wanted) override
    {
        return refuseFloatOutputs.contains(index) && wanted.sampleType() == QAudioFormat::Float ? nearest() : wanted;
    }
    // The dialog owns the device through its Qt parent; the guarded pointer in inputsMade turns
    // null once the dialog deletes it, which shows a device was replaced.
    zorv::DevCheckAudioInput *createInput(int index, const QAudioFormat &format, QObject *parent) override
    {
        auto *input = new FakeAudioInput(index, format, parent);
        inputsMade.append(input);
        return input;
    }
    zorv::DevCheckAudioOutput *createOutput(int index, const QAudioFormat &format, QObject *parent) override
    {
        auto *output = new FakeAudioOutput(index, format, parent);
        outputsMade.append(output);
        return output;
    }

    // The fallback format: 16-bit signed little-endian PCM, two channels at 48000 Hz.
    static QAudioFormat nearest()
    {
        QAudioFormat format;
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setSampleRate(48000);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setChannelCount(2);
        return format;
    }

    // Newest input created, or null when none was made; a deleted newest input also yields null
    // through its QPointer.
    FakeAudioInput *lastInput() const { return inputsMade.isEmpty() ? nullptr : inputsMade.last().data(); }

    QStringList inputs;
    QStringList outputs;
    QSet<int> refuseFloatInputs;
    QSet<int> refuseFloatOutputs;
    int relists = 0;
    // One guarded pointer per device created, in creation order; entries are never removed.
    QVector<QPointer<FakeAudioInput>> inputsMade;
    QVector<QPointer<FakeAudioOutput>> outputsMade;
};

// Records every operation; reads answer from `outputValue` / `micValues`
// (by microphone name), failing where none is set.
class FakeVolume final : public zorv::SystemVolume
{
public:
    // One call as made; for a read, `volume` holds the caller's value before the read filled it
    // in.
    struct Op
    {
        QString what; // "output" or "mic:<name>"
        Mode mode;
        int volume;
    };

    // Logs first, so failed reads appear in ops too; a read fails while outputValue is negative
    // (the default -1), and writes always succeed without storing anything.
    bool outputVolume(Mode mode, int &volume) override
    {
        ops.append({QStringLiteral("output"), mode, volume});
        if (mode == ModeRead) {
            if (outputValue < 0)
                return false;
            volume = outputValue;
        }
        return true;
    }
    // A read succeeds only when micValues holds that exact name; a microphone without an entry
    // reads as failed.
    bool micVolume(const QString &micName, Mode mode, int &volume) override
    {
        ops.append({QStringLiteral("mic:") + micName, mode, volume});
        if (mode == ModeRead) {
            if (!micValues.contains(micName))
                return false;
            volume = micValues.value(micName);
        }
        return true;
    }
    // Writes only, in call order; tests clear ops beforehand to count the writes from a single
    // step.
    QVector<Op> writes() const
    {
        QVector<Op> list;
        for (const Op &op : ops) {
            if (op.mode == ModeWrite)
                list.append(op);
        }
        return list;
    }

    int outputValue = -1;
    QMap<QString, int> micValues;
    QVector<Op> ops;
};

// Hands out processor times that grow by a fixed step per reading and a fixed
// memory figure.
class ScriptedLoad final : public zorv::SysLoad
{
public:
    // Returns base + reads × step, then increments the count: with the default steps the first
    // reading is idle 1000, kernel 2000, user 3000 and the second 1300, 2500, 3300. The mutex is
    // there because the sampler thread calls this while the test thread polls reads().
    zorv::CpuTimes readCpuTimes() const override
    {
        QMutexLocker lock(&m_mutex);
        zorv::CpuTimes t;
        t.idle = 1000 + m_reads * stepIdle;
        t.kernel = 2000 + m_reads * stepKernel;
        t.user = 3000 + m_reads * stepUser;
        t.valid = true;
        ++m_reads;
        return t;
    }
    // The same figure on every call, 85 unless a test changes it.
    int memoryPercent() const override { return memory; }
    // How many readings were handed out: the sampler takes one as a sample
    // begins and one as it ends.
    quint64 reads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_reads;
    }

    quint64 stepIdle = 300;
    quint64 stepKernel = 500;
    quint64 stepUser = 300;
    int memory = 85;

private:
    mutable QMutex m_mutex;
    // mutable so the const override can count; guarded by m_mutex.
    mutable quint64 m_reads = 0;
};

// The window's child widget `name`; the test stops when there is none.
template <typename T>
T *child(QWidget *window, const char *name)
{
    // qFatal ends the whole process, so later cases do not run either.
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

} // namespace kavolo::test
