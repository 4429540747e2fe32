#pragma once

#include "contracts/sdram_access.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memtest {

// The tests in the order they run: each relies on what the ones before it have shown.
enum class Test
{
    DataBus,
    AddressBus,
    Device,
    Patterns
};

const std::vector<Test>& allTests();
// data-bus, address-bus, device, patterns.
std::string_view testName(Test test);
std::optional<Test> testNamed(std::string_view name);

// A word that did not read back as written.
struct WordFailure
{
    std::uint64_t byteAddress = 0;
    std::uint32_t expected = 0;
    std::uint32_t read = 0;
};

// What one test found on one BAR in one pass.
struct TestResult
{
    Test test = Test::DataBus;
    int bar = 1;
    int pass = 1;
    std::uint64_t bytes = 0;
    double seconds = 0;
    // Each line fault once, named ("data line D4 stuck at 0").
    std::vector<std::string> diagnoses;
    // The first kMaxListedFailures of the failing words, and how many failed in all.
    std::vector<WordFailure> failures;
    std::uint64_t failureCount = 0;
    // A call the component failed or refused, which ended the test.
    std::string error;
    // The component's call failed (a bus error): nothing after it can be trusted.
    bool callFailed = false;
    // Ended by a stop request before its end.
    bool stopped = false;

    bool passed() const
    {
        return diagnoses.empty() && failureCount == 0 && error.empty() && !stopped;
    }
};

constexpr std::size_t kMaxListedFailures = 20;

// Where a test stands, for a progress display; return false to stop the test.
using Progress = std::function<bool(double fractionDone)>;

// The memory tests on one BAR of an open SdramAccess, reached only through SelectBar,
// SetOffset, SetIncrement, WriteBlock, ReadBlock and GetValue. The BAR's contents are
// overwritten.
class MemoryTester
{
public:
    MemoryTester(SdramAccess& sdram, int bar, std::uint64_t bytes);

    // The seed of the patterns test's random words.
    void setSeed(std::uint32_t seed) { m_seed = seed; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    TestResult run(Test test, int pass);

    // Words a single block carries at most: a pattern longer than that is written and read
    // in as many blocks as it takes.
    static constexpr std::uint64_t kBlockWords = 16384;

private:
    friend class Session;
    void dataBus(class Session& s);
    void addressBus(class Session& s);
    void device(class Session& s);
    void patterns(class Session& s);

    SdramAccess& m_sdram;
    int m_bar;
    std::uint64_t m_bytes;
    std::uint32_t m_seed = 1;
    Progress m_progress;
};

// The word the patterns test writes at a word index for a seed.
std::uint32_t randomWord(std::uint32_t seed, std::uint64_t index);

// The bytes of the selected BAR, found by the offsets it accepts (SetOffset takes any word
// inside it); 0 when it accepts none. The offset is left at the base.
CallResult measureWindow(SdramAccess& sdram, std::uint64_t* bytes);

} // namespace memtest
