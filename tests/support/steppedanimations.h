#pragma once

#include <QAnimationDriver>

namespace kavolo::test {

// While it lives, Qt's animations of this thread run on a clock the test
// moves, in place of the system's: an animation takes only the steps given.
class SteppedAnimations : public QAnimationDriver
{
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations &) = delete;
    SteppedAnimations &operator=(const SteppedAnimations &) = delete;

    qint64 elapsed() const override { return m_now; }
    // Moves the clock on by `ms` and lets the animations take the step (0: catches up the time
    // the animations had run before this clock took over, so that later steps are exact).
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }

private:
    qint64 m_now = 0;
};

} // namespace kavolo::test
