#pragma once

#include "contracts/sdram_access.h"
#include "engines/memtest/line_diagnosis.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// What one test found on one BAR in one pass.
struct TestResult
{
    Test test = Test::DataBus;
    int bar = 1;
    int pass = 1;
    std::uint64_t bytes = 0;
    double seconds = 0;
    // The seed of the random words this round's patterns test wrote: given as --seed, it
    // repeats that round.
    std::uint32_t seed = 0;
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

// The word the patterns test writes at a word index for a seed. The words come in runs of
// kRandomRunWords, each a rising pattern the component writes in one block: an even run
// starts at a seeded random word and rises by a seeded random odd increment, so the lowest
// data lines change at every word and the others at random; the run after it is its bitwise
// inverse, so every data line takes both levels in any two runs side by side.
std::uint32_t randomWord(std::uint32_t seed, std::uint64_t index);
constexpr std::uint64_t kRandomRunWords = 64;

// The words a write of a rising pattern leaves, by word index: first, first + step, ...
// wrapping past FFFFFFFF as the component's adder does.
struct Rising
{
    std::uint32_t first;
    std::uint32_t step;
    std::uint32_t operator()(std::uint64_t index) const
    {
        return first + step * static_cast<std::uint32_t>(index);
    }
};

// Whether the words are first, first + step, ... : the check of nearly every block read.
bool wordsRise(std::span<const std::uint32_t> words, std::uint32_t first, std::uint32_t step);

class MemoryTester;

namespace detail {

struct TestEnded
{};

[[noreturn]] void endWithFailedCall(TestResult& result, const char* operation,
                                    const CallResult& call);
// Out of line, so the calls made for every word stay small enough to inline.
[[noreturn]] void endOffsetRefused(TestResult& result, std::uint64_t byteOffset);
[[noreturn]] void endBlockRefused(TestResult& result, const char* operation, std::uint64_t words,
                                  std::uint64_t byteOffset);
[[noreturn]] void endValueRefused(TestResult& result, std::int32_t index, std::uint64_t words,
                                  std::uint64_t byteOffset);
// The first word and the increment of the random run that holds a word index.
void randomRun(std::uint32_t seed, std::uint64_t index, std::uint32_t* first,
               std::uint32_t* increment);

// One test's calls into the component: every failed or refused call ends the test with its
// reason, and every failing word is counted. Component is the component's own class where
// the caller knows it: with the class final, its calls are direct and inline.
template <class Component> class Session
{
public:
    Session(Component& sdram, TestResult& result, const Progress& progress)
        : m_sdram(sdram), m_result(result), m_progress(progress)
    {}

    void setOffset(std::uint64_t byteOffset)
    {
        std::int32_t status = 0;
        call("SetOffset", m_sdram.SetOffset(static_cast<std::int32_t>(byteOffset), &status));
        if (status == 0) [[unlikely]]
            endOffsetRefused(m_result, byteOffset);
    }

    void setIncrement(std::uint32_t increment)
    {
        if (m_increment == increment)
            return;
        call("SetIncrement", m_sdram.SetIncrement(static_cast<std::int32_t>(increment)));
        m_increment = increment;
    }

    // words words from byteOffset, rising from pattern by increment, in blocks.
    void write(std::uint64_t byteOffset, std::uint64_t words, std::uint32_t pattern,
               std::uint32_t increment, double from = 0, double to = 1)
    {
        setIncrement(increment);
        for (std::uint64_t done = 0; done < words;) {
            const std::uint64_t n = std::min(kBlockWords, words - done);
            writeBlock(byteOffset + 4 * done, n,
                       pattern + increment * static_cast<std::uint32_t>(done));
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    // words words from byteOffset of the random pattern of seed, a run to a block.
    void writeRandom(std::uint64_t byteOffset, std::uint64_t words, std::uint32_t seed,
                     double from = 0, double to = 1)
    {
        for (std::uint64_t done = 0; done < words;) {
            const std::uint64_t n =
                std::min(kRandomRunWords - done % kRandomRunWords, words - done);
            std::uint32_t first = 0;
            std::uint32_t increment = 0;
            randomRun(seed, done, &first, &increment);
            setIncrement(increment);
            writeBlock(byteOffset + 4 * done, n,
                       first + increment * static_cast<std::uint32_t>(done % kRandomRunWords));
            done += n;
            if (done % kBlockWords == 0 || done == words)
                progress(from +
                         (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    void writeWord(std::uint64_t byteOffset, std::uint32_t value)
    {
        writeBlock(byteOffset, 1, value);
    }

    std::uint32_t readWord(std::uint64_t byteOffset)
    {
        readBlock(byteOffset, 1);
        return value(0, 1, byteOffset);
    }

    // Reads words words from byteOffset in blocks and checks each against expected(i).
    template <class Expected>
    void check(std::uint64_t byteOffset, std::uint64_t words, Expected expected, double from = 0,
               double to = 1)
    {
        for (std::uint64_t done = 0; done < words;) {
            const std::uint64_t n = std::min(kBlockWords, words - done);
            const std::uint64_t first = byteOffset + 4 * done;
            readBlock(first, n);
            if (!blockAsExpected(n, done, expected)) [[unlikely]]
                // Again word by word, for the first refusal or every failing word in order.
                for (std::uint64_t i = 0; i < n; ++i) {
                    const std::uint32_t word = value(static_cast<std::int32_t>(i), n, first);
                    const std::uint32_t want = expected(done + i);
                    if (word != want) [[unlikely]]
                        failWord(first + 4 * i, want, word);
                }
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    void failWord(std::uint64_t byteAddress, std::uint32_t expected, std::uint32_t read)
    {
        if (m_result.failures.size() < kMaxListedFailures)
            m_result.failures.push_back({byteAddress, expected, read});
        ++m_result.failureCount;
    }

    void diagnose(std::string diagnosis) { m_result.diagnoses.push_back(std::move(diagnosis)); }

    void progress(double fraction)
    {
        if (m_progress && !m_progress(fraction)) {
            m_result.stopped = true;
            throw TestEnded{};
        }
    }

    // Words a single block carries at most: a pattern longer than that is written and read
    // in as many blocks as it takes.
    static constexpr std::uint64_t kBlockWords = 16384;

private:
    void writeBlock(std::uint64_t byteOffset, std::uint64_t words, std::uint32_t pattern)
    {
        setOffset(byteOffset);
        std::int32_t status = 0;
        call("WriteBlock", m_sdram.WriteBlock(static_cast<std::int32_t>(pattern),
                                              static_cast<std::int32_t>(words * 4),
                                              static_cast<std::int32_t>(byteOffset / 4), &status));
        if (status != 1) [[unlikely]]
            endBlockRefused(m_result, "WriteBlock", words, byteOffset);
    }

    void readBlock(std::uint64_t byteOffset, std::uint64_t words)
    {
        setOffset(byteOffset);
        std::int32_t status = 0;
        call("ReadBlock", m_sdram.ReadBlock(static_cast<std::int32_t>(words * 4),
                                            static_cast<std::int32_t>(byteOffset / 4), &status));
        if (status != 1) [[unlikely]]
            endBlockRefused(m_result, "ReadBlock", words, byteOffset);
    }

    // Whether every GetValue of the block read succeeds and yields expected(from + i). Tight
    // loops that store nothing and leave early for nothing: this runs for every word.
    template <class Expected>
    bool blockAsExpected(std::uint64_t words, std::uint64_t from, Expected& expected)
    {
        // A component that shows the words GetValue yields as they are held lets the scan
        // read them in place, four a vector for a rising pattern; a call for each word does
        // not vectorise.
        if constexpr (ShowsHeldBlock<Component>) {
            const std::span<const std::uint32_t> held = m_sdram.plainValues();
            if (words <= held.size())
                return scanHeld(held.first(words), from, expected);
        }
        return scanCalls(words, from, expected);
    }

    template <class Expected>
    static bool scanHeld(std::span<const std::uint32_t> held, std::uint64_t from,
                         Expected& expected)
    {
        if constexpr (std::is_same_v<Expected, Rising>)
            return wordsRise(held, expected(from), expected.step);
        // The pointer, not the span's checked index: no branch for each word.
        const std::uint32_t* words = held.data();
        std::uint32_t differs = 0;
        for (std::size_t i = 0; i < held.size(); ++i)
            differs |= words[i] ^ expected(from + i);
        return differs == 0;
    }

    template <class Expected>
    bool scanCalls(std::uint64_t words, std::uint64_t from, Expected& expected)
    {
        bool failed = false;
        bool valid = true;
        std::uint32_t differs = 0;
        // A block is at most kBlockWords, so its indexes are small and never negative.
        const auto count = static_cast<std::int32_t>(words);
        auto one = [&](std::int32_t i, std::uint64_t at) {
            std::int32_t word = 0;
            std::int32_t status = 0;
            failed |= m_sdram.GetValue(i, &word, &status).failed();
            valid &= status != 0;
            differs |= static_cast<std::uint32_t>(word) ^ expected(at);
        };
        // Sixteen words a round, unrolled: no loop's branch between two words.
        std::int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
#pragma GCC unroll 16
            for (std::int32_t k = 0; k < 16; ++k)
                one(i + k, from + static_cast<std::uint64_t>(i) + static_cast<std::uint64_t>(k));
        }
        for (; i < count; ++i)
            one(i, from + static_cast<std::uint64_t>(i));
        return !failed && valid && differs == 0;
    }

    // Word index of the block of words words read at byteOffset.
    std::uint32_t value(std::int32_t index, std::uint64_t words, std::uint64_t byteOffset)
    {
        std::int32_t word = 0;
        std::int32_t status = 0;
        call("GetValue", m_sdram.GetValue(index, &word, &status));
        if (status == 0) [[unlikely]]
            endValueRefused(m_result, index, words, byteOffset);
        return static_cast<std::uint32_t>(word);
    }

    void call(const char* operation, const CallResult& result)
    {
        if (result.failed()) [[unlikely]]
            endWithFailedCall(m_result, operation, result);
    }

    Component& m_sdram;
    TestResult& m_result;
    const Progress& m_progress;
    // Unknown at first: the component's increment is whatever its last user left.
    std::optional<std::uint32_t> m_increment;
};

} // namespace detail

// The memory tests on one BAR of an open SdramAccess, reached only through SelectBar,
// SetOffset, SetIncrement, WriteBlock, ReadBlock and GetValue. The BAR's contents are
// overwritten. Made with the component's own class, the tests' loops are made for it.
class MemoryTester
{
public:
    template <class Component>
    requires std::derived_from<Component, SdramAccess> MemoryTester(Component& sdram, int bar,
                                                                    std::uint64_t bytes)
        : m_sdram(sdram), m_bar(bar), m_bytes(bytes), m_run(&runOn<Component>)
    {}

    // The seed of the patterns test's random words, told in each result.
    void setSeed(std::uint32_t seed) { m_seed = seed; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    TestResult run(Test test, int pass);

    static constexpr std::uint64_t kBlockWords = detail::Session<SdramAccess>::kBlockWords;

private:
    template <class Component>
    static void runOn(MemoryTester& tester, Test test, TestResult& result)
    {
        detail::Session<Component> s(static_cast<Component&>(tester.m_sdram), result,
                                     tester.m_progress);
        switch (test) {
        case Test::DataBus:
            tester.dataBus(s);
            break;
        case Test::AddressBus:
            tester.addressBus(s);
            break;
        case Test::Device:
            tester.device(s);
            break;
        case Test::Patterns:
            tester.patterns(s);
            break;
        }
    }

    template <class S> void dataBus(S& s);
    template <class S> void addressBus(S& s);
    template <class S> void device(S& s);
    template <class S> void patterns(S& s);

    SdramAccess& m_sdram;
    int m_bar;
    std::uint64_t m_bytes;
    std::uint32_t m_seed = 1;
    Progress m_progress;
    void (*m_run)(MemoryTester&, Test, TestResult&);
};

template <class S> void MemoryTester::dataBus(S& s)
{
    std::vector<DataReading> readings;
    for (int walkingZeros = 0; walkingZeros < 2; ++walkingZeros)
        for (int bit = 0; bit < 32; ++bit) {
            const std::uint32_t one = 1u << bit;
            const std::uint32_t written = walkingZeros ? ~one : one;
            s.writeWord(0, written);
            readings.push_back({written, s.readWord(0)});
        }
    const DataDiagnosis found = diagnoseDataLines(readings);
    for (const std::string& d : found.diagnoses)
        s.diagnose(d);
    for (const DataReading& r : readings)
        if (((r.written ^ r.read) & ~found.explainedBits) != 0)
            s.failWord(0, r.written, r.read);
    s.progress(1);
}

template <class S> void MemoryTester::addressBus(S& s)
{
    // The base and one word at each power-of-two offset inside the window.
    std::vector<std::uint64_t> probes{0};
    std::vector<int> lines{-1};
    for (int line = 2; line < 63 && (std::uint64_t{1} << line) < m_bytes; ++line) {
        probes.push_back(std::uint64_t{1} << line);
        lines.push_back(line);
    }
    AddressProbe probe = [&s](const std::vector<std::uint64_t>& offsets, std::size_t marked,
                              std::vector<std::uint32_t>* reads) {
        for (std::uint64_t offset : offsets)
            s.writeWord(offset, kAddressBackground);
        if (marked < offsets.size())
            s.writeWord(offsets[marked], kAddressMarker);
        reads->clear();
        for (std::uint64_t offset : offsets)
            reads->push_back(s.readWord(offset));
    };
    const AddressDiagnosis found = diagnoseAddressLines(probes, lines, probe);
    for (const std::string& d : found.diagnoses)
        s.diagnose(d);
    for (const WordFailure& f : found.failures)
        s.failWord(f.byteAddress, f.expected, f.read);
    s.progress(1);
}

template <class S> void MemoryTester::device(S& s)
{
    const std::uint64_t words = m_bytes / 4;
    // Every word its own byte address, then its inverse: each address line and each data
    // line takes both levels across the window.
    s.write(0, words, 0, 4, 0, 0.25);
    s.check(0, words, Rising{0, 4}, 0.25, 0.5);
    s.write(0, words, ~0u, static_cast<std::uint32_t>(-4), 0.5, 0.75);
    // ~(4 i) is FFFFFFFF - 4 i.
    s.check(0, words, Rising{~0u, static_cast<std::uint32_t>(-4)}, 0.75, 1);
}

template <class S> void MemoryTester::patterns(S& s)
{
    const std::uint64_t words = m_bytes / 4;
    constexpr std::uint32_t kSolid[] = {0xFFFFFFFFu, 0x00000000u, 0x55555555u, 0xAAAAAAAAu};
    // Five patterns, each written and read back once.
    constexpr double kShare = 1.0 / 5;
    double at = 0;
    for (std::uint32_t pattern : kSolid) {
        s.write(0, words, pattern, 0, at, at + kShare / 2);
        s.check(0, words, Rising{pattern, 0}, at + kShare / 2, at + kShare);
        at += kShare;
    }
    s.writeRandom(0, words, m_seed, at, at + kShare / 2);
    // The words of a run, told again from its first and its increment.
    std::uint64_t runAt = ~std::uint64_t{0};
    std::uint32_t first = 0;
    std::uint32_t increment = 0;
    s.check(
        0, words,
        [&, seed = m_seed](std::uint64_t i) {
            const std::uint64_t run = i / kRandomRunWords;
            if (run != runAt) {
                detail::randomRun(seed, i, &first, &increment);
                runAt = run;
            }
            return first + increment * static_cast<std::uint32_t>(i % kRandomRunWords);
        },
        at + kShare / 2, 1);
}

// The bytes of the selected BAR, found by the offsets it accepts (SetOffset takes any word
// inside it); 0 when it accepts none. The offset is left at the base.
CallResult measureWindow(SdramAccess& sdram, std::uint64_t* bytes);

} // namespace memtest
