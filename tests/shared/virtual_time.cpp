/*
 * Gives tests a clock that moves only when told to. Repeating timers and actions planned with at()
 * share one timeline in seconds; fireNext() runs the earliest of them and sets the clock to its
 * moment. advance() repeats that up to a limit, while pumpEvents() fires one at most, as a single
 * wait would. Pending Qt events are handled before and after each step, so that their effects are
 * seen at the right moment.
 */
#include "virtual_time.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

struct VirtualTime::Timer
{
    VirtualTime* time;
    std::function<void()> onTick;
    int intervalMs = 0;
    bool enabled = false;
    double due = 0;
};

// Owns its timer and enters that timer's address in the clock's list, so the clock must outlive
// the handle.
class VirtualTime::Handle final : public formkit::RepeatingTimer
{
public:
    Handle(VirtualTime* time, std::function<void()> onTick) : m_timer{time, std::move(onTick)}
    {
        time->m_timers.push_back(&m_timer);
    }
    ~Handle() override
    {
        auto& all = m_timer.time->m_timers;
        all.erase(std::remove(all.begin(), all.end(), &m_timer), all.end());
    }
    void setInterval(int ms) override
    {
        m_timer.intervalMs = ms;
        // A new interval on a running timer starts its wait afresh from now.
        if (m_timer.enabled)
            m_timer.due = m_timer.time->m_now + ms / 1000.0;
    }
    int interval() const override { return m_timer.intervalMs; }
    void setEnabled(bool enabled) override
    {
        // Enabling a timer that already runs leaves its next tick where it was.
        if (enabled && !m_timer.enabled)
            m_timer.due = m_timer.time->m_now + m_timer.intervalMs / 1000.0;
        m_timer.enabled = enabled;
    }
    bool isEnabled() const override { return m_timer.enabled; }

private:
    Timer m_timer;
};

VirtualTime::VirtualTime(double startOfDaySeconds)
    : m_start(startOfDaySeconds), m_now(startOfDaySeconds)
{}

VirtualTime::~VirtualTime() = default;

float VirtualTime::secondsSinceMidnight()
{
    // fmod keeps the sign of its first operand, so a clock stepped back past midnight is lifted by
    // a day: -10 becomes 86390.
    const double day = std::fmod(m_now + m_clockStep, 86400.0);
    return static_cast<float>(day < 0 ? day + 86400.0 : day);
}

void VirtualTime::pumpEvents(float maxWaitSeconds)
{
    ++m_pumps;
    letPendingIn();
    if (maxWaitSeconds <= 0.0f)
        return;
    const double limit = m_now + maxWaitSeconds;
    // With the clock at 10.0, a wait of 0.5 and a timer due at 10.2, the wait ends at 10.2; with
    // nothing due it ends at 10.5.
    if (!fireNext(limit))
        m_now = limit;
    letPendingIn();
}

std::unique_ptr<formkit::RepeatingTimer>
VirtualTime::createRepeatingTimer(std::function<void()> onTick)
{
    return std::make_unique<Handle>(this, std::move(onTick));
}

void VirtualTime::at(double elapsedSeconds, std::function<void()> action)
{
    m_actions.emplace(m_start + elapsedSeconds, std::move(action));
}

void VirtualTime::advance(double seconds)
{
    const double limit = m_now + seconds;
    letPendingIn();
    while (fireNext(limit))
        letPendingIn();
    // A wait inside an action may have taken the clock past the limit: it never goes back.
    m_now = std::max(m_now, limit);
    letPendingIn();
}

void VirtualTime::letPendingIn()
{
    // A pass handles what was pending when it began; what that raises (a byte written to
    // a pseudo-terminal, readable at its other end at once) needs the next. A cap keeps a
    // source that never goes quiet from holding the clock for ever.
    constexpr int kMaxPasses = 1000;
    QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

bool VirtualTime::fireNext(double limit)
{
    Timer* timer = nullptr;
    double due = std::numeric_limits<double>::infinity();
    for (Timer* t : m_timers) {
        // A timer with interval 0 is passed over; it would stay due at the same moment and
        // advance() would never end.
        if (t->enabled && t->intervalMs > 0 && t->due < due) {
            due = t->due;
            timer = t;
        }
    }
    // At equal times the planned action runs before the timer.
    const bool actionFirst = !m_actions.empty() && m_actions.begin()->first <= due;
    if (actionFirst)
        due = m_actions.begin()->first;
    if (due > limit)
        return false;
    m_now = std::max(m_now, due);
    if (actionFirst) {
        // Taken out of the plan before it runs, so the action may itself call at() or wait.
        auto action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        action();
    } else {
        // Counted from the due time, not from the clock, so late ticks do not drift; done before
        // the callback, so a change it makes to the timer stands.
        timer->due += timer->intervalMs / 1000.0;
        timer->onTick();
    }
    return true;
}
