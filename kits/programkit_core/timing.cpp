#include "kits/programkit_core/timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <cmath>

namespace formkit {

namespace {

class QtRepeatingTimer final : public RepeatingTimer
{
public:
    explicit QtRepeatingTimer(std::function<void()> onTick)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
    }
    void setInterval(int milliseconds) override { m_timer.setInterval(milliseconds); }
    int interval() const override { return m_timer.interval(); }
    void setEnabled(bool enabled) override
    {
        if (!enabled)
            m_timer.stop();
        else if (!m_timer.isActive())
            m_timer.start();
    }
    bool isEnabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

SystemTimeSource::SystemTimeSource()
{
    m_monotonic.start();
}

double SystemTimeSource::monotonicSeconds()
{
    // QElapsedTimer reads the monotonic clock on Linux, which a clock step does not move.
    return static_cast<double>(m_monotonic.nsecsElapsed()) / 1e9;
}

float SystemTimeSource::secondsSinceMidnight()
{
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

void SystemTimeSource::pumpEvents(float maxWaitSeconds)
{
    if (maxWaitSeconds <= 0.0f) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Without a timer armed for the deadline, WaitForMoreEvents can oversleep by up to a
    // whole period of whatever timer happens to wake it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [] {});
    deadline.start(static_cast<int>(std::ceil(maxWaitSeconds * 1000.0f)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<RepeatingTimer> SystemTimeSource::createRepeatingTimer(std::function<void()> onTick)
{
    return std::make_unique<QtRepeatingTimer>(std::move(onTick));
}

} // namespace formkit
