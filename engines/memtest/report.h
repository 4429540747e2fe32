#pragma once

#include "engines/memtest/memory_test.h"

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

// How the whole run went, for its last line (or object).
struct RunSummary
{
    std::vector<BarTested> bars;
    int testsRun = 0;
    int testsFailed = 0;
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

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string signalName(int signal);

} // namespace memtest
