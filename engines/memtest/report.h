#pragma once

#include "engines/memtest/memory_test.h"

#include <cstdint>
#include <string>

namespace memtest {

// "4 MiB", "1 KiB", "4 B", "1000 B".
std::string sizeText(std::uint64_t bytes);

// How a result is named in the report: which BAR and round are shown only when a run has
// more than one of them.
struct ReportShape
{
    bool severalBars = false;
    bool severalPasses = false;
    std::uint32_t seed = 0;
};

// "device ... pass 4 MiB 0.02 s", then one indented line per diagnosis, failing word and
// error.
std::string resultText(const TestResult& result, const ReportShape& shape);
// The same as one JSON object on one line, with every diagnosis and listed failure.
std::string resultJson(const TestResult& result, const ReportShape& shape);

} // namespace memtest
