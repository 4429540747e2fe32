// Preloaded (LD_PRELOAD) into a program that the start-up benchmark launches. When the
// program's first window has been exposed and painted, it writes the times of both moments
// to the descriptor the benchmark handed down and ends the process there. The program
// itself reads no option and no environment for this: only this probe does, and only when
// preloaded.

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

const char kFdVariable[] = "VELMORA_STARTUP_FD";

std::int64_t nowNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FirstExposeProbe final : public QObject
{
public:
    FirstExposeProbe(int fd, QObject* parent) : QObject(parent), m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || m_delivering || !watched->isWindowType())
            return false;
        // Two moments: the expose arrives, and the window has painted what it shows. The
        // expose is delivered here, so the second is taken after it.
        // Each on the monotonic clock and as the processor time of the whole process.
        const std::int64_t exposed = nowNs(CLOCK_MONOTONIC);
        const std::int64_t exposedCpu = nowNs(CLOCK_PROCESS_CPUTIME_ID);
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        if (!static_cast<QWindow*>(watched)->isExposed())
            return true; // delivered above; an expose that hides a window shows nothing
        const std::int64_t times[4] = {exposed, exposedCpu, nowNs(CLOCK_MONOTONIC),
                                       nowNs(CLOCK_PROCESS_CPUTIME_ID)};
        const bool written = write(m_fd, times, sizeof times) == sizeof times;
        // The start-up is all that is measured: the rest of the run would only cost time.
        _exit(written ? 0 : 3);
    }

private:
    int m_fd;
    bool m_delivering = false;
};

void installProbe()
{
    const char* text = std::getenv(kFdVariable);
    if (!text || !*text)
        return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (*end != '\0' || fd < 0)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstExposeProbe(int(fd), app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
