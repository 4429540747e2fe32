/*
 * Runs a chosen memory test on one BAR through an SdramAccess and returns what it found as a
 * TestResult. MemoryTester::run selects the BAR, then passes a Session to the test, which reads
 * and writes through it. A failed or refused call, or a stop request, is noted in the result and
 * thrown as TestEnded; run catches it, so findings made up to then are kept. measureWindow needs
 * no Session: it finds the size of the selected BAR by probing offsets.
 */
#include "memtest/memory_test.h"

#include "memtest/line_diagnosis.h"

#include <chrono>
#include <cstdio>

namespace memtest {

namespace {

// Carries no reason of its own: whoever throws it has already set stopped or error in the
// TestResult.
struct TestEnded
{};

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

const std::vector<Test>& allTests()
{
    static const std::vector<Test> tests{Test::DataBus, Test::AddressBus, Test::Device,
                                         Test::Patterns};
    return tests;
}

std::string_view testName(Test test)
{
    switch (test) {
    case Test::DataBus:
        return "data-bus";
    case Test::AddressBus:
        return "address-bus";
    case Test::Device:
        return "device";
    case Test::Patterns:
        return "patterns";
    }
    return "";
}

std::optional<Test> testNamed(std::string_view name)
{
    for (Test test : allTests())
        if (testName(test) == name)
            return test;
    return std::nullopt;
}

// One test's calls into the component: every failed or refused call ends the test with its
// reason, and every failing word is counted.
class Session
{
public:
    Session(SdramAccess& sdram, TestResult& result, const Progress& progress)
        : m_sdram(sdram), m_result(result), m_progress(progress)
    {}

    void setOffset(std::uint64_t byteOffset)
    {
        // Offsets travel as signed 32-bit numbers: 0x7FFFFFFC is the last word offset that stays
        // positive in the cast, which is also where measureWindow stops looking.
        std::int32_t status = 0;
        call("SetOffset", m_sdram.SetOffset(static_cast<std::int32_t>(byteOffset), &status));
        if (status == 0)
            refused("SetOffset refused byte offset " + hex(byteOffset));
    }

    void setIncrement(std::uint32_t increment)
    {
        if (m_increment == increment)
            return;
        call("SetIncrement", m_sdram.SetIncrement(static_cast<std::int32_t>(increment)));
        // Noted after the call has succeeded, so a repeat is skipped only for an increment the
        // component has taken.
        m_increment = increment;
    }

    // words words from byteOffset, rising from pattern by increment, in blocks.
    void write(std::uint64_t byteOffset, std::uint64_t words, std::uint32_t pattern,
               std::uint32_t increment, double from = 0, double to = 1)
    {
        setIncrement(increment);
        for (std::uint64_t done = 0; done < words;) {
            // Each block's start value carries on from the one before: with increment 4 the second
            // block, at done = 16384, starts at pattern + 65536, wrapping at 32 bits. With no
            // words the loop is not entered, so the progress never divides by 0.
            const std::uint64_t n = std::min(MemoryTester::kBlockWords, words - done);
            writeBlock(byteOffset + 4 * done, n,
                       pattern + increment * static_cast<std::uint32_t>(done));
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    void writeWord(std::uint64_t byteOffset, std::uint32_t value)
    {
        writeBlock(byteOffset, 1, value);
    }

    // Any two words are one block: the second is the first plus an increment.
    void writeWordPair(std::uint64_t byteOffset, std::uint32_t first, std::uint32_t second)
    {
        // The subtraction may wrap: for 5 then 3 the increment is 0xFFFFFFFE, and 5 plus that is 3
        // again in 32 bits.
        setIncrement(second - first);
        writeBlock(byteOffset, 2, first);
    }

    std::uint32_t readWord(std::uint64_t byteOffset)
    {
        readBlock(byteOffset, 1);
        return value(0, byteOffset);
    }

    // Reads words words from byteOffset in blocks and checks each against expected(i).
    template <class Expected>
    void check(std::uint64_t byteOffset, std::uint64_t words, Expected expected, double from = 0,
               double to = 1)
    {
        for (std::uint64_t done = 0; done < words;) {
            const std::uint64_t n = std::min(MemoryTester::kBlockWords, words - done);
            const std::uint64_t first = byteOffset + 4 * done;
            readBlock(first, n);
            for (std::uint64_t i = 0; i < n; ++i) {
                std::int32_t word = 0;
                std::int32_t status = 0;
                call("GetValue", m_sdram.GetValue(static_cast<std::int32_t>(i), &word, &status));
                if (status == 0)
                    refused("GetValue refused index " + std::to_string(i) + " of the block of " +
                            std::to_string(n) + " words read at byte offset " + hex(first));
                // Counted from the start of the whole run, not of the block: word 0 of the second
                // block asks for expected(16384).
                const std::uint32_t want = expected(done + i);
                if (static_cast<std::uint32_t>(word) != want)
                    failWord(first + 4 * i, want, static_cast<std::uint32_t>(word));
            }
            done += n;
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(words));
        }
    }

    void failWord(std::uint64_t byteAddress, std::uint32_t expected, std::uint32_t read)
    {
        // The list is capped but the count is not: 25 bad words give 20 entries and a failureCount
        // of 25.
        if (m_result.failures.size() < kMaxListedFailures)
            m_result.failures.push_back({byteAddress, expected, read});
        ++m_result.failureCount;
    }

    void diagnose(std::string diagnosis) { m_result.diagnoses.push_back(std::move(diagnosis)); }

    void progress(double fraction)
    {
        // With no callback set the test runs to its end. A stop takes effect where a test reports,
        // which for write and check is after each block.
        if (m_progress && !m_progress(fraction)) {
            m_result.stopped = true;
            throw TestEnded{};
        }
    }

private:
    void writeBlock(std::uint64_t byteOffset, std::uint64_t words, std::uint32_t pattern)
    {
        setOffset(byteOffset);
        std::int32_t status = 0;
        // The place is given twice, in bytes through SetOffset and in words here, and the two must
        // agree: PciSdram refuses a block whose word offset does not match.
        call("WriteBlock", m_sdram.WriteBlock(static_cast<std::int32_t>(pattern),
                                              static_cast<std::int32_t>(words * 4),
                                              static_cast<std::int32_t>(byteOffset / 4), &status));
        if (status != 1)
            refused("WriteBlock refused " + std::to_string(words * 4) + " bytes at byte offset " +
                    hex(byteOffset));
    }

    void readBlock(std::uint64_t byteOffset, std::uint64_t words)
    {
        setOffset(byteOffset);
        std::int32_t status = 0;
        call("ReadBlock", m_sdram.ReadBlock(static_cast<std::int32_t>(words * 4),
                                            static_cast<std::int32_t>(byteOffset / 4), &status));
        if (status != 1)
            refused("ReadBlock refused " + std::to_string(words * 4) + " bytes at byte offset " +
                    hex(byteOffset));
    }

    std::uint32_t value(std::int32_t index, std::uint64_t byteOffset)
    {
        std::int32_t word = 0;
        std::int32_t status = 0;
        call("GetValue", m_sdram.GetValue(index, &word, &status));
        if (status == 0)
            refused("GetValue refused index " + std::to_string(index) +
                    " of the block read at byte offset " + hex(byteOffset));
        return static_cast<std::uint32_t>(word);
    }

    // Inline, as it runs for every word; the failure is out of the way.
    void call(const char* operation, const CallResult& result)
    {
        if (result.failed()) [[unlikely]]
            failedCall(operation, result);
    }

    [[noreturn]] void failedCall(const char* operation, const CallResult& result)
    {
        // Tells a failed call from a refused one, which sets error alone.
        m_result.callFailed = true;
        m_result.error = std::string(operation) + " failed: error " +
                         std::to_string(result.code()) + ": " + result.description();
        throw TestEnded{};
    }

    [[noreturn]] void refused(std::string reason)
    {
        m_result.error = std::move(reason);
        throw TestEnded{};
    }

    SdramAccess& m_sdram;
    TestResult& m_result;
    const Progress& m_progress;
    // Unknown at first: the component's increment is whatever its last user left.
    std::optional<std::uint32_t> m_increment;
};

MemoryTester::MemoryTester(SdramAccess& sdram, int bar, std::uint64_t bytes)
    : m_sdram(sdram), m_bar(bar), m_bytes(bytes)
{}

TestResult MemoryTester::run(Test test, int pass)
{
    using Clock = std::chrono::steady_clock;
    TestResult result;
    result.test = test;
    result.bar = m_bar;
    result.pass = pass;
    // The data bus test touches a single word, so it counts at most 4 bytes however large the
    // window is.
    result.bytes = test == Test::DataBus ? std::min<std::uint64_t>(4, m_bytes) : m_bytes;
    const auto start = Clock::now();
    Session session(m_sdram, result, m_progress);
    try {
        std::int32_t status = 0;
        const CallResult selected = m_sdram.SelectBar(m_bar, &status);
        if (selected.failed()) {
            result.callFailed = true;
            result.error = "SelectBar failed: error " + std::to_string(selected.code()) + ": " +
                           selected.description();
        } else if (status != 1) {
            result.error = "SelectBar refused BAR " + std::to_string(m_bar);
        } else if (m_bytes < 4) {
            result.error = "BAR " + std::to_string(m_bar) + " accepts no offset";
        } else {
            switch (test) {
            case Test::DataBus:
                dataBus(session);
                break;
            case Test::AddressBus:
                addressBus(session);
                break;
            case Test::Device:
                device(session);
                break;
            case Test::Patterns:
                patterns(session);
                break;
            }
        }
    } catch (const TestEnded&) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

void MemoryTester::dataBus(Session& s)
{
    std::vector<DataReading> readings;
    for (int walkingZeros = 0; walkingZeros < 2; ++walkingZeros)
        for (int bit = 0; bit < 32; ++bit) {
            // Sixty-four readings in all, at offset 0: first with one bit set, then with one bit
            // clear. Bit 4 gives 0x00000010 in the first round and 0xFFFFFFEF in the second, so
            // each line is driven to both levels against the others.
            const std::uint32_t one = 1u << bit;
            const std::uint32_t written = walkingZeros ? ~one : one;
            s.writeWord(0, written);
            readings.push_back({written, s.readWord(0)});
        }
    const DataDiagnosis found = diagnoseDataLines(readings);
    for (const std::string& d : found.diagnoses)
        s.diagnose(d);
    // A reading counts as a failing word only when some wrong bit is not covered by the diagnoses.
    // With 0x10 in explainedBits, written 0x10 and read 0x00 is dropped, but read 0x01 is kept
    // because of bit 0.
    for (const DataReading& r : readings)
        if (((r.written ^ r.read) & ~found.explainedBits) != 0)
            s.failWord(0, r.written, r.read);
    s.progress(1);
}

void MemoryTester::addressBus(Session& s)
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
        // The background goes everywhere first and the marker last. If two offsets reach the same
        // word, the marker then shows at both; the other way round, the background could wipe it
        // out.
        for (std::uint64_t offset : offsets)
            s.writeWord(offset, kAddressBackground);
        // An index past the end means no marker: the offsets are then read back with the
        // background alone.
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

void MemoryTester::device(Session& s)
{
    const std::uint64_t words = m_bytes / 4;
    // Every word its own byte address, then its inverse: each address line and each data
    // line takes both levels across the window.
    s.write(0, words, 0, 4, 0, 0.25);
    s.check(
        0, words, [](std::uint64_t i) { return static_cast<std::uint32_t>(4 * i); }, 0.25, 0.5);
    // Counting down from all ones gives the inverse of the address: word 1 is 0xFFFFFFFB, which is
    // ~4. The window is again filled completely before it is checked, so a write that also landed
    // elsewhere can show.
    s.write(0, words, ~0u, static_cast<std::uint32_t>(-4), 0.5, 0.75);
    s.check(
        0, words, [](std::uint64_t i) { return ~static_cast<std::uint32_t>(4 * i); }, 0.75, 1);
}

void MemoryTester::patterns(Session& s)
{
    const std::uint64_t words = m_bytes / 4;
    constexpr std::uint32_t kSolid[] = {0xFFFFFFFFu, 0x00000000u, 0x55555555u, 0xAAAAAAAAu};
    // Four solid patterns and the random one, which costs as much as the other four.
    constexpr double kShare = 1.0 / 8;
    double at = 0;
    for (std::uint32_t pattern : kSolid) {
        // Each solid pattern takes an eighth of the progress, half for writing and half for
        // checking, so at is 0.5 when the random words begin.
        s.write(0, words, pattern, 0, at, at + kShare / 2);
        s.check(
            0, words, [pattern](std::uint64_t) { return pattern; }, at + kShare / 2, at + kShare);
        at += kShare;
    }
    // The component writes rising patterns only: random words go two to a block, and a last
    // odd one alone.
    for (std::uint64_t i = 0; i < words; i += 2) {
        if (i + 1 < words)
            s.writeWordPair(4 * i, randomWord(m_seed, i), randomWord(m_seed, i + 1));
        else
            s.writeWord(4 * i, randomWord(m_seed, i));
        // Reported once per 16384 words rather than per pair; this is also where a stop can take
        // effect. The writes take progress from 0.5 to 0.875 and the check takes the rest.
        if ((i + 2) % kBlockWords == 0)
            s.progress(at + 0.375 * static_cast<double>(i + 2) / static_cast<double>(words));
    }
    s.check(
        0, words, [seed = m_seed](std::uint64_t i) { return randomWord(seed, i); }, at + 0.375, 1);
}

std::uint32_t randomWord(std::uint32_t seed, std::uint64_t index)
{
    // splitmix64 of the seed and the word's index: any word can be told again without the
    // ones before it.
    std::uint64_t z = (std::uint64_t{seed} << 32 | 0x9E3779B9u) + (index + 1) * 0x9E3779B97F4A7C15u;
    // These steps and the odd multiplier above can be undone in 64 bits, so two indexes under one
    // seed never share z. Only the cut to 32 bits can make two words alike.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

CallResult measureWindow(SdramAccess& sdram, std::uint64_t* bytes)
{
    *bytes = 0;
    auto accepts = [&sdram](std::int64_t offset, bool* accepted) {
        std::int32_t status = 0;
        const CallResult r = sdram.SetOffset(static_cast<std::int32_t>(offset), &status);
        *accepted = status != 0;
        return r;
    };
    bool accepted = false;
    // A refused base gives a successful result with *bytes left at 0.
    if (CallResult r = accepts(0, &accepted); r.failed() || !accepted)
        return r;
    // Words from lo are accepted, from hi on refused.
    std::int64_t lo = 0;
    // In words: the last one probed, 2^29 - 1, is byte offset 0x7FFFFFFC, the highest word start
    // that fits a signed 32-bit offset. A window of 2 GiB or more is therefore reported as 2 GiB.
    std::int64_t hi = std::int64_t{1} << 29;
    if (CallResult r = accepts((hi - 1) * 4, &accepted); r.failed())
        return r;
    if (accepted) {
        lo = hi - 1;
    } else {
        // Halves the gap, at most 29 times, and relies on the accepted offsets running without a
        // hole from 0. A 16-byte window ends with lo = 3 and hi = 4, which gives (3 + 1) * 4 = 16.
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (CallResult r = accepts(mid * 4, &accepted); r.failed())
                return r;
            (accepted ? lo : hi) = mid;
        }
    }
    *bytes = static_cast<std::uint64_t>(lo + 1) * 4;
    // The probing has moved the offset, so it goes back to the base.
    return accepts(0, &accepted);
}

} // namespace memtest
