#pragma once

#include <QString>

#include <cstdint>

// The decimal byte address, a "-" in front when negative, padded with leading zeros to seven
// characters (never shortened), then ":". -4 gives "00000-4:".
QString FormatAddressLabel(std::int32_t address);

// The upper-case hexadecimal digits of the word's 32-bit pattern, without leading zeros.
QString FormatWord(std::int32_t word);

// What the dump gains for the word at index (from 0) of a dump based at base: a line break
// and the word's address label before every fourth word, then a blank and the word. The
// caller makes sure base + 4 * index stays within 32 bits.
QString DumpAddition(std::int32_t base, int index, std::int32_t word);

// Whether every row label of a dump of count words from base stays within the signed 32-bit
// range.
bool DumpAddressesFit(std::int32_t base, int count);
