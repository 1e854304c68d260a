#pragma once

#include "core/duetimer.h"
#include "timersdue.h"

#include <QTest>

#include <atomic>

namespace kavolo::test {

// While it lives, every clock-measured wait (zorv::DueTimer) without a clock
// of its own runs on this clock, which moves only when the test moves it.
class HeldClock
{
public:
    explicit HeldClock(qint64 start = 500000)
        : m_now(start)
    {
        zorv::DueTimer::setDefaultClock([this] {
            ++m_reads;
            return m_now.load();
        });
    }
    ~HeldClock() { zorv::DueTimer::setDefaultClock({}); }
    HeldClock(const HeldClock &) = delete;
    HeldClock &operator=(const HeldClock &) = delete;

    qint64 now() const { return m_now.load(); }
    void set(qint64 ms) { m_now.store(ms); }
    void advance(qint64 ms) { m_now.fetch_add(ms); }
    // The clock a millisecond short of `due`, and the event loop run past the
    // system wake of a wait of `waitMs` started before: that wait has been
    // checked and found short, so what it ends has not happened for it.
    bool stopShortOf(qint64 due, int waitMs)
    {
        m_now.store(due - 1);
        return runTimersDueWithin(waitMs);
    }

    // Waits until the clock has been read `count` more times than when called (by any thread):
    // proof that a loop polling it has seen the time set before and acted on it.
    bool waitForReads(int count, int timeoutMs = 30000)
    {
        const quint64 target = m_reads.load() + quint64(count);
        return QTest::qWaitFor([&] { return m_reads.load() >= target; }, timeoutMs);
    }

private:
    std::atomic<qint64> m_now;
    std::atomic<quint64> m_reads{0};
};

} // namespace kavolo::test
