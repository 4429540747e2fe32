/*
 * Runs one memory test on one BAR and turns what it finds into a timed TestResult.
 * MemoryTester::run selects the BAR, then calls through m_run into the header's templates, whose
 * Session makes the component calls and writes counts and failures into that same result. The
 * Session checks blocks with wordsRise and wordsMarked, and fills and checks random runs with
 * detail::randomRun. When a call fails or is refused, a detail helper stores the reason in the
 * result and throws TestEnded, which run catches. measureWindow works apart from this: it finds
 * how many bytes the selected BAR accepts.
 */
#include "engines/memtest/memory_test.h"

#include "engines/memtest/hex_text.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace memtest {

const std::vector<Test>& allTests()
{
    // Kept in the order of the enum, which is the running order. testNamed searches this list, so
    // a test left out of it cannot be found by name either.
    static const std::vector<Test> tests{Test::DataBus,  Test::AddressBus, Test::ByteLanes,
                                         Test::Device,   Test::Inversions, Test::Patterns,
                                         Test::Retention};
    return tests;
}

std::string_view testName(Test test)
{
    switch (test) {
    case Test::DataBus:
        return "data-bus";
    case Test::AddressBus:
        return "address-bus";
    case Test::ByteLanes:
        return "byte-lanes";
    case Test::Device:
        return "device";
    case Test::Inversions:
        return "inversions";
    case Test::Patterns:
        return "patterns";
    case Test::Retention:
        return "retention";
    }
    return "";
}

TestClock systemClock()
{
    // A steady clock, so a change of the system's time neither shortens nor stretches a hold. Its
    // epoch is arbitrary: only differences between two readings mean anything.
    return {[] {
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            }};
}

// The scans run for nearly every word the tests read: on x86-64 a second build of each for
// AVX2, chosen at load time, takes eight words an instruction where SSE2 takes four.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_SCAN_CLONES
#endif

// Differences are gathered with OR and judged once at the end, so a mismatch does not end the scan
// early; the caller's recheck finds which word it was. An empty span gives true.
VELMORA_SCAN_CLONES
bool wordsRise(std::span<const std::uint32_t> words, std::uint32_t first, std::uint32_t step)
{
    // Eight words a vector, two vectors a round: the compiler vectorises no loop of this shape
    // on its own at -O2. Each vector has its own expected words, so no add waits on another.
    using Lanes = std::uint32_t __attribute__((vector_size(32)));
    const std::uint32_t* at = words.data();
    const std::size_t count = words.size();
    const Lanes steps = {0, 1, 2, 3, 4, 5, 6, 7};
    Lanes low = Lanes{} + first + steps * step;
    Lanes high = low + 8 * step;
    const Lanes sixteen = Lanes{} + 16 * step;
    Lanes differs = {};
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Lanes a;
        Lanes b;
        // Copied with memcpy because the span is only known to be aligned for 32-bit words, not
        // for a 32-byte vector.
        std::memcpy(&a, at + i, sizeof a);
        std::memcpy(&b, at + i + 8, sizeof b);
        differs |= (a ^ low) | (b ^ high);
        low += sixteen;
        high += sixteen;
    }
    std::uint32_t rest = 0;
    for (int k = 0; k < 8; ++k)
        rest |= differs[k];
    // The words left after the last full round of 16. For 35 words the rounds cover 0 to 31, and
    // this starts at i = 32 with first + 32 * step, wrapping as the vectors do.
    for (std::uint32_t value = first + step * static_cast<std::uint32_t>(i); i < count;
         ++i, value += step)
        rest |= at[i] ^ value;
    return rest == 0;
}

VELMORA_SCAN_CLONES
bool wordsMarked(std::span<const std::uint32_t> words, std::uint64_t from, const Marked& expected)
{
    // The expected words repeat every stride: for the stride of 20, forty of them (five
    // vectors of eight) from the block's first index, held in registers and compared a round
    // at a time; a division for every word would cost more than the read.
    using Lanes = std::uint32_t __attribute__((vector_size(32)));
    // 40 is the least common multiple of the stride 20 and the 8 words of a vector, so the same
    // five vectors fit every round.
    constexpr std::size_t kRound = 40;
    const std::uint32_t* at = words.data();
    const std::size_t count = words.size();
    std::uint32_t differs = 0;
    std::size_t i = 0;
    if (expected.stride == kRound / 2) {
        alignas(32) std::uint32_t round[kRound];
        // The phase comes from the block's place in memory, not from its own start. With from =
        // 16384 and start = 3, from % 20 is 4, so the marked words of a round are k = 19 and k =
        // 39.
        for (std::size_t k = 0; k < kRound; ++k)
            round[k] = expected(from + k);
        Lanes want[kRound / 8];
        std::memcpy(want, round, sizeof want);
        Lanes lanes = {};
        for (; i + kRound <= count; i += kRound) {
#pragma GCC unroll 5
            for (std::size_t k = 0; k < kRound / 8; ++k) {
                Lanes read;
                std::memcpy(&read, at + i + 8 * k, sizeof read);
                lanes |= read ^ want[k];
            }
        }
        for (int k = 0; k < 8; ++k)
            differs |= lanes[k];
    }
    // Takes the tail after the full rounds, or the whole block when the stride is not 20.
    for (; i < count; ++i)
        differs |= at[i] ^ expected(from + i);
    return differs == 0;
}

std::optional<Test> testNamed(std::string_view name)
{
    for (Test test : allTests())
        if (testName(test) == name)
            return test;
    return std::nullopt;
}

namespace detail {

std::string laneName(int lane)
{
    return "byte lane " + std::to_string(lane) + " (D" + std::to_string(8 * lane) + " to D" +
           std::to_string(8 * lane + 7) + ")";
}

std::string laneDiagnosis(int lane, bool bytesIgnored, bool halvesIgnored)
{
    // At least one flag must be true: with both false the text would still blame 16-bit writes.
    // byteLanes calls this only for a lane with a flag set.
    if (bytesIgnored && halvesIgnored)
        return laneName(lane) + " takes neither byte nor 16-bit writes";
    return laneName(lane) +
           (bytesIgnored ? " does not take byte writes" : " does not take 16-bit writes");
}

std::string couplingDiagnosis(std::uint64_t aggressor, std::uint64_t victim, std::uint32_t bits)
{
    return "coupled cells: writing " + hexAddress(aggressor) + " flips bits " + hexWord(bits) +
           " of " + hexAddress(victim);
}

std::string fadeDiagnosis(std::uint64_t words, double seconds, std::uint32_t bits,
                          std::uint64_t first)
{
    char held[32];
    // %g gives at most six significant digits and drops trailing zeros, so 10.0 reads "10" and the
    // text fits the buffer.
    std::snprintf(held, sizeof held, "%g", seconds);
    return std::to_string(words) + (words == 1 ? " word" : " words") + " lost bits while held " +
           held + " s: bits " + hexWord(bits) + " (the first at " + hexAddress(first) + ")";
}

void endWithFailedCall(TestResult& result, const char* operation, const CallResult& call)
{
    // Everything is stored before the throw, as TestEnded carries nothing. callFailed separates a
    // failed call from a refusal, which leaves it false.
    result.callFailed = true;
    result.error = std::string(operation) + " failed: error " + std::to_string(call.code()) + ": " +
                   call.description();
    throw TestEnded{};
}

namespace {

[[noreturn]] void endRefused(TestResult& result, std::string reason)
{
    result.error = std::move(reason);
    throw TestEnded{};
}

} // namespace

void endOffsetRefused(TestResult& result, std::uint64_t byteOffset)
{
    endRefused(result, "SetOffset refused byte offset " + hex(byteOffset));
}

void endBlockRefused(TestResult& result, const char* operation, std::uint64_t words,
                     std::uint64_t byteOffset)
{
    endRefused(result, std::string(operation) + " refused " + std::to_string(words * 4) +
                           " bytes at byte offset " + hex(byteOffset));
}

void endValueRefused(TestResult& result, std::int32_t index, std::uint64_t words,
                     std::uint64_t byteOffset)
{
    endRefused(result, "GetValue refused index " + std::to_string(index) +
                           (words == 1 ? std::string(" of the block")
                                       : " of the block of " + std::to_string(words) + " words") +
                           " read at byte offset " + hex(byteOffset));
}

void randomRun(std::uint32_t seed, std::uint64_t index, std::uint32_t* first,
               std::uint32_t* increment)
{
    // splitmix64 of the seed and a number: any run can be told again without the ones before.
    auto mix = [seed](std::uint64_t n) {
        // The state for number n is reached by one multiplication modulo 2^64 instead of n + 1
        // steps. The seed fills the upper half.
        std::uint64_t z = (std::uint64_t{seed} << 32 | 0x9E3779B9u) + (n + 1) * 0x9E3779B97F4A7C15u;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    };
    // Runs 2k and 2k + 1 share draw k. Index 200 is in run 3, the inverted half of pair 1, so it
    // uses mix(1). What is returned describes the run's first word; the caller adds increment *
    // (200 % 64).
    const std::uint64_t run = index / kRandomRunWords;
    const std::uint64_t drawn = mix(run / 2);
    const auto start = static_cast<std::uint32_t>(drawn);
    // Setting bit 0 keeps the increment odd, hence never zero, and its negation is odd too: the
    // lowest data bit changes at each step within a run.
    const auto rise = static_cast<std::uint32_t>(drawn >> 32) | 1u;
    // The odd run of a pair is the even one inverted: ~(a + i d) is ~a + i (-d).
    *first = run % 2 == 0 ? start : ~start;
    *increment = run % 2 == 0 ? rise : 0u - rise;
}

} // namespace detail

TestResult MemoryTester::run(Test test, int pass)
{
    using Clock = std::chrono::steady_clock;
    TestResult result;
    result.test = test;
    result.bar = m_bar;
    result.pass = pass;
    result.seed = m_seed;
    // The data bus test uses only the word at offset 0, so it reports at most 4 bytes.
    result.bytes = test == Test::DataBus ? std::min<std::uint64_t>(4, m_bytes) : m_bytes;
    const auto start = Clock::now();
    try {
        std::int32_t status = 0;
        // A failed call and a refused BAR are told apart: the first is in the CallResult, the
        // second in status.
        const CallResult selected = m_sdram.SelectBar(m_bar, &status);
        if (selected.failed()) {
            result.callFailed = true;
            result.error = "SelectBar failed: error " + std::to_string(selected.code()) + ": " +
                           selected.description();
        } else if (status != 1) {
            result.error = "SelectBar refused BAR " + std::to_string(m_bar);
        } else if (m_bytes < 4) {
            // Even the smallest test needs one whole word.
            result.error = "BAR " + std::to_string(m_bar) + " accepts no offset";
        } else {
            m_run(*this, test, result);
        }
    } catch (const detail::TestEnded&) {
    }
    // Words whose second read was right: the reads flicker; what is stored is right.
    if (result.transientCount > 0)
        result.diagnoses.push_back("reads flicker: " + std::to_string(result.transientCount) +
                                   " of the " + std::to_string(result.failureCount) +
                                   " failing words read right when read again");
    // Added, not assigned: each completed hold has already subtracted its real wait. Two holds of
    // 10 s in a run of 23 s leave -20 + 23 = 3 s of access, and 3 + 20 = 23 s in all.
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    result.accessSeconds += spent;
    // On virtual time the hold took no real time, yet it is part of the test's time.
    result.seconds = result.accessSeconds + result.holdSeconds;
    return result;
}

std::uint32_t randomWord(std::uint32_t seed, std::uint64_t index)
{
    std::uint32_t first = 0;
    std::uint32_t increment = 0;
    // The same run parameters that writeRandom and the patterns check use, so the three must
    // change together.
    detail::randomRun(seed, index, &first, &increment);
    return first + increment * static_cast<std::uint32_t>(index % kRandomRunWords);
}

// Needs the BAR selected beforehand. The search assumes that offsets are accepted up to some point
// and refused from there on. A refused base returns a successful call with *bytes at 0, so callers
// must look at both.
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
    if (CallResult r = accepts(0, &accepted); r.failed() || !accepted)
        return r;
    // Words from lo are accepted, from hi on refused.
    std::int64_t lo = 0;
    // 2^29 words are 2 GiB. The highest offset tried, (2^29 - 1) * 4 = 2147483644, still fits the
    // signed 32-bit argument; hi itself is not tried.
    std::int64_t hi = std::int64_t{1} << 29;
    if (CallResult r = accepts((hi - 1) * 4, &accepted); r.failed())
        return r;
    if (accepted) {
        lo = hi - 1;
    } else {
        // Halves the gap until lo is the last accepted word. For a 1 MiB window lo ends at 262143,
        // giving 262144 * 4 = 1048576 bytes.
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (CallResult r = accepts(mid * 4, &accepted); r.failed())
                return r;
            (accepted ? lo : hi) = mid;
        }
    }
    *bytes = static_cast<std::uint64_t>(lo + 1) * 4;
    // The search leaves the offset wherever its last accepted probe was, so it is put back to the
    // base. If this call fails, *bytes is already set.
    return accepts(0, &accepted);
}

} // namespace memtest
