#pragma once

#include "kits/programkit_core/timing.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Virtual time for tests: the clock moves only when a wait pumps events or the test calls
// advance(), and it moves straight to the next timer tick or scheduled action, so a
// 51-second sequence runs in milliseconds with every tick in its real order.
class VirtualTime final : public formkit::TimeSource
{
public:
    // Starts at the given time of day (seconds since midnight).
    explicit VirtualTime(double startOfDaySeconds = 10 * 3600.0);
    ~VirtualTime() override;

    float secondsSinceMidnight() override;
    double monotonicSeconds() override { return elapsed(); }
    void pumpEvents(float maxWaitSeconds) override;
    std::unique_ptr<formkit::RepeatingTimer>
    createRepeatingTimer(std::function<void()> onTick) override;

    // Seconds since this object was made.
    double elapsed() const { return m_now - m_start; }
    // Runs action when elapsed() reaches t (a person at the bench, a window closed).
    void at(double elapsedSeconds, std::function<void()> action);
    void after(double seconds, std::function<void()> action)
    {
        at(elapsed() + seconds, std::move(action));
    }
    // Moves time on by seconds, firing ticks and actions on the way, outside any wait.
    void advance(double seconds);
    // Steps the time of day by seconds (back when negative), as daylight saving or a clock
    // correction does; elapsed time, the timers and the scheduled actions go on unmoved.
    void stepClock(double seconds) { m_clockStep += seconds; }

    // How many times pumpEvents has run: a wait that handles no event leaves it unchanged.
    int pumpCount() const { return m_pumps; }

private:
    struct Timer;
    friend struct Timer;
    class Handle;

    // Fires the earliest timer or action due at or before limit; false when none is.
    bool fireNext(double limit);
    // Handles events until none is pending, so that what arrived from outside at this
    // moment (a pseudo-terminal's bytes, the notifications they raise and the ones those
    // raise in turn) is taken in before the clock jumps past it.
    static void letPendingIn();

    double m_start;
    double m_now;
    double m_clockStep = 0;
    int m_pumps = 0;
    std::vector<Timer*> m_timers;
    std::multimap<double, std::function<void()>> m_actions;
};
