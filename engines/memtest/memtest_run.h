#pragma once

#include "engines/memtest/memory_test.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace memtest {

// What a run of the memory test is asked to do.
struct RunPlan
{
    std::vector<int> bars{1};
    std::vector<Test> tests = allTests();
    int passes = 1;
    // A soak: passes repeated until this many seconds have gone by (none started after),
    // in place of passes; 0 for none.
    double duration = 0;
    std::uint32_t seed = 1;
    // How long retention holds each pattern.
    double hold = 10;
    bool json = false;
};

// The error counters of a PCIe device (its advanced error reporting), each where readable.
struct ErrorCounts
{
    std::optional<std::uint64_t> correctable;
    std::optional<std::uint64_t> nonFatal;
    std::optional<std::uint64_t> fatal;
};

// A real device's own evidence, read before the run and after it: its name, its link as
// trained ("trained 5.0 GT/s x4 of 8.0 GT/s x8", empty when not known) and its counters.
struct DeviceEvidence
{
    std::string device;
    std::string link;
    ErrorCounts errors;
};

// Exit statuses besides 0 (all passed) and 128 + N (ended by signal N).
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotOpened = 3;

// What the device itself says of a BAR, where the component's count of it may fall short:
// the size its resource table gives, and what its resource file reaches.
struct BarExtent
{
    std::uint64_t tableBytes = 0;
    std::uint64_t fileBytes = 0;
    std::string fileName;
};

// The run's ties to its surroundings.
struct RunIo
{
    // The program's name, which begins each message on err.
    std::string program;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Draw a progress bar on err (it is a terminal).
    bool progressBar = false;
    // Asked once, after the component has opened, before anything is written: the BARs to be
    // overwritten and their sizes ("all 4 MiB of BAR 1"); false ends the run. Unset: no
    // question.
    std::function<bool(const std::string& whatIsOverwritten)> confirm;
    // The signal that asks the run to end, or 0.
    std::function<int()> stopSignal;
    // Lets the component's queued messages out.
    std::function<void()> pump;
    // A real device's own account of a BAR, so what is left out of the test is said. Unset
    // (the virtual SDRAM): the component's count is the whole BAR.
    std::function<std::optional<BarExtent>(int bar)> barExtent;
    // A real device's link and error counters, for the first line and the result; unset
    // (the virtual SDRAM), none are told.
    std::function<DeviceEvidence()> evidence;
    // The run's time (a soak's end) and the tests' waits: the system's steady clock unless
    // a test gives virtual time.
    TestClock clock = systemClock();
};

// Offsets are 32-bit and signed in the SDRAM contract: no test reaches past this.
constexpr std::uint64_t kReachableBytes = std::uint64_t{1} << 31;

// The tests on one BAR of the run's component.
using TesterMaker = std::function<MemoryTester(int bar, std::uint64_t bytes)>;

// Opens the component, runs every test of the plan on every BAR, pass after pass, closes it
// once whatever happens, and returns the exit status. A failed component call (a bus error)
// ends the run after the test it failed in.
int runMemoryTest(SdramAccess& sdram, const RunPlan& plan, const RunIo& io,
                  const TesterMaker& makeTester);

// The same, with the tests' loops made for the component's own class.
template <class Component>
requires std::derived_from<Component, SdramAccess>
int runMemoryTest(Component& sdram, const RunPlan& plan, const RunIo& io)
{
    return runMemoryTest(
        static_cast<SdramAccess&>(sdram), plan, io,
        [&sdram](int bar, std::uint64_t bytes) { return MemoryTester(sdram, bar, bytes); });
}

// "0", "1" or "both".
std::optional<std::vector<int>> barsNamed(const std::string& text);
// A comma-separated list of test names, in the order the tests run; the reason when bad.
std::optional<std::vector<Test>> testsNamed(const std::string& list, std::string* reason);

} // namespace memtest
