#pragma once

#include "contracts/call_result.h"

#include <cerrno>
#include <cstdint>
#include <string>

// The failures that every component behind a contract reports in the same words, so that
// the fatal-error report reads alike whichever component is behind the window.
namespace failures {

// A call that a bus error ended during an access to the card (EIO).
inline constexpr std::int32_t kBusError = 5;

inline CallResult badAddress()
{
    return CallResult::failure(EFAULT, "Bad address: no variable was given for the value");
}

inline CallResult badDigit(std::int32_t digit)
{
    return CallResult::failure(EINVAL, "Invalid argument: digit " + std::to_string(digit) +
                                           " (the display has digits 0 and 1)");
}

inline CallResult badDigitValue(std::int32_t value)
{
    return CallResult::failure(EINVAL, "Invalid argument: value " + std::to_string(value) +
                                           " (a digit shows 0 to 15)");
}

} // namespace failures
