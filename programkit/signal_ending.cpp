#include "programkit/signal_ending.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace formkit {

namespace {

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends; the write end is all the handler touches.
int g_readEnd = -1;
volatile std::sig_atomic_t g_writeEnd = -1;
std::array<struct sigaction, kSignals.size()> g_previous{};

extern "C" void writeSignalNumber(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0)
        (void)!::write(g_writeEnd, &number, 1);
    errno = savedErrno;
}

} // namespace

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
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);

    m_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalEnding::onSignal);
    m_active = true;
}

SignalEnding::~SignalEnding()
{
    if (!m_active)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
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
    endWhenOutOfBoxes();
}

void SignalEnding::endWhenOutOfBoxes()
{
    // The main event loop is level 1; a wait's pump adds no level, a message box does. A box
    // shown before the main loop runs (at load) is level 1 itself, but it is on screen.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal || QThread::currentThread()->loopLevel() > 1) {
        if (modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        // Looked at again from the loop that runs next, once the box has returned.
        QTimer::singleShot(10, this, &SignalEnding::endWhenOutOfBoxes);
        return;
    }
    if (m_window)
        m_window->close();
    m_endProgram(128 + m_signal);
}

} // namespace formkit
