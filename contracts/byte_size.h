#pragma once

#include <cstdint>
#include <iterator>
#include <string>

// How every message tells a size: 1024 is "1 KiB", 4194304 "4 MiB", 24 "24 bytes", 1 "1 byte".
// One text for both programs, the device list and the memory test alike.
inline std::string byteSizeText(std::uint64_t bytes)
{
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes == 0 || bytes % 1024 != 0)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = 0;
    bytes /= 1024;
    while (bytes % 1024 == 0 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + ' ' + kUnits[unit];
}
