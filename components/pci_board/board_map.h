#pragma once

#include "components/sysfs_pci/pci_device.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pciboard {

// A run of bits in one register of the card: the register's BAR, byte offset and access
// width, and the bits from shift up.
struct Field
{
    int bar = 0;
    std::uint32_t offset = 0;
    // 8, 16 or 32; the offset is aligned to it.
    int width = 32;
    int shift = 0;
    int bits = 1;
    // Where the map gives it, for messages: "led.bit", "display[1].shift".
    std::string key;
    int line = 0;
    // The line of its register's offset.
    int offsetLine = 0;

    std::uint32_t mask() const { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }
    std::uint32_t extract(std::uint32_t raw) const { return (raw >> shift) & mask(); }
    // raw with this field replaced by value, every other bit kept.
    std::uint32_t insert(std::uint32_t raw, std::uint32_t value) const
    {
        return (raw & ~(mask() << shift)) | ((value & mask()) << shift);
    }
    // Covers its whole register, so a write needs no read first.
    bool wholeRegister() const { return shift == 0 && bits == width; }
};

// The UART's echo: a bit that turns it on, and the speed register's value for each rate.
struct Loopback
{
    Field enable;
    std::uint32_t enableOn = 1;
    Field speed;
    // For 9600, 28800 and 115200 baud.
    std::array<std::uint32_t, 3> speedValues{};
};

// Where the board's parts are among a card's registers, as a register map file (JSON,
// format 1) gives them.
struct BoardMap
{
    static constexpr std::array<std::int32_t, 3> kBaudRates = {9600, 28800, 115200};

    // The file as the user named it.
    std::string file;
    Field led;
    // The bit value that lights the LED.
    std::uint32_t ledLit = 0;
    // Digit 0 (left) and digit 1 (right).
    std::array<Field, 2> digits;
    Field button;
    // The bit value while the button is held down.
    std::uint32_t buttonPressed = 0;
    // Eight bits: switch n is bit n-1 from the shift.
    Field dip;
    // The bit value of a switch that is ON.
    std::uint32_t dipOn = 0;
    std::optional<Loopback> loopback;
    // A counter of the bytes echoed, read when the loopback stops.
    std::optional<Field> echoed;

    // Every field, in the map's order.
    std::vector<const Field*> fields() const;
    // The BARs the fields lie in, ascending.
    std::vector<int> bars() const;
};

// The map, or the one line that says why it cannot be used: "board.json:7: led.offset
// 0x20002 is not aligned to its width (32 bits)". fileName is how the line names the file.
struct MapReading
{
    std::optional<BoardMap> map;
    std::string error;
};
MapReading parseBoardMap(const QByteArray& text, const std::string& fileName);
MapReading readBoardMap(const std::string& fileName);

// The first register of map that lies outside the BAR the device really has (the part of it
// that its resource file reaches, in whole 32-bit words as the driver maps it), as one line;
// empty when every one fits. BARs that are no
// usable memory are left to the driver's open, which tells why.
std::string checkAgainstDevice(const BoardMap& map, const pci::DeviceInfo& device);

// "0x00000010".
std::string hex32(std::uint32_t value);

} // namespace pciboard
