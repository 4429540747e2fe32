#pragma once

#include <array>
#include <csignal>

namespace formkit {

// The signals that end a program in order, as closing its window does.
inline constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// "SIGINT", "SIGTERM" or "SIGHUP"; null for any other signal.
inline const char* endingSignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return nullptr;
    }
}

} // namespace formkit
