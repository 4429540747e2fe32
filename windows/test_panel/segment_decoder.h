#pragma once

#include <bitset>
#include <cstdint>

// The seven segments of one display digit, bit k for segment k: a top, b upper right,
// c lower right, d bottom, e lower left, f upper left, g middle.
using Glyph = std::bitset<7>;

// The segments lit for a display value 0..15 (0-9, A, b, C, d, E, F); any other value,
// negative or above 15, lights nothing.
Glyph glyphForValue(std::int32_t value);
