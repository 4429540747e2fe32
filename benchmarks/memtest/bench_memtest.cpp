#include "components/pci_sdram/pci_sdram.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "engines/memtest/memory_test.h"
#include "fake_pci_device.h"

#include "copy_yardstick.h"
#include "shm_device.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBar1Bytes = 4194304;

// BAR 1 of either component, open: 0, the virtual SDRAM; 1, PciSdram on a fake card in
// /dev/shm. Each is held by its own class, as MemProbe holds it, so the tests' loops are made
// for it.
struct Component
{
    SdramModel model;
    std::optional<ShmDevice> device;
    std::optional<VirtualSdram> virtualSdram;
    std::optional<PciSdram> pciSdram;
    const bool onCard;

    // The benchmark is skipped when the component does not open.
    explicit Component(benchmark::State& state) : onCard(state.range(0) == 1)
    {
        open();
        if (!opened())
            state.SkipWithError("the component did not open");
    }
    void open()
    {
        std::int32_t status = 0;
        if (!onCard) {
            virtualSdram.emplace(model).OpenSdram(&status);
            return;
        }
        device.emplace("bench_memtest");
        if (device->folder.empty())
            return;
        pciSdram.emplace(
            pci::resolveDevice(device->folder.string()), [](const std::string&) { return true; },
            [](std::function<void()> deliver) { deliver(); }, testTeller());
        pciSdram->OpenSdram(&status);
        if (status != 1)
            pciSdram.reset();
    }
    bool opened() const { return virtualSdram || pciSdram; }
    // Retention holds nothing here: its accesses are what is measured.
    memtest::MemoryTester tester()
    {
        memtest::MemoryTester t = virtualSdram ? memtest::MemoryTester(*virtualSdram, 1, kBar1Bytes)
                                               : memtest::MemoryTester(*pciSdram, 1, kBar1Bytes);
        t.setHold(0);
        return t;
    }
    const char* name() const { return onCard ? "PciSdram on /dev/shm" : "virtual SDRAM"; }
};

// The first run over a fresh mapping pays a page fault for every page, which a real card's
// mapping does not: that run is timed on its own, and the timed runs come after it.
double coldRun(memtest::MemoryTester& tester, memtest::Test test, bool* passed)
{
    const auto t0 = Clock::now();
    *passed = tester.run(test, 1).passed() && *passed;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The device test on 4 MiB (two writes and two reads of every word) against a memset plus a
// memcpy of the same bytes done twice, timed in the same loop.
void BM_DeviceTestAgainstCopy(benchmark::State& state)
{
    Component c(state);
    if (!c.opened())
        return;
    memtest::MemoryTester tester = c.tester();
    CopyYardstick yardstick(kBar1Bytes);
    double testSeconds = 0;
    double copySeconds = 0;
    bool passed = true;
    const double cold = coldRun(tester, memtest::Test::Device, &passed);
    const double coldCopy = yardstick.timeOnce() + yardstick.timeOnce();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const memtest::TestResult r = tester.run(memtest::Test::Device, 1);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        passed = passed && r.passed();
        testSeconds += s;
        copySeconds += yardstick.timeOnce() + yardstick.timeOnce();
        state.SetIterationTime(s);
    }
    if (!passed)
        state.SkipWithError("the device test failed");
    const double n = static_cast<double>(state.iterations());
    const double ratio = testSeconds / copySeconds;
    state.counters["device_ms"] = testSeconds / n * 1e3;
    state.counters["2x_memset_memcpy_ms"] = copySeconds / n * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["cold_ms"] = cold * 1e3;
    state.counters["cold_ratio"] = cold / coldCopy;
    state.SetLabel(std::string(c.name()) + ", mapping faulted in before timing: " +
                   (ratio <= 2.5 ? "within 2.5x" : "SLOWER than 2.5x") +
                   " (the first run, on a fresh mapping, is cold_ms)");
}
BENCHMARK(BM_DeviceTestAgainstCopy)
    ->ArgName("pci")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each test the default list adds on 4 MiB, against a memset plus a memcpy of as many bytes
// as its accesses move (a write and a read of every word is one memset plus memcpy of the
// memory), timed side by side in the same loop.
void BM_TestAgainstCopy(benchmark::State& state)
{
    Component c(state);
    if (!c.opened())
        return;
    const auto test = static_cast<memtest::Test>(state.range(1));
    memtest::MemoryTester tester = c.tester();
    CopyYardstick yardstick(kBar1Bytes);
    bool passed = true;
    const double cold = coldRun(tester, test, &passed);
    double testSeconds = 0;
    double copySeconds = 0;
    double pairs = 0;
    for (auto _ : state) {
        const memtest::TestResult r = tester.run(test, 1);
        passed = passed && r.passed();
        testSeconds += r.accessSeconds;
        state.SetIterationTime(r.accessSeconds);
        // As many memset-plus-memcpy pairs of 4 MiB as the test moved twice 4 MiB.
        pairs = static_cast<double>(r.accessedBytes) / (2.0 * kBar1Bytes);
        double copy = 0;
        for (int whole = 0; whole < static_cast<int>(pairs); ++whole)
            copy += yardstick.timeOnce();
        const double part = pairs - static_cast<int>(pairs);
        copySeconds += copy + (part > 0 ? part * yardstick.timeOnce() : 0);
    }
    if (!passed)
        state.SkipWithError("the test failed");
    const double n = static_cast<double>(state.iterations());
    const double ratio = testSeconds / copySeconds;
    state.counters["test_ms"] = testSeconds / n * 1e3;
    state.counters["memset_memcpy_ms"] = copySeconds / n * 1e3;
    state.counters["passes_over_memory"] = pairs;
    state.counters["ratio"] = ratio;
    state.counters["cold_ms"] = cold * 1e3;
    state.SetLabel(std::string(memtest::testName(test)) + " on " + c.name() + ": " +
                   (ratio <= 2.5 ? "within 2.5x" : "SLOWER than 2.5x"));
}
BENCHMARK(BM_TestAgainstCopy)
    ->ArgNames({"pci", "test"})
    ->ArgsProduct({{0, 1},
                   {static_cast<int>(memtest::Test::ByteLanes),
                    static_cast<int>(memtest::Test::Inversions),
                    static_cast<int>(memtest::Test::Retention)}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The seconds one run of a program took, or a negative number when it did not run or failed.
double runProgram(const char* const* argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The whole default list, every test once, on 4 MiB of either component, against Debian's
// memtester for one loop over 4 MiB, run side by side.
void BM_WholeListAgainstMemtester(benchmark::State& state)
{
    Component c(state);
    if (!c.opened())
        return;
    memtest::MemoryTester tester = c.tester();
    const char* const memtester[] = {"memtester", "4M", "1", nullptr};
    double oursSeconds = 0;
    double theirSeconds = 0;
    bool passed = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (memtest::Test test : memtest::allTests())
            passed = tester.run(test, 1).passed() && passed;
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        oursSeconds += s;
        state.SetIterationTime(s);
        const double theirs = runProgram(memtester);
        if (theirs < 0) {
            state.SkipWithError("memtester 4M 1 did not run (is the memtester package there?)");
            return;
        }
        theirSeconds += theirs;
    }
    if (!passed)
        state.SkipWithError("a test failed");
    const double n = static_cast<double>(state.iterations());
    const double ratio = oursSeconds / theirSeconds;
    state.counters["all_tests_ms"] = oursSeconds / n * 1e3;
    state.counters["memtester_ms"] = theirSeconds / n * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel(std::string(c.onCard ? "PciSdram on /dev/shm: " : "virtual SDRAM: ") +
                   (ratio < 0.1 ? "under a tenth of memtester" : "NOT under a tenth of memtester"));
}
BENCHMARK(BM_WholeListAgainstMemtester)
    ->ArgName("pci")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// memtester's stuck-address test on 4 MiB, timed from its own output: the seconds from the
// test's name to its "ok", and the rounds it counted ("testing 15"), each a write and a read
// of every word. A negative number when memtester did not run.
double memtesterStuckAddressPerPass()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* const argv[] = {"memtester", "4M", "1", nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    std::string seen;
    std::optional<Clock::time_point> began;
    double seconds = -1;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        const auto now = Clock::now();
        seen.append(buffer, static_cast<std::size_t>(n));
        const std::size_t name = seen.find("Stuck Address");
        if (name != std::string::npos && !began)
            began = now;
        if (began && seconds < 0 && seen.find("ok", name) != std::string::npos) {
            seconds = std::chrono::duration<double>(now - *began).count();
            // The rest of memtester's list is not needed.
            kill(pid, SIGTERM);
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Its rounds, counted as it printed them: "testing  0" to "testing 15".
    int rounds = 0;
    for (std::size_t at = seen.find("testing"); at != std::string::npos;
         at = seen.find("testing", at + 1))
        ++rounds;
    return seconds > 0 && rounds > 0 ? seconds / rounds : -1;
}

// Per pass over the memory (a write and a read of every word), each test against memtester's
// stuck-address pass on the same 4 MiB, side by side: each at least as fast.
void BM_PerPassAgainstMemtester(benchmark::State& state)
{
    Component c(state);
    if (!c.opened())
        return;
    const auto test = static_cast<memtest::Test>(state.range(1));
    memtest::MemoryTester tester = c.tester();
    bool passed = true;
    coldRun(tester, test, &passed);
    double oursPerPass = 0;
    double theirsPerPass = 0;
    for (auto _ : state) {
        const memtest::TestResult r = tester.run(test, 1);
        passed = passed && r.passed();
        const double passes = static_cast<double>(r.accessedBytes) / (2.0 * kBar1Bytes);
        oursPerPass += r.accessSeconds / passes;
        state.SetIterationTime(r.accessSeconds);
        const double theirs = memtesterStuckAddressPerPass();
        if (theirs < 0) {
            state.SkipWithError("memtester 4M 1 did not run (is the memtester package there?)");
            return;
        }
        theirsPerPass += theirs;
    }
    if (!passed)
        state.SkipWithError("the test failed");
    const double n = static_cast<double>(state.iterations());
    const double ratio = oursPerPass / theirsPerPass;
    state.counters["ours_per_pass_ms"] = oursPerPass / n * 1e3;
    state.counters["memtester_per_pass_ms"] = theirsPerPass / n * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel(std::string(memtest::testName(test)) + " on " + c.name() + ": " +
                   (ratio <= 1 ? "as fast as memtester's stuck address"
                               : "SLOWER than memtester's stuck address"));
}
BENCHMARK(BM_PerPassAgainstMemtester)
    ->ArgNames({"pci", "test"})
    ->ArgsProduct(
        {{0, 1},
         {static_cast<int>(memtest::Test::ByteLanes), static_cast<int>(memtest::Test::Device),
          static_cast<int>(memtest::Test::Inversions), static_cast<int>(memtest::Test::Patterns),
          static_cast<int>(memtest::Test::Retention)}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
