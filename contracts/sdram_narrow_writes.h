#pragma once

#include "contracts/call_result.h"

#include <cstdint>

// An optional capability beside SdramAccess: writes narrower than a word, so each byte lane
// of the data bus can be written alone, as a byte enable does. A component that has it
// derives from both; a caller finds it with dynamic_cast and does without it where it is
// missing. The operation follows SdramAccess's rules for the accepted offset and refusals.
class SdramNarrowWrites
{
public:
    virtual ~SdramNarrowWrites() = default;

    // Into byte lane lane (0: D0 to D7 ... 3: D24 to D31; 0 or 2 for a width of 2) of each of
    // words words from the accepted offset, which wordOffset must name again, writes the low
    // width bytes (1 or 2) of value: one 8- or 16-bit write per word, which leaves the word's
    // other bytes as they were. Yields 1 when written.
    virtual CallResult WriteNarrow(std::int32_t width, std::int32_t lane, std::int32_t value,
                                   std::int32_t words, std::int32_t wordOffset,
                                   std::int32_t* status) = 0;
};
