#pragma once

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

namespace kavolo::test {

// Runs the event loop until a single-shot timer of `ms`, started now, has fired (false when it did
// not within `ms` + timeoutMs). Any timer already running that falls due sooner has fired by then,
// however late a loaded machine gets to them, since due timers fire in the order they fall due:
// the ground for checking that something did not happen within a time. Pick `ms` above the longest
// such interval plus the 5 % a coarse timer may fire late.
inline bool runTimersDueWithin(int ms, int timeoutMs = 30000)
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(ms);
    return fired.wait(ms + timeoutMs);
}

// Runs the event loop until a repeating timer of `intervalMs`, started now, has ticked `ticks` times
// (false when it did not within timeoutMs). A repeating timer of the code under test with the same
// or a shorter interval, started before, has ticked about as often by then: a loaded machine skips
// ticks rather than catching up, so a count of ticks holds where a length of time does not.
inline bool runTimerTicks(int intervalMs, int ticks, int timeoutMs = 30000)
{
    QTimer ticker;
    ticker.setInterval(intervalMs);
    int count = 0;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        if (++count >= ticks)
            ticker.stop();
    });
    QSignalSpy tick(&ticker, &QTimer::timeout);
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    while (count < ticks) {
        if (clock.elapsed() > timeoutMs)
            return false;
        tick.wait(qMax(1, timeoutMs - int(clock.elapsed())));
    }
    return true;
}

} // namespace kavolo::test
