#pragma once

#include "engines/memtest/memory_test.h"
#include "engines/memtest/memtest_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace memtest {

// "4 MiB", "1 KiB", "4 bytes", "1000 bytes": the sizes of every message.
std::string sizeText(std::uint64_t bytes);

// How a result is named in the report: which BAR and round are shown only when a run has
// more than one of them.
struct ReportShape
{
    bool severalBars = false;
    bool severalPasses = false;
};

// "device ... pass 4 MiB 0.02 s", then one indented line per diagnosis, failing word and
// error.
std::string resultText(const TestResult& result, const ReportShape& shape);
// The same as one JSON object on one line, with every diagnosis and listed failure.
std::string resultJson(const TestResult& result, const ReportShape& shape);

// One BAR of the run: the bytes tested, and those the device has where it is more.
struct BarTested
{
    int bar = 1;
    std::uint64_t bytes = 0;
    std::uint64_t deviceBytes = 0;
};

// The failing words of every test of a run, in one account.
struct ErrorSummary
{
    std::uint64_t failingWords = 0;
    std::uint64_t transient = 0;
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    std::uint32_t bitsInError = 0;
    std::uint64_t longestRun = 0;
    // Failing words by test, in the order the tests run; only tests that had any.
    std::vector<std::pair<Test, std::uint64_t>> byTest;

    void add(const TestResult& result);
};

// How the whole run went, for its last line (or object).
struct RunSummary
{
    std::vector<BarTested> bars;
    int testsRun = 0;
    int testsFailed = 0;
    int testsSkipped = 0;
    ErrorSummary errors;
    // What a real device's own counters said of the run ("the card counted 3 correctable
    // errors during the test").
    std::vector<std::string> deviceNotes;
    // Rounds begun, and those that ran every test.
    int rounds = 0;
    int roundsWhole = 0;
    std::uint32_t firstSeed = 0;
    std::uint32_t lastSeed = 0;
    double seconds = 0;
    int exitStatus = 0;
    // Why the run ended before its end: "ended by SIGINT during the device test (round 3)",
    // "ended by a failed component call"; empty when it ran to its end.
    std::string ending;
    // Ended by a signal: what ran is reported, the run's verdict is "stopped".
    bool stopped = false;
};

// "memory test: PASS, 4 of 4 tests passed (BAR 1 4 MiB, 1 pass, seed 5)".
std::string summaryText(const RunSummary& summary);
// {"summary":{...}} on one line, in the keys of the test records (snake_case).
std::string summaryJson(const RunSummary& summary);

// One round of several ended: "round 2 ... pass, 7 of 7 tests passed, 1.23 s".
struct RoundEnd
{
    int round = 1;
    int testsRun = 0;
    int testsFailed = 0;
    double seconds = 0;
};
std::string roundText(const RoundEnd& round);
std::string roundJson(const RoundEnd& round);

// The device's first line: "device 0000:03:00.0: link trained 5.0 GT/s x4 of 8.0 GT/s x8;
// AER counters: 0 correctable, 0 non-fatal, 0 fatal", what is not known left out.
std::string evidenceText(const DeviceEvidence& evidence);
std::string evidenceJson(const DeviceEvidence& evidence);
// What rose between two readings of the counters, each as a sentence; whether any that
// rose is more than correctable.
std::vector<std::string> errorsDuring(const ErrorCounts& before, const ErrorCounts& after,
                                      bool* uncorrectable);

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string signalName(int signal);

} // namespace memtest
