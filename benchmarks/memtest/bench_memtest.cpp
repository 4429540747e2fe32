#include "components/pci_sdram/pci_sdram.h"
#include "components/virtual_sdram/sdram_model.h"
#include "components/virtual_sdram/virtual_sdram.h"
#include "engines/memtest/memory_test.h"
#include "fake_pci_device.h"

#include "copy_yardstick.h"
#include "shm_device.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
    memtest::MemoryTester tester()
    {
        if (virtualSdram)
            return memtest::MemoryTester(*virtualSdram, 1, kBar1Bytes);
        return memtest::MemoryTester(*pciSdram, 1, kBar1Bytes);
    }
};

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
    state.SetLabel(std::string(c.onCard ? "PciSdram on /dev/shm: " : "virtual SDRAM: ") +
                   (ratio <= 2.5 ? "within 2.5x" : "SLOWER than 2.5x"));
}
BENCHMARK(BM_DeviceTestAgainstCopy)
    ->ArgName("pci")
    ->Arg(0)
    ->Arg(1)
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

} // namespace
