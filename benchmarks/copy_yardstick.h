#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// The yardstick of the block transfers: a memset plus a memcpy of as many bytes, timed in
// the same loop as the transfer it is set against.
class CopyYardstick
{
public:
    explicit CopyYardstick(std::size_t bytes) : m_source(bytes / 4, 1u), m_target(bytes / 4) {}

    // One fill and one copy; the seconds they took.
    double timeOnce()
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::memset(m_source.data(), 0xA0, m_source.size() * 4);
        benchmark::DoNotOptimize(m_source.data());
        std::memcpy(m_target.data(), m_source.data(), m_source.size() * 4);
        benchmark::DoNotOptimize(m_target.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::vector<std::uint32_t> m_source;
    std::vector<std::uint32_t> m_target;
};
