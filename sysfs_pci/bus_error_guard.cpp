#include "sysfs_pci/bus_error_guard.h"

#include <csetjmp>
#include <csignal>

namespace pci {

namespace {

// Where a bus error on this thread jumps to, while an access runs.
thread_local sigjmp_buf* t_landing = nullptr;

void onBusError(int signal, siginfo_t*, void*)
{
    if (t_landing)
        siglongjmp(*t_landing, 1);
    // Not ours: returning re-raises the fault, which now takes the default action.
    std::signal(signal, SIG_DFL);
}

} // namespace

bool runCatchingBusError(void (*access)(void*), void* context)
{
    struct sigaction ours = {};
    ours.sa_sigaction = onBusError;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    struct sigaction previous = {};
    sigaction(SIGBUS, &ours, &previous);

    sigjmp_buf landing;
    // The signal mask is saved too, so SIGBUS is not left blocked after the jump.
    if (sigsetjmp(landing, 1) != 0) {
        t_landing = nullptr;
        sigaction(SIGBUS, &previous, nullptr);
        return false;
    }
    t_landing = &landing;
    access(context);
    t_landing = nullptr;
    sigaction(SIGBUS, &previous, nullptr);
    return true;
}

} // namespace pci
