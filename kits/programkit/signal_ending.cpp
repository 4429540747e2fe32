#include "kits/programkit/signal_ending.h"

#include "kits/programkit_core/ending_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace formkit {

namespace {

constexpr auto kSignals = kEndingSignals;

// The pipe's ends; the write end is all the handler touches. A signal may be handled on any
// of the program's threads, so what the handler reads is atomic, and lock-free to be safe in a
// handler.
int g_readEnd = -1;
std::atomic<int> g_writeEnd{-1};
// Handlers running now: the write end is closed only once none is left that may write to it.
std::atomic<int> g_handlersInFlight{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, kSignals.size()> g_previous{};
// A signal ignored at start (under nohup, say) stays ignored: no handler of ours is put there.
std::array<bool, kSignals.size()> g_handled{};

// The watchdog's wake-up: posted by the handler (sem_post is safe in a handler, and works
// where the GUI thread that reads the pipe is stuck); the first signal's number beside it.
sem_t g_watchdogWake;
std::atomic<bool> g_watchdogArmed{false};
std::atomic<int> g_firstSignal{0};

extern "C" void writeSignalNumber(int signal)
{
    const int savedErrno = errno;
    g_handlersInFlight.fetch_add(1);
    const unsigned char number = static_cast<unsigned char>(signal);
    if (const int writeEnd = g_writeEnd.load(); writeEnd >= 0)
        (void)!::write(writeEnd, &number, 1);
    int none = 0;
    if (g_firstSignal.compare_exchange_strong(none, signal) && g_watchdogArmed.load())
        ::sem_post(&g_watchdogWake);
    g_handlersInFlight.fetch_sub(1);
    errno = savedErrno;
}

void dismiss(QWidget* box)
{
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

} // namespace

struct SignalEnding::Watchdog
{
    std::chrono::milliseconds bound;
    std::function<void(int)> lastWords;
    std::mutex mutex;
    std::condition_variable orderly;
    bool ended = false;
    std::thread thread;

    void watch()
    {
        while (::sem_wait(&g_watchdogWake) != 0 && errno == EINTR) {
        }
        std::unique_lock lock(mutex);
        if (orderly.wait_for(lock, bound, [this] { return ended; }))
            return;
        lock.unlock();
        const int signal = g_firstSignal.load();
        if (lastWords)
            lastWords(signal);
        ::_exit(128 + signal);
    }

    void standDown()
    {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        orderly.notify_all();
    }
};

SignalEnding::SignalEnding(QWidget* window, EndProgram endProgram)
    : m_window(window), m_endProgram(std::move(endProgram))
{
    if (!m_endProgram)
        m_endProgram = [](int exitCode) { QCoreApplication::exit(exitCode); };
    if (g_readEnd >= 0)
        return; // another one is in charge
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];

    struct sigaction action
    {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the program learns of the signal from the pipe.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        g_handled[i] = g_previous[i].sa_handler != SIG_IGN;
        if (g_handled[i])
            ::sigaction(kSignals[i], &action, nullptr);
    }

    m_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalEnding::onSignal);
    m_active = true;
}

SignalEnding::~SignalEnding()
{
    if (m_watchdog) {
        m_watchdog->standDown();
        g_watchdogArmed = false;
        // Woken to see that it is not needed, if no signal has woken it yet.
        ::sem_post(&g_watchdogWake);
        m_watchdog->thread.join();
        // A handler that saw the watchdog armed may still be posting to it.
        while (g_handlersInFlight.load() != 0)
            ::sched_yield();
        ::sem_destroy(&g_watchdogWake);
    }
    if (!m_active)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (g_handled[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    m_notifier.reset();
    // A handler that took the write end before it was withdrawn still writes to it; one that
    // starts after this sees none.
    const int writeEnd = g_writeEnd.exchange(-1);
    while (g_handlersInFlight.load() != 0)
        ::sched_yield();
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void SignalEnding::setStuckEnding(std::chrono::milliseconds bound,
                                  std::function<void(int)> lastWords)
{
    if (!m_active || m_watchdog)
        return;
    if (::sem_init(&g_watchdogWake, 0, 0) != 0)
        return;
    m_watchdog = std::make_unique<Watchdog>();
    m_watchdog->bound = bound;
    m_watchdog->lastWords = std::move(lastWords);
    g_firstSignal = 0;
    m_watchdog->thread = std::thread([watchdog = m_watchdog.get()] { watchdog->watch(); });
    g_watchdogArmed = true;
}

void SignalEnding::endedInOrder()
{
    if (m_watchdog)
        m_watchdog->standDown();
}

bool SignalEnding::hasUnreadSignal() const
{
    if (!m_active)
        return false;
    pollfd readEnd{g_readEnd, POLLIN, 0};
    return ::poll(&readEnd, 1, 0) == 1 && (readEnd.revents & POLLIN) != 0;
}

void SignalEnding::onSignal()
{
    unsigned char number = 0;
    int signal = 0;
    // The first signal decides the exit status; any that follow it are taken and dropped.
    while (::read(g_readEnd, &number, 1) == 1) {
        if (signal == 0)
            signal = number;
    }
    if (signal == 0 || m_signal != 0)
        return;
    m_signal = signal;
    if (m_onSignal)
        m_onSignal(signal);
    qApp->installEventFilter(this);
    endWhenOutOfBoxes();
}

bool SignalEnding::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* shown = static_cast<QWidget*>(watched);
        // Dismissed from the box's own event loop, once it runs.
        if (shown->isWindow() && shown->isModal())
            QTimer::singleShot(0, shown, [shown] { dismiss(shown); });
    }
    return false;
}

void SignalEnding::endWhenOutOfBoxes()
{
    // The main event loop is level 1; a wait's pump adds no level, a message box does. A box
    // shown before the main loop runs (at load) is level 1 itself, but it is on screen.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal || QThread::currentThread()->loopLevel() > 1) {
        if (modal)
            dismiss(modal);
        // Looked at again from the loop that runs next, once the box has returned.
        QTimer::singleShot(10, this, &SignalEnding::endWhenOutOfBoxes);
        return;
    }
    if (m_window)
        m_window->close();
    m_endProgram(128 + m_signal);
}

} // namespace formkit
