#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pci {

// PCI memory is little-endian whatever the host is.
constexpr std::uint32_t toLittleEndian(std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A mapped device window reached one aligned 32-bit word at a time. Volatile, so the compiler
// neither merges, widens, splits, reorders nor drops an access: devices misbehave on wider or
// byte accesses, and a read of device memory is an event in itself.
class MappedWords
{
public:
    explicit MappedWords(volatile std::uint32_t* base) : m_base(base) {}

    std::uint32_t load(std::size_t index) const { return toLittleEndian(m_base[index]); }
    void store(std::size_t index, std::uint32_t value) const
    {
        m_base[index] = toLittleEndian(value);
    }

private:
    volatile std::uint32_t* m_base;
};

// The only loops that touch a device window. Access is MappedWords in the component and a
// recorder in the tests, so the access pattern tested is the one the component runs. It is a
// small handle, taken by value: a copy of its own lets the compiler keep the base in a
// register.

// count words from first, ascending, one store each: pattern, pattern + increment, ...
// (wrapping past FFFFFFFF as the hardware's adder does).
template <class Access>
void writeWordRun(const Access words, std::size_t first, std::size_t count, std::uint32_t pattern,
                  std::uint32_t increment)
{
    // Sixteen words a round, each its own add to the round's first value: no chain of adds holds
    // the stores back.
    std::uint32_t step[16];
    for (std::uint32_t k = 0; k < 16; ++k)
        step[k] = k * increment;
    std::uint32_t value = pattern;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 16; ++k)
            words.store(first + i + k, value + step[k]);
        value += 16 * increment;
    }
    for (; i < count; ++i) {
        words.store(first + i, value);
        value += increment;
    }
    // A read-back that follows is not hoisted above the last store.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// count words from first, ascending, one load each, into out.
template <class Access>
void readWordRun(const Access words, std::size_t first, std::size_t count, std::uint32_t* out)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // The copy in memory is not the device: it takes two words a store, which spares half the
    // stores of a long read.
    std::size_t i = 0;
#pragma GCC unroll 4
    for (; i + 2 <= count; i += 2) {
        const std::uint64_t low = words.load(first + i);
        const std::uint64_t high = words.load(first + i + 1);
        const std::uint64_t pair =
            std::endian::native == std::endian::little ? low | high << 32 : high | low << 32;
        std::memcpy(out + i, &pair, sizeof pair);
    }
    if (i < count)
        out[i] = words.load(first + i);
}

} // namespace pci
