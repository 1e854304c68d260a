#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace zorv {

// A single-shot wait measured on a clock rather than on the system timer: it
// ends once the clock has moved the whole time on from start(). A system
// timer may wake a coarse 5 % early, or late on a busy machine; a wake before
// the time only waits again for the rest, so the wait is never short.
//
// The clock is the process's monotonic clock in milliseconds. Tests put their
// own in clockMs, or in setDefaultClock() for every wait that has none (those
// the code under test makes itself), and move it; the system timer then only
// wakes the check.
class DueTimer : public QObject
{
    Q_OBJECT
public:
    explicit DueTimer(QObject *parent = nullptr);

    // (Re)starts the wait of `ms` from now.
    void start(int ms);
    void stop();
    bool isActive() const { return m_wake.isActive(); }
    // The wait of the last start().
    int interval() const { return m_interval; }
    qint64 nowMs() const;

    // This wait's own clock; empty: the default clock.
    std::function<qint64()> clockMs;

    // Runs `then` once `ms` have passed on the default clock, unless `context`
    // has gone by then: the wait is the context's child, and goes once done.
    static void singleShot(int ms, QObject *context, std::function<void()> then);

    // The clock of every wait without its own; empty: the monotonic clock.
    // Set on the GUI thread while no wait runs.
    static void setDefaultClock(std::function<qint64()> clock);
    // The default clock's time; for waits that poll it (any thread, as long
    // as the clock given is safe to read from there).
    static qint64 defaultNowMs();

signals:
    void timeout();

private:
    void wake();

    QTimer m_wake;
    qint64 m_due = 0;
    int m_interval = 0;
};

} // namespace zorv
