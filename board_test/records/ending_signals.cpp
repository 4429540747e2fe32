/*
 * Carries signal numbers through a socket pair kept at file scope, since a plain signal handler
 * has no object to reach. onEndingSignal writes to g_pipe[0]; the notifier on g_pipe[1] runs
 * readSignal, which calls m_onSignal. The pair must exist before the handlers are installed, and
 * the old handlers must be back before it is closed.
 */
#include "ending_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace records {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];

extern "C" void onEndingSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &number, 1);
    errno = saved;
}

} // namespace

EndingSignals::EndingSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] >= 0)
        qFatal("only one EndingSignals at a time");
    // Non-blocking, so a full buffer cannot stall the handler and the loop in readSignal ends once
    // the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        qFatal("no socket pair for the signals");
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action
    {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

EndingSignals::~EndingSignals()
{
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndingSignals::readSignal()
{
    unsigned char number = 0;
    while (::read(g_pipe[1], &number, 1) == 1)
        m_onSignal(number);
}

} // namespace records
