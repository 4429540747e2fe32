#include "components/sysfs_pci/bus_error_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace pci {

namespace {

// Where a bus error on this thread jumps to, while an access runs.
thread_local sigjmp_buf* t_landing = nullptr;

std::mutex g_installing;
std::atomic<bool> g_installed{false};
// The handler there before ours, which takes every bus error outside an access.
struct sigaction g_previous = {};

void onBusError(int signal, siginfo_t*, void*)
{
    if (sigjmp_buf* landing = t_landing)
        siglongjmp(*landing, 1);
    // Not ours: with the earlier handler back, returning raises the fault again, for it.
    g_installed.store(false);
    sigaction(signal, &g_previous, nullptr);
}

// Installed once and left in place: two system calls for every block of a long run of
// accesses cost more than the accesses themselves. False when the system refused it; the
// next access tries again.
bool installHandler()
{
    if (g_installed.load(std::memory_order_acquire))
        return true;
    const std::lock_guard lock(g_installing);
    if (g_installed.load(std::memory_order_relaxed))
        return true;
    struct sigaction ours = {};
    ours.sa_sigaction = onBusError;
    // Not blocked while it runs, so the jump out of it leaves the thread's mask as it was and
    // the jump need not save the mask: no system call for each access.
    ours.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    if (sigaction(SIGBUS, &ours, &g_previous) != 0)
        return false;
    g_installed.store(true, std::memory_order_release);
    return true;
}

} // namespace

bool runCatchingBusError(void (*access)(void*), void* context)
{
    // Without the handler a bus error would end the program: no access then.
    if (!installHandler())
        return false;
    sigjmp_buf landing;
    if (sigsetjmp(landing, 0) != 0) {
        t_landing = nullptr;
        return false;
    }
    t_landing = &landing;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    access(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_landing = nullptr;
    return true;
}

} // namespace pci
