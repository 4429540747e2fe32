#pragma once

#include "contracts/sdram_access.h"
#include "contracts/sdram_narrow_writes.h"
#include "engines/memtest/line_diagnosis.h"

#include <algorithm>
#include <chrono>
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
    ByteLanes,
    Device,
    Inversions,
    Patterns,
    Retention
};

const std::vector<Test>& allTests();
// data-bus, address-bus, byte-lanes, device, inversions, patterns, retention.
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
    // Why the test did not run on this component (it lacks what the test needs).
    std::string skipped;

    // Of the failing words, those whose second read was right: the read was wrong, not the
    // stored word.
    std::uint64_t transientCount = 0;
    // Over every failing word, listed or not: the lowest and highest byte address, the bits
    // that were wrong, and the longest run of failing words at consecutive addresses.
    std::uint64_t lowestFailing = 0;
    std::uint64_t highestFailing = 0;
    std::uint32_t bitsInError = 0;
    std::uint64_t longestRun = 0;

    // The bytes the test's own accesses moved (every word written or read, every narrow
    // write's bytes), and the seconds it waited for cells to hold (retention).
    std::uint64_t accessedBytes = 0;
    double holdSeconds = 0;
    // The seconds its accesses took: seconds less the hold.
    double accessSeconds = 0;

    bool passed() const
    {
        return diagnoses.empty() && failureCount == 0 && error.empty() && !stopped;
    }
    // Millions of bytes a second moved by its accesses; 0 when none were timed.
    double megabytesPerSecond() const
    {
        return accessSeconds > 0 ? static_cast<double>(accessedBytes) / accessSeconds / 1e6 : 0;
    }
};

constexpr std::size_t kMaxListedFailures = 20;

// Where a test stands, for a progress display; return false to stop the test.
using Progress = std::function<bool(double fractionDone)>;

// The time a test waits by (retention's hold): the system's steady clock unless a test gives
// virtual time. now() is in seconds; sleep(s) returns after about s of them.
struct TestClock
{
    std::function<double()> now;
    std::function<void(double seconds)> sleep;
};
TestClock systemClock();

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

// The words a modulo pass leaves, by word index: marked where the index is start more than a
// multiple of stride, other elsewhere.
struct Marked
{
    std::uint64_t start;
    std::uint64_t stride;
    std::uint32_t marked;
    std::uint32_t other;
    std::uint32_t operator()(std::uint64_t index) const
    {
        return index % stride == start ? marked : other;
    }
};

// Whether the words are first, first + step, ... : the check of nearly every block read.
bool wordsRise(std::span<const std::uint32_t> words, std::uint32_t first, std::uint32_t step);
// Whether words[i] is expected(from + i) for each i.
bool wordsMarked(std::span<const std::uint32_t> words, std::uint64_t from, const Marked& expected);

class MemoryTester;

namespace detail {

// Ends one test from deep in its loops; MemoryTester::run catches it, so it never leaves
// the memory test.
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
    Session(Component& sdram, SdramNarrowWrites* narrow, TestResult& result,
            const Progress& progress, const TestClock& clock)
        : m_sdram(sdram), m_narrow(narrow), m_result(result), m_progress(progress), m_clock(clock)
    {}

    // Told by each failing word as it is counted (the tests that read a meaning into the
    // failures: byte lanes, coupling, retention); unset, none is.
    using FailureObserver = std::function<void(const WordFailure&)>;
    void observeFailures(FailureObserver observer) { m_observer = std::move(observer); }

    bool hasNarrowWrites() const { return m_narrow != nullptr; }

    // The component keeps its accepted offset until the next SetOffset: one already set is
    // not set again.
    void setOffset(std::uint64_t byteOffset)
    {
        if (m_offset == byteOffset)
            return;
        std::int32_t status = 0;
        call("SetOffset", m_sdram.SetOffset(static_cast<std::int32_t>(byteOffset), &status));
        if (status == 0) [[unlikely]]
            endOffsetRefused(m_result, byteOffset);
        m_offset = byteOffset;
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
            // The fraction only when it will be told: a short block costs less than a division.
            if (progressDue() || (done == words && to >= 1))
                progress(from +
                         (to - from) * static_cast<double>(done) / static_cast<double>(words));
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

    // width bytes of value into byte lane lane of words words from byteOffset, in blocks.
    void writeNarrow(std::uint64_t byteOffset, std::uint64_t words, int width, int lane,
                     std::uint32_t value, double from = 0, double to = 1)
    {
        for (std::uint64_t done = 0; done < words;) {
            const std::uint64_t n = std::min(kBlockWords, words - done);
            const std::uint64_t at = byteOffset + 4 * done;
            setOffset(at);
            std::int32_t status = 0;
            call("WriteNarrow", m_narrow->WriteNarrow(width, lane, static_cast<std::int32_t>(value),
                                                      static_cast<std::int32_t>(n),
                                                      static_cast<std::int32_t>(at / 4), &status));
            if (status != 1) [[unlikely]]
                endBlockRefused(m_result, "WriteNarrow", n, at);
            m_result.accessedBytes += n * static_cast<std::uint64_t>(width);
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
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

    // Reads one word and checks it, read again when wrong.
    void checkWord(std::uint64_t byteOffset, std::uint32_t expected)
    {
        const std::uint32_t read = readWord(byteOffset);
        if (read != expected) [[unlikely]]
            failWord(byteOffset, expected, read, readWord(byteOffset));
    }

    // Waits seconds on the test's clock, telling progress from from to to as it goes: a stop
    // request ends the wait within a tenth of a second.
    void hold(double seconds, double from, double to)
    {
        const double start = m_clock.now();
        const auto realStart = std::chrono::steady_clock::now();
        for (;;) {
            const double waited = m_clock.now() - start;
            progressNow(seconds > 0 ? from + (to - from) * std::min(waited / seconds, 1.0) : to);
            if (waited >= seconds)
                break;
            m_clock.sleep(std::min(seconds - waited, 0.1));
        }
        m_result.holdSeconds += m_clock.now() - start;
        // The run adds the test's whole time: the wait is no access.
        m_result.accessSeconds -=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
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
                recheck(first, n, done, expected);
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    // A failing word, with what a second read of it gave.
    void failWord(std::uint64_t byteAddress, std::uint32_t expected, std::uint32_t read,
                  std::uint32_t reread)
    {
        const WordFailure failure{byteAddress, expected, read, reread};
        if (m_result.failures.size() < kMaxListedFailures)
            m_result.failures.push_back(failure);
        TestResult& r = m_result;
        r.lowestFailing =
            r.failureCount == 0 ? byteAddress : std::min(r.lowestFailing, byteAddress);
        r.highestFailing =
            r.failureCount == 0 ? byteAddress : std::max(r.highestFailing, byteAddress);
        ++r.failureCount;
        if (reread == expected)
            ++r.transientCount;
        r.bitsInError |= expected ^ read;
        m_run = m_run > 0 && byteAddress == m_lastFailing + 4 ? m_run + 1 : 1;
        m_lastFailing = byteAddress;
        r.longestRun = std::max(r.longestRun, m_run);
        if (m_observer)
            m_observer(failure);
    }

    void diagnose(std::string diagnosis) { m_result.diagnoses.push_back(std::move(diagnosis)); }

    // Told once the accesses since the last telling reach a block's bytes, and at the end:
    // a telling lets the program's events out, which would cost more than a short block.
    bool progressDue() const { return m_result.accessedBytes - m_toldAt >= 4 * kBlockWords; }
    void progress(double fraction)
    {
        if (fraction < 1 && !progressDue())
            return;
        progressNow(fraction);
    }
    void progressNow(double fraction)
    {
        m_toldAt = m_result.accessedBytes;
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
        m_result.accessedBytes += words * 4;
    }

    void readBlock(std::uint64_t byteOffset, std::uint64_t words)
    {
        setOffset(byteOffset);
        std::int32_t status = 0;
        call("ReadBlock", m_sdram.ReadBlock(static_cast<std::int32_t>(words * 4),
                                            static_cast<std::int32_t>(byteOffset / 4), &status));
        if (status != 1) [[unlikely]]
            endBlockRefused(m_result, "ReadBlock", words, byteOffset);
        m_result.accessedBytes += words * 4;
    }

    // A block that did not read as expected: word by word for the first refusal or every
    // failing word in order, then the block read again, so each failing word's second read
    // tells a wrong read from a wrong stored word.
    template <class Expected>
    void recheck(std::uint64_t first, std::uint64_t n, std::uint64_t done, Expected& expected)
    {
        m_wrong.clear();
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint32_t word = value(static_cast<std::int32_t>(i), n, first);
            const std::uint32_t want = expected(done + i);
            if (word != want) [[unlikely]]
                m_wrong.push_back({i, want, word});
        }
        if (m_wrong.empty())
            return;
        readBlock(first, n);
        for (const Wrong& w : m_wrong)
            failWord(first + 4 * w.index, w.expected, w.read,
                     value(static_cast<std::int32_t>(w.index), n, first));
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
        if constexpr (std::is_same_v<Expected, Marked>)
            return wordsMarked(held, from, expected);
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

    struct Wrong
    {
        std::uint64_t index;
        std::uint32_t expected;
        std::uint32_t read;
    };

    Component& m_sdram;
    SdramNarrowWrites* m_narrow;
    TestResult& m_result;
    const Progress& m_progress;
    const TestClock& m_clock;
    FailureObserver m_observer;
    std::vector<Wrong> m_wrong;
    // Unknown at first: the component's increment is whatever its last user left, and its
    // offset the base that SelectBar went back to only as far as this session knows.
    std::optional<std::uint32_t> m_increment;
    std::optional<std::uint64_t> m_offset;
    std::uint64_t m_lastFailing = 0;
    std::uint64_t m_run = 0;
    std::uint64_t m_toldAt = 0;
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
        : m_sdram(sdram), m_narrow(dynamic_cast<SdramNarrowWrites*>(&sdram)), m_bar(bar),
          m_bytes(bytes), m_run(&runOn<Component>)
    {}

    // The seed of the patterns test's random words, told in each result.
    void setSeed(std::uint32_t seed) { m_seed = seed; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // How long retention waits with each pattern written (10 s unless set).
    void setHold(double seconds) { m_hold = seconds; }
    void setClock(TestClock clock) { m_clock = std::move(clock); }

    TestResult run(Test test, int pass);

    static constexpr std::uint64_t kBlockWords = detail::Session<SdramAccess>::kBlockWords;

private:
    template <class Component>
    static void runOn(MemoryTester& tester, Test test, TestResult& result)
    {
        detail::Session<Component> s(static_cast<Component&>(tester.m_sdram), tester.m_narrow,
                                     result, tester.m_progress, tester.m_clock);
        switch (test) {
        case Test::DataBus:
            tester.dataBus(s);
            break;
        case Test::AddressBus:
            tester.addressBus(s);
            break;
        case Test::ByteLanes:
            tester.byteLanes(s, result);
            break;
        case Test::Device:
            tester.device(s);
            break;
        case Test::Inversions:
            tester.inversions(s);
            break;
        case Test::Patterns:
            tester.patterns(s);
            break;
        case Test::Retention:
            tester.retention(s);
            break;
        }
    }

    template <class S> void dataBus(S& s);
    template <class S> void addressBus(S& s);
    template <class S> void byteLanes(S& s, TestResult& result);
    template <class S> void device(S& s);
    template <class S> void inversions(S& s);
    template <class S> void patterns(S& s);
    template <class S> void retention(S& s);

    SdramAccess& m_sdram;
    SdramNarrowWrites* m_narrow;
    int m_bar;
    std::uint64_t m_bytes;
    std::uint32_t m_seed = 1;
    double m_hold = 10;
    TestClock m_clock = systemClock();
    Progress m_progress;
    void (*m_run)(MemoryTester&, Test, TestResult&);
};

template <class S> void MemoryTester::dataBus(S& s)
{
    std::vector<DataReading> readings;
    std::vector<std::uint32_t> firstReads;
    for (int walkingZeros = 0; walkingZeros < 2; ++walkingZeros)
        for (int bit = 0; bit < 32; ++bit) {
            const std::uint32_t one = 1u << bit;
            const std::uint32_t written = walkingZeros ? ~one : one;
            s.writeWord(0, written);
            const std::uint32_t read = s.readWord(0);
            // A wrong word is read again: the lines are judged by what the cell holds.
            firstReads.push_back(read);
            readings.push_back({written, read == written ? read : s.readWord(0)});
        }
    const DataDiagnosis found = diagnoseDataLines(readings);
    for (const std::string& d : found.diagnoses)
        s.diagnose(d);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const DataReading& r = readings[i];
        if (((r.written ^ firstReads[i]) & ~found.explainedBits) != 0)
            s.failWord(0, r.written, firstReads[i], r.read);
    }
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
    // The probes' words are not read again: the probe has moved on past them.
    for (const WordFailure& f : found.failures)
        s.failWord(f.byteAddress, f.expected, f.read, f.read);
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

namespace detail {

// "byte lane 2 (D16 to D23)".
std::string laneName(int lane);
// What the byte-lane test names for a lane that took neither, or one, of the narrow widths.
std::string laneDiagnosis(int lane, bool bytesIgnored, bool halvesIgnored);
// "coupled cells: writing 0x00000fa0 flips bits 0xffffffff of 0x00000fa4".
std::string couplingDiagnosis(std::uint64_t aggressor, std::uint64_t victim, std::uint32_t bits);
// "3 words lost bits while held 10 s: bits 0x00040010 (the first at 0x00012340)".
std::string fadeDiagnosis(std::uint64_t words, double seconds, std::uint32_t bits,
                          std::uint64_t first);

} // namespace detail

template <class S> void MemoryTester::byteLanes(S& s, TestResult& result)
{
    if (!s.hasNarrowWrites()) {
        result.skipped = "the SDRAM component has no 8- or 16-bit writes";
        return;
    }
    const std::uint64_t words = m_bytes / 4;
    constexpr std::uint32_t kBackground = 0xA5A5A5A5u;
    struct Narrow
    {
        int width;
        int lane;
    };
    // Each byte lane alone, then each half; every write's bytes the background's inverse.
    constexpr Narrow kWrites[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 2}};
    // Per lane, the words in which it kept its old byte under a byte write, a 16-bit write.
    std::uint64_t ignored[2][4] = {};
    double at = 0;
    constexpr double kShare = 1.0 / std::size(kWrites);
    for (const Narrow& n : kWrites) {
        const std::uint32_t mask = (n.width == 1 ? 0xFFu : 0xFFFFu) << (8 * n.lane);
        const std::uint32_t expected = (kBackground & ~mask) | (~kBackground & mask);
        // The whole word first: each write is judged against a known word.
        s.write(0, words, kBackground, 0, at, at + kShare / 3);
        s.writeNarrow(0, words, n.width, n.lane, ~kBackground >> (8 * n.lane), at + kShare / 3,
                      at + 2 * kShare / 3);
        s.observeFailures([&](const WordFailure& f) {
            // What the cell holds: a lane that did not take the write kept the background's
            // byte, and every other difference is something else.
            const std::uint32_t held = f.reread;
            std::uint32_t explained = 0;
            int kept[2] = {-1, -1};
            for (int k = 0; k < n.width; ++k) {
                const std::uint32_t lane = 0xFFu << (8 * (n.lane + k));
                if ((held & lane) == (kBackground & lane)) {
                    explained |= lane;
                    kept[k] = n.lane + k;
                }
            }
            if (((held ^ expected) & ~explained) != 0)
                return;
            for (int lane : kept)
                if (lane >= 0)
                    ++ignored[n.width - 1][lane];
        });
        s.check(0, words, Rising{expected, 0}, at + 2 * kShare / 3, at + kShare);
        s.observeFailures({});
        at += kShare;
    }
    // A lane is named only when every word shows it.
    for (int lane = 0; lane < 4; ++lane) {
        const bool bytes = words > 0 && ignored[0][lane] == words;
        const bool halves = words > 0 && ignored[1][lane] == words;
        if (bytes || halves)
            s.diagnose(detail::laneDiagnosis(lane, bytes, halves));
    }
}

template <class S> void MemoryTester::inversions(S& s)
{
    const std::uint64_t words = m_bytes / 4;
    // The first failing words whose stored value was wrong: the cells a write elsewhere may
    // have changed.
    std::vector<std::uint64_t> victims;
    constexpr std::size_t kVictimsSought = 2;
    s.observeFailures([&](const WordFailure& f) {
        if (!f.transient() && victims.size() < kVictimsSought &&
            std::find(victims.begin(), victims.end(), f.byteAddress) == victims.end())
            victims.push_back(f.byteAddress);
    });
    // Moving inversions, a block at a time: up the memory each block is checked, then
    // inverted; down again the same. Up, the blocks are kStride words: a write that changes a
    // cell kStride or more words above it shows when that cell's block is read (the modulo
    // passes find the cells less than kStride words above, and those below).
    constexpr std::uint64_t kStride = 20;
    s.write(0, words, 0, 0, 0, 0.05);
    for (std::uint64_t i = 0; i < words; i += kStride) {
        const std::uint64_t n = std::min(kStride, words - i);
        const double p = 0.05 + 0.2 * static_cast<double>(i) / static_cast<double>(words);
        s.check(4 * i, n, Rising{0, 0}, p, p);
        s.write(4 * i, n, ~0u, 0, p, p);
    }
    constexpr std::uint64_t kBlock = MemoryTester::kBlockWords;
    for (std::uint64_t end = words; end > 0;) {
        const std::uint64_t from = (end - 1) / kBlock * kBlock;
        const double p = 0.45 - 0.15 * static_cast<double>(from) / static_cast<double>(words);
        s.check(4 * from, end - from, Rising{~0u, 0}, p, p);
        s.write(4 * from, end - from, 0, 0, p, p);
        end = from;
    }
    // Modulo 20: every twentieth word a pattern, every other word its inverse written after
    // it, then the memory read back; twenty times, once for each start. The pattern goes into
    // every word first, so only the runs between the twentieth words are written one by one.
    constexpr std::uint32_t kPattern = 0x55555555u;
    for (std::uint64_t start = 0; start < kStride && start < words; ++start) {
        const double p = 0.45 + 0.5 * static_cast<double>(start) / kStride;
        s.write(0, words, kPattern, 0, p, p);
        // The runs of words between two twentieth words, each one block.
        std::uint64_t from = 0;
        for (std::uint64_t marked = start;; marked += kStride) {
            const std::uint64_t end = std::min(marked, words);
            if (end > from)
                s.write(4 * from, end - from, ~kPattern, 0, p, p);
            if (marked >= words)
                break;
            from = marked + 1;
        }
        s.check(0, words, Marked{start, kStride, kPattern, ~kPattern}, p, p + 0.5 / kStride);
    }
    s.observeFailures({});
    // Who changed a victim: the memory around it written with the value it holds, halved
    // until one word is left. An alias or a stuck line writes it the same value and changes
    // nothing; only a coupled cell flips it.
    for (const std::uint64_t victim : victims) {
        const std::uint64_t v = victim / 4;
        const std::uint32_t held = s.readWord(victim);
        if (s.readWord(victim) != held)
            continue;
        // Whether writing words [lo, hi), the victim left out, changes the victim.
        auto changes = [&](std::uint64_t lo, std::uint64_t hi) {
            constexpr double p = 0.95;
            if (v >= lo && v < hi) {
                if (v > lo)
                    s.write(4 * lo, v - lo, held, 0, p, p);
                if (hi > v + 1)
                    s.write(4 * (v + 1), hi - v - 1, held, 0, p, p);
            } else if (hi > lo) {
                s.write(4 * lo, hi - lo, held, 0, p, p);
            }
            const std::uint32_t now = s.readWord(victim);
            const bool changed = now != held && s.readWord(victim) == now;
            if (now != held)
                s.writeWord(victim, held);
            return changed;
        };
        std::uint64_t lo = 0;
        std::uint64_t hi = words;
        if (!changes(lo, hi))
            continue;
        while (hi - lo > 1) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (changes(lo, mid))
                hi = mid;
            else
                lo = mid;
        }
        if (lo == v || !changes(lo, lo + 1))
            continue;
        // Once more, to tell which bits the write flips.
        s.writeWord(4 * lo, held);
        const std::uint32_t after = s.readWord(victim);
        s.writeWord(victim, held);
        s.diagnose(detail::couplingDiagnosis(4 * lo, victim, after ^ held));
    }
    s.progress(1);
}

template <class S> void MemoryTester::retention(S& s)
{
    const std::uint64_t words = m_bytes / 4;
    // Ones, then zeros: a cell that leaks loses a 1, one that charges gains a 0.
    constexpr std::uint32_t kHeld[] = {0xFFFFFFFFu, 0x00000000u};
    // Words wrong before the hold are another fault's; past this many, no fading is named.
    constexpr std::size_t kMaxWrongBefore = 4096;
    std::uint64_t faded = 0;
    std::uint32_t lostBits = 0;
    std::uint64_t firstFaded = 0;
    bool judged = true;
    double at = 0;
    for (const std::uint32_t pattern : kHeld) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> before;
        s.write(0, words, pattern, 0, at, at + 0.05);
        s.observeFailures([&](const WordFailure& f) {
            if (f.transient())
                return;
            if (before.size() < kMaxWrongBefore)
                before.push_back({f.byteAddress, f.reread});
            else
                judged = false;
        });
        s.check(0, words, Rising{pattern, 0}, at + 0.05, at + 0.1);
        s.hold(m_hold, at + 0.1, at + 0.45);
        s.observeFailures([&](const WordFailure& f) {
            if (f.transient())
                return;
            // The list is in address order, as the check reads.
            const auto it = std::lower_bound(before.begin(), before.end(), f.byteAddress,
                                             [](const std::pair<std::uint64_t, std::uint32_t>& b,
                                                std::uint64_t a) { return b.first < a; });
            const bool wrongBefore = it != before.end() && it->first == f.byteAddress;
            if (wrongBefore && it->second == f.reread)
                return;
            const std::uint32_t was = wrongBefore ? it->second : f.expected;
            if (faded == 0)
                firstFaded = f.byteAddress;
            ++faded;
            lostBits |= was ^ f.reread;
        });
        s.check(0, words, Rising{pattern, 0}, at + 0.45, at + 0.5);
        s.observeFailures({});
        at += 0.5;
    }
    if (judged && faded > 0)
        s.diagnose(detail::fadeDiagnosis(faded, m_hold, lostBits, firstFaded));
}

// The bytes of the selected BAR, found by the offsets it accepts (SetOffset takes any word
// inside it); 0 when it accepts none. The offset is left at the base.
CallResult measureWindow(SdramAccess& sdram, std::uint64_t* bytes);

} // namespace memtest
