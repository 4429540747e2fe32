#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace memtest {

// The memory test's three ways of writing a number in hex, one place for all its texts.
// "0x1000": an offset in a diagnosis.
inline std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// "0x0000abcd": a word read or written.
inline std::string hexWord(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// "0x00001000": a word's byte address in a listing.
inline std::string hexAddress(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace memtest
