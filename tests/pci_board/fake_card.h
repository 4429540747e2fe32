#pragma once

#include "fake_pci_device.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <string>

// A card on a fake device folder, with a register map beside it: BAR 0 of 4 KiB holds the
// registers, every byte 0xA5 at the start; BAR 1 is a 64 KiB window nothing maps. Its IDs are
// assigned to no maker.
struct FakeCard
{
    static constexpr std::uint16_t kVendor = 0x1f7a;
    static constexpr std::uint16_t kDevice = 0x0b0d;

    // The map of the tests: a shared display register, and every polarity the other way
    // round from the contract's (the LED lit by a set bit, the button pressed and a switch
    // ON by a set bit), a loopback with its speed register and echo counter.
    static const char* const kMap;

    FakeCard();
    static FakeDevice device();

    QTemporaryDir dir;
    std::filesystem::path folder;
    std::filesystem::path mapFile;

    std::filesystem::path resource(int bar) const;
    // A register of BAR 0, as the card holds it (little-endian).
    std::uint32_t word(std::uint32_t offset, int bar = 0) const;
    void setWord(std::uint32_t offset, std::uint32_t value, int bar = 0) const;
    // Writes the map file (kMap unless told otherwise) and returns its path.
    std::string writeMap(const QByteArray& text = kMap) const;
};

// The registers of kMap.
namespace reg {
constexpr std::uint32_t kLed = 0x10;     // bit 3, lit when set
constexpr std::uint32_t kDisplay = 0x14; // digit 0 in bits 8-11, digit 1 in bits 12-15
constexpr std::uint32_t kInputs =
    0x18; // button: bit 0, pressed when set; switches: bits 8-15, ON when set
constexpr std::uint32_t kUart = 0x20; // echo on: bit 0; speed: bits 4-7
constexpr std::uint32_t kEchoed = 0x24;
} // namespace reg
