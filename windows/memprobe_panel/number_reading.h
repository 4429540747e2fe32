#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How a setting text becomes a number: blanks, tabs and line feeds are dropped anywhere;
// "&H" and "&O" introduce hexadecimal and octal digits (a value of at most FFFF is a signed
// 16-bit number, a larger one a signed 32-bit number); otherwise the longest leading decimal
// number (sign, digits with one point, exponent) is read, and a text without one reads as 0.
// Empty only for a hexadecimal or octal value wider than 32 bits.
std::optional<double> ReadNumber(const QString& text);

// The nearest integer, ties going to the even one. Empty when that lies outside the signed
// 32-bit range (or the number is not finite).
std::optional<std::int32_t> RoundToInt32(double number);
