/*
 * Runs waits that end by a clock reading rather than by the system timer alone. start() records a
 * due time on the chosen clock and arms a single-shot precise timer, and every wake reads the
 * clock again and re-arms for the remainder until the due time has passed.
 */
#include "core/duetimer.h"

#include <QElapsedTimer>

namespace zorv {

namespace {

qint64 monotonicMs()
{
    // Started on first use, so readings count from the first call in the process.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

std::function<qint64()> &defaultClock()
{
    // Shared by every wait that has no clockMs of its own; empty means the monotonic clock.
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

DueTimer::DueTimer(QObject *parent)
    : QObject(parent)
{
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &DueTimer::wake);
}

qint64 DueTimer::nowMs() const
{
    return clockMs ? clockMs() : defaultNowMs();
}

qint64 DueTimer::defaultNowMs()
{
    const std::function<qint64()> &clock = defaultClock();
    return clock ? clock() : monotonicMs();
}

void DueTimer::setDefaultClock(std::function<qint64()> clock)
{
    defaultClock() = std::move(clock);
}

void DueTimer::singleShot(int ms, QObject *context, std::function<void()> then)
{
    auto *wait = new DueTimer(context);
    // The wait is the context's child, so it dies with the context and `then` never runs;
    // otherwise it schedules its own deletion and then runs `then` once.
    connect(wait, &DueTimer::timeout, wait, [wait, then = std::move(then)] {
        wait->deleteLater();
        then();
    });
    wait->start(ms);
}

void DueTimer::start(int ms)
{
    m_interval = ms;
    m_due = nowMs() + ms;
    // A negative wait is armed as 0, and the first wake finds it already due.
    m_wake.start(qMax(0, ms));
}

void DueTimer::stop()
{
    m_wake.stop();
}

void DueTimer::wake()
{
    const qint64 left = m_due - nowMs();
    if (left > 0) {
        // Re-arms for what is left, capped at one day so the value fits the timer's int; e.g. an
        // early wake with 40 ms left arms 40 ms.
        m_wake.start(static_cast<int>(qMin<qint64>(left, 24 * 3600 * 1000)));
        return;
    }
    emit timeout();
}

} // namespace zorv
