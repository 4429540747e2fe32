#include "components/sysfs_pci/bus_error_guard.h"

#include <QtTest>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A page whose memory faults with a bus error on any access: a shared mapping of a file
// that was cut to nothing, as a device's window when the device goes away.
struct VanishedPage
{
    volatile std::uint32_t* word = nullptr;

    VanishedPage()
    {
        const int fd = memfd_create("vanished", 0);
        if (fd < 0 || ftruncate(fd, 4096) != 0)
            return;
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (page != MAP_FAILED && ftruncate(fd, 0) == 0)
            word = static_cast<volatile std::uint32_t*>(page);
        close(fd);
    }
    ~VanishedPage()
    {
        if (word)
            munmap(const_cast<std::uint32_t*>(word), 4096);
    }
    VanishedPage(const VanishedPage&) = delete;
    VanishedPage& operator=(const VanishedPage&) = delete;

    // Whether a load from the page ran to its end under the guard.
    bool guardedLoad() const
    {
        auto access = [this] { (void)*word; };
        return pci::catchingBusError(access);
    }
};

bool busBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGBUS) == 1;
}

// What a child process installs before its first guarded access.
enum class Before
{
    Default,
    ExitingHandler,
    RecoveringHandler,
    // The system refuses the guard's handler at first.
    RefusedInstall
};

// While set, the guard's handler cannot be installed: sigaction for SIGBUS fails as the
// system's would.
volatile sig_atomic_t g_refuseSigbus = 0;

constexpr const char* kChildOption = "--bus-error-child";

sigjmp_buf g_recovered;

void exitWith42(int)
{
    _exit(42);
}

void recover(int)
{
    siglongjmp(g_recovered, 1);
}

// A fresh process of this program (nothing installed yet, not even the test library's
// handlers): a bus error after a guarded access, outside any, must reach what was installed
// before; then a guarded access must still be caught. Its exit status tells the test.
[[noreturn]] void runChild(Before before)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The default set as well, over whatever a sanitizer's runtime put there.
    struct sigaction handler = {};
    handler.sa_handler = before == Before::Default          ? SIG_DFL
                         : before == Before::ExitingHandler ? exitWith42
                                                            : recover;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGBUS, &handler, nullptr);
    VanishedPage page;
    if (!page.word)
        _exit(10);
    if (before == Before::RefusedInstall) {
        // No guard, no access: a fault would end the program.
        g_refuseSigbus = 1;
        if (page.guardedLoad())
            _exit(14);
        // Installed as soon as the system allows it.
        g_refuseSigbus = 0;
        _exit(page.guardedLoad() ? 15 : 0);
    }
    // The first guarded access installs the guard.
    if (page.guardedLoad())
        _exit(11);
    if (sigsetjmp(g_recovered, 1) == 0) {
        (void)*page.word;
        _exit(12);
    }
    // Only a recovering handler gets here; the guard must still catch the next fault.
    _exit(page.guardedLoad() ? 13 : 0);
}

} // namespace

// This program's sigaction, in front of the C library's, so a test can make it fail.
extern "C" int sigaction(int signal, const struct sigaction* __restrict act,
                         struct sigaction* __restrict old) noexcept
{
    if (signal == SIGBUS && act && g_refuseSigbus) {
        errno = EINVAL;
        return -1;
    }
    using Real = int (*)(int, const struct sigaction*, struct sigaction*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sigaction"));
    return real(signal, act, old);
}

Q_DECLARE_METATYPE(Before)

class TestBusErrorGuard : public QObject
{
    Q_OBJECT

private slots:
    void busErrorEndsTheAccessOnly()
    {
        VanishedPage page;
        QVERIFY(page.word);
        QVERIFY(!page.guardedLoad());
        QVERIFY(!busBlocked());
        // Caught again: the jump out of the handler left it ready.
        QVERIFY(!page.guardedLoad());
        QVERIFY(!busBlocked());
        std::uint32_t plain = 7;
        auto access = [&plain] { plain = 8; };
        QVERIFY(pci::catchingBusError(access));
        QCOMPARE(plain, 8u);
    }

    void busErrorOutsideAnAccessGoesWhereItWentBefore_data()
    {
        QTest::addColumn<Before>("before");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("status");
        QTest::newRow("default action: the process ends by the signal")
            << Before::Default << true << SIGBUS;
        QTest::newRow("the program's handler runs") << Before::ExitingHandler << false << 42;
        QTest::newRow("a handler that recovers, then the guard still catches")
            << Before::RecoveringHandler << false << 0;
        QTest::newRow("a guard the system refuses runs no access, then installs later")
            << Before::RefusedInstall << false << 0;
    }
    void busErrorOutsideAnAccessGoesWhereItWentBefore()
    {
        QFETCH(Before, before);
        QFETCH(bool, killed);
        QFETCH(int, status);
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        const std::string row = std::to_string(static_cast<int>(before));
        const char* const argv[] = {self.c_str(), kChildOption, row.c_str(), nullptr};
        pid_t child = 0;
        QCOMPARE(posix_spawn(&child, self.c_str(), nullptr, nullptr, const_cast<char* const*>(argv),
                             environ),
                 0);
        int wstatus = 0;
        QCOMPARE(waitpid(child, &wstatus, 0), child);
        QCOMPARE(WIFSIGNALED(wstatus), killed);
        QCOMPARE(killed ? WTERMSIG(wstatus) : WEXITSTATUS(wstatus), status);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0)
        runChild(static_cast<Before>(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    TestBusErrorGuard test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bus_error_guard.moc"
