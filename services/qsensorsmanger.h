#pragma once

#include "services/qtrackdata.h"

#include <QObject>
#include <QQueue>
#include <QThread>

#include <atomic>
#include <memory>

namespace zorv {

class ServerContext;

namespace sensors {
class SensorsSdk;
}

// Hands analytics events to the analytics layer on a thread of its own, one
// event at a time in the order tracked, each followed by a flush. Analytics is
// off when the configuration names no analytics server ("sensorsSerevrUrl").
// Events never carry secrets: secret keys are dropped and secret items inside
// texts are masked before an event is staged.
//
// Threads: construction (with init) and track run on the GUI thread; the
// object then lives on m_thread, where handleTrackData, the staging store and
// every send run. Teardown stages what is still queued and ends the thread.
class QSensorsManger : public QObject
{
    Q_OBJECT
public:
    // The process-wide manager, made on first use; its thread is ended when
    // the application's event loop ends.
    static QSensorsManger *instance();

    // Reads the configuration and settings from `context` once, now.
    explicit QSensorsManger(ServerContext *context);
    ~QSensorsManger() override;

    // Queues a copy of the event; an empty event name is ignored. GUI thread.
    void track(const QTrackData &trackData);

    // Stages what is still queued without sending it, interrupts a send in
    // flight (its records stay staged) and ends the thread. Idempotent.
    void stop();

signals:
    void SigTrackData(QTrackData trackData);

public slots:
    void handleTrackData(QTrackData trackData);

private:
    void init();
    void trackOne(const QTrackData &trackData);

    // Owned; quit and waited for by stop().
    QThread m_thread;
    // GUI thread only (init).
    ServerContext *m_context = nullptr;
    // Set by init before the thread starts; read-only afterwards.
    bool m_initialized = false;
    // Made on the GUI thread, used only on m_thread once it runs.
    std::unique_ptr<sensors::SensorsSdk> m_sdk;
    // m_thread: events that arrived while a send waited in its local event loop.
    QQueue<QTrackData> m_pending;
    bool m_busy = false;
    // Set by stop() on the GUI thread.
    std::atomic<bool> m_stopping{false};
};

} // namespace zorv
