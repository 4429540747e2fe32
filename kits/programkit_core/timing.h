#pragma once

#include <QElapsedTimer>

#include <functional>
#include <memory>

class QObject;

namespace formkit {

// A repeating timer control: an interval, enabled or not, a tick callback.
class RepeatingTimer
{
public:
    virtual ~RepeatingTimer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// The clock, the event pump and the timers, so that tests can run long waits on virtual
// time. Production uses the system clock and the Qt event loop.
class TimeSource
{
public:
    virtual ~TimeSource() = default;

    // The time of day in seconds since midnight, single precision; 0 again at midnight. A
    // clock step (daylight saving, a correction) moves it; nothing that measures time uses it.
    virtual float secondsSinceMidnight() = 0;

    // Seconds on a clock that only moves forward, at the rate of real time, from an origin of
    // its own: what waits measure their length on.
    virtual double monotonicSeconds() = 0;

    // Handles every pending event. With maxWaitSeconds > 0 it may first block until an
    // event arrives or that time has passed, so a waiting caller uses no CPU.
    virtual void pumpEvents(float maxWaitSeconds) = 0;

    // A timer, disabled until enabled, whose ticks run onTick on the GUI thread.
    virtual std::unique_ptr<RepeatingTimer> createRepeatingTimer(std::function<void()> onTick) = 0;
};

class SystemTimeSource final : public TimeSource
{
public:
    SystemTimeSource();
    float secondsSinceMidnight() override;
    double monotonicSeconds() override;
    void pumpEvents(float maxWaitSeconds) override;
    std::unique_ptr<RepeatingTimer> createRepeatingTimer(std::function<void()> onTick) override;

private:
    QElapsedTimer m_monotonic;
};

} // namespace formkit
