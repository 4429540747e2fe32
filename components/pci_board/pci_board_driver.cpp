/*
 * Drives the board by reading and writing bit fields in the card's memory-mapped registers.
 * OpenBoard maps the BARs that the register map names, and the other calls return a failure until
 * it has succeeded. From there a call goes through readPart or writePart, which look up the part's
 * field, and on to load or store, which make the one volatile access under a bus error guard.
 * Polarity is turned round in the public methods, so the layers below them handle plain field
 * values. The free functions at the end turn a part and its raw register value into text and touch
 * no hardware.
 */
#include "components/pci_board/pci_board_driver.h"

#include "components/sysfs_pci/bus_error_guard.h"
#include "components/sysfs_pci/device_problem.h"
#include "components/sysfs_pci/word_access.h"
#include "contracts/failures.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <vector>

using pciboard::Field;

namespace {

// Offsets are 32-bit, so no register lies past 4 GiB of a larger BAR.
constexpr std::uint64_t kReachableBytes = std::uint64_t{1} << 32;

constexpr const char* kProgram = "VelmoraTestApp";
// This program lists no devices of its own.
const pci::Teller kTeller{kProgram, "The PCI devices of this machine are the folders in " +
                                        pci::kSysfsDevices.string() + "."};

// PCI registers are little-endian, so a big-endian host swaps the two bytes: 0x1234 becomes
// 0x3412. The swap undoes itself, so load and store share this one function.
std::uint16_t toLittleEndian16(std::uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

} // namespace

// Touches no hardware; the BARs are mapped in OpenBoard.
PciBoardDriver::PciBoardDriver(pci::DeviceRef device, pciboard::BoardMap map)
    : m_device(std::move(device)), m_map(std::move(map))
{}

// Writes no register. Switching the echo off is left to CloseBoard, which can report a failure.
PciBoardDriver::~PciBoardDriver()
{
    unmapAll();
}

// The pointer leads into map itself, so it is valid only as long as that map is. Loopback, Speed
// and Echoed are optional in a map and give null when absent, so a caller has to check for them
// before it dereferences.
const Field* fieldOf(const pciboard::BoardMap& map, PciBoardDriver::Part part)
{
    using Part = PciBoardDriver::Part;
    switch (part) {
    case Part::Led:
        return &map.led;
    case Part::Digit0:
        return &map.digits[0];
    case Part::Digit1:
        return &map.digits[1];
    case Part::Button:
        return &map.button;
    case Part::Dip:
        return &map.dip;
    case Part::Loopback:
        return map.loopback ? &map.loopback->enable : nullptr;
    case Part::Speed:
        return map.loopback ? &map.loopback->speed : nullptr;
    case Part::Echoed:
        return map.echoed ? &*map.echoed : nullptr;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new part is not handled.
    return nullptr;
}

const Field* PciBoardDriver::field(Part part) const
{
    return fieldOf(m_map, part);
}

// A device that cannot be used is not a failed call: the call succeeds, *status carries the
// problem's status and the reason is posted as a message. Only a null status fails it.
CallResult PciBoardDriver::OpenBoard(std::int32_t* status)
{
    if (!status)
        return failures::badAddress();
    // Opening twice is harmless: the mappings and the state of the echo stay as they are.
    if (m_open) {
        *status = 1;
        return CallResult::success();
    }
    const std::vector<int> bars = m_map.bars();
    const std::optional<pci::DeviceInfo> info =
        m_device.folder.empty() ? std::nullopt : pci::describeDevice(m_device);
    // The loop below dereferences info without testing it, so it relies on checkDevice reporting a
    // problem whenever info is empty.
    pci::DeviceProblem problem = pci::checkDevice(m_device, info, bars, kTeller);
    for (std::size_t i = 0; !problem && i < bars.size(); ++i) {
        const int bar = bars[i];
        pci::MapFailure failure;
        pci::BarMapping mapping =
            pci::BarMapping::map(m_device.folder, bar, info->bars[static_cast<std::size_t>(bar)],
                                 kReachableBytes, &failure);
        if (!mapping.isMapped()) {
            problem = pci::mappingProblem(m_device, bar, failure, bars, kProgram);
            break;
        }
        // m_bars is indexed by BAR number, not by position in bars; BARs the map does not use stay
        // unmapped.
        m_bars[static_cast<std::size_t>(bar)] = std::move(mapping);
    }
    // The map was checked against the device's files before; one that shrank since is no
    // place to reach registers in.
    for (const Field* f : m_map.fields()) {
        if (problem)
            break;
        // Added in 64 bits so the end cannot wrap: a 32-bit register at 0xFFFFFFFC ends at
        // 0x100000000, not at 0. The end is exclusive, so a register at 0x1C with width 32 needs a
        // mapping of at least 0x20 bytes.
        const std::uint64_t end =
            std::uint64_t{f->offset} + static_cast<std::uint64_t>(f->width / 8);
        if (end > m_bars[static_cast<std::size_t>(f->bar)].size())
            problem = {pci::DeviceProblem::NotMappable,
                       pci::barName(m_device, f->bar) + " cannot be mapped far enough: " + f->key +
                           " lies at offset " + pciboard::hex32(f->offset) + ", beyond the " +
                           pci::formatSize(m_bars[static_cast<std::size_t>(f->bar)].size()) +
                           " that its resource file reaches."};
    }
    if (problem) {
        // BARs mapped before the problem turned up are released too, so a failed open leaves
        // nothing half mapped.
        unmapAll();
        m_messages.post(problem.message, kMessageSource);
        *status = problem.status;
        return CallResult::success();
    }
    m_open = true;
    m_loopbackOn = false;
    *status = 1;
    return CallResult::success();
}

// The echo has to be switched off before unmapAll, because the write needs the mapping.
// m_loopbackOn is set only after StartSerialLoopback has found a loopback in the map, so
// dereferencing it here is sound.
CallResult PciBoardDriver::CloseBoard()
{
    if (CallResult refused = notOpen("CloseBoard"); refused.failed())
        return refused;
    // No echo outlives the panel that started it.
    if (m_loopbackOn) {
        if (CallResult r = writePart("CloseBoard", Part::Loopback, m_map.loopback->enableOn ^ 1u);
            r.failed())
            return r;
        m_loopbackOn = false;
    }
    unmapAll();
    return CallResult::success();
}

// Runs over all the slots, mapped or not, because a failed OpenBoard may have filled only some of
// them. Clearing m_open makes later calls stop at notOpen before they reach a base address that is
// gone.
void PciBoardDriver::unmapAll()
{
    for (pci::BarMapping& mapping : m_bars)
        mapping.unmap();
    m_open = false;
}

CallResult PciBoardDriver::notOpen(const char* operation) const
{
    if (m_open)
        return CallResult::success();
    return CallResult::failure(ENODEV, std::string(operation) + ": no such device: the card " +
                                           m_device.label + " is not open");
}

// The access uses exactly the field's width, through a volatile pointer so the compiler neither
// drops nor merges it. The value lands in a local first, so after a bus error *raw is unchanged
// and the register handler is not told. The caller must have checked that the board is open.
bool PciBoardDriver::load(const Field& f, std::uint32_t* raw) const
{
    volatile std::uint8_t* at = m_bars[static_cast<std::size_t>(f.bar)].base() + f.offset;
    std::uint32_t value = 0;
    auto access = [&] {
        switch (f.width) {
        case 8:
            value = *at;
            break;
        case 16:
            value = toLittleEndian16(*reinterpret_cast<volatile std::uint16_t*>(at));
            break;
        default:
            value = pci::toLittleEndian(*reinterpret_cast<volatile std::uint32_t*>(at));
            break;
        }
    };
    if (!pci::catchingBusError(access))
        return false;
    *raw = value;
    if (m_registers)
        m_registers(f.bar, f.offset, f.width, value, false);
    return true;
}

// Writes the whole register, so raw must already hold the neighbouring bits; writePart sees to
// that. The handler is given raw in host byte order, and only once the write has gone through.
bool PciBoardDriver::store(const Field& f, std::uint32_t raw) const
{
    volatile std::uint8_t* at = m_bars[static_cast<std::size_t>(f.bar)].base() + f.offset;
    auto access = [&] {
        switch (f.width) {
        case 8:
            *at = static_cast<std::uint8_t>(raw);
            break;
        case 16:
            *reinterpret_cast<volatile std::uint16_t*>(at) =
                toLittleEndian16(static_cast<std::uint16_t>(raw));
            break;
        default:
            *reinterpret_cast<volatile std::uint32_t*>(at) = pci::toLittleEndian(raw);
            break;
        }
    };
    if (!pci::catchingBusError(access))
        return false;
    if (m_registers)
        m_registers(f.bar, f.offset, f.width, raw, true);
    return true;
}

CallResult PciBoardDriver::busError(const char* operation, const Field& f) const
{
    return CallResult::failure(
        kBusErrorCode, std::string(operation) + ": bus error on " + pci::barName(m_device, f.bar) +
                           " at offset " + pciboard::hex32(f.offset) + " (" + f.key +
                           "): the card did not answer (it may have been removed or "
                           "switched off).");
}

// The part must be one the map places, since field's result is dereferenced unchecked. The access
// handler gets the whole register, not the extracted value, which is why describePart extracts the
// field again.
CallResult PciBoardDriver::readPart(const char* operation, Part part, std::uint32_t* value)
{
    const Field& f = *field(part);
    std::uint32_t raw = 0;
    if (!load(f, &raw))
        return busError(operation, f);
    if (m_access)
        m_access(part, raw);
    *value = f.extract(raw);
    return CallResult::success();
}

// For a field of 4 bits at shift 4, writing 3 into a register that holds 0xA5 stores 0x35. The
// read this needs shows up at the register handler, but the access handler is told once, with the
// value written. A field that fills its register skips the read and starts from 0.
CallResult PciBoardDriver::writePart(const char* operation, Part part, std::uint32_t value)
{
    const Field& f = *field(part);
    std::uint32_t raw = 0;
    // A register shared with other parts keeps their bits: read, change, write.
    if (!f.wholeRegister() && !load(f, &raw))
        return busError(operation, f);
    raw = f.insert(raw, value);
    if (!store(f, raw))
        return busError(operation, f);
    if (m_access)
        m_access(part, raw);
    return CallResult::success();
}

// The open check comes before the null check, so a closed board is reported even when out is null.
// On any failure *out is left untouched.
template <class Convert>
CallResult PciBoardDriver::get(const char* operation, Part part, std::int32_t* out, Convert convert)
{
    if (CallResult refused = notOpen(operation); refused.failed())
        return refused;
    if (!out)
        return failures::badAddress();
    std::uint32_t value = 0;
    if (CallResult r = readPart(operation, part, &value); r.failed())
        return r;
    *out = convert(value);
    return CallResult::success();
}

// In the contract 0 means lit and any other value dark. With ledLit 1, state 0 writes 1 and state
// 5 writes 0; the XOR with 1 gives the opposite bit.
CallResult PciBoardDriver::SetLed(std::int32_t state)
{
    if (CallResult refused = notOpen("SetLed"); refused.failed())
        return refused;
    const std::uint32_t lit = m_map.ledLit;
    return writePart("SetLed", Part::Led, state == 0 ? lit : lit ^ 1u);
}

CallResult PciBoardDriver::GetLed(std::int32_t* state)
{
    return get("GetLed", Part::Led, state,
               [this](std::uint32_t bit) { return bit == m_map.ledLit ? 0 : 1; });
}

CallResult PciBoardDriver::SetSevenSegDigit(std::int32_t digit, std::int32_t value)
{
    if (CallResult refused = notOpen("SetSevenSegDigit"); refused.failed())
        return refused;
    if (digit != 0 && digit != 1)
        return failures::badDigit(digit);
    if (value < 0 || value > 15)
        return failures::badDigitValue(value);
    return writePart("SetSevenSegDigit", digit == 0 ? Part::Digit0 : Part::Digit1,
                     static_cast<std::uint32_t>(value));
}

// The digit is checked before get tests for an open board, so a bad digit on a closed board yields
// badDigit here, while SetSevenSegDigit reports the closed board.
CallResult PciBoardDriver::GetSevenSegDigit(std::int32_t digit, std::int32_t* value)
{
    if (digit != 0 && digit != 1)
        return failures::badDigit(digit);
    return get("GetSevenSegDigit", digit == 0 ? Part::Digit0 : Part::Digit1, value,
               [](std::uint32_t held) { return static_cast<std::int32_t>(held); });
}

CallResult PciBoardDriver::GetDipSwitches(std::int32_t* bits)
{
    // The contract's switch is ON when its bit is clear.
    return get("GetDipSwitches", Part::Dip, bits, [this](std::uint32_t switches) {
        // With dipOn 1 and switches 1 and 2 ON, the field reads 0x03 and the result is 0xFC: bits
        // 0 and 1 clear. The mask drops the upper 24 bits that the complement sets.
        return static_cast<std::int32_t>(m_map.dipOn == 0 ? switches : ~switches & 0xFFu);
    });
}

CallResult PciBoardDriver::GetUserButton(std::int32_t* state)
{
    return get("GetUserButton", Part::Button, state,
               [this](std::uint32_t bit) { return bit == m_map.buttonPressed ? 0 : 1; });
}

// The second argument is ignored. Without a loopback in the map the rate is not checked either, so
// any baud succeeds.
CallResult PciBoardDriver::StartSerialLoopback(std::int32_t baud, std::int32_t)
{
    if (CallResult refused = notOpen("StartSerialLoopback"); refused.failed())
        return refused;
    if (!m_map.loopback)
        return CallResult::success();
    const auto& rates = pciboard::BoardMap::kBaudRates;
    const auto rate = std::find(rates.begin(), rates.end(), baud);
    if (rate == rates.end())
        return CallResult::failure(EINVAL, "Invalid argument: baud rate " + std::to_string(baud) +
                                               " (the map gives speeds for 9600, 28800 and "
                                               "115200)");
    // speedValues runs parallel to kBaudRates: 28800 is found at index 1 and takes speedValues[1].
    const std::uint32_t speed =
        m_map.loopback->speedValues[static_cast<std::size_t>(rate - rates.begin())];
    // The speed is written before the echo is enabled, so the echo does not start at a previous
    // rate.
    if (CallResult r = writePart("StartSerialLoopback", Part::Speed, speed); r.failed())
        return r;
    if (CallResult r = writePart("StartSerialLoopback", Part::Loopback, m_map.loopback->enableOn);
        r.failed())
        return r;
    m_loopbackOn = true;
    return CallResult::success();
}

// The off bit is written whether or not an echo was started through this driver. The counter is
// read after that, and without one in the map the result is 0.
CallResult PciBoardDriver::StopSerialLoopback(std::int32_t* echoed)
{
    if (CallResult refused = notOpen("StopSerialLoopback"); refused.failed())
        return refused;
    if (!echoed)
        return failures::badAddress();
    if (m_map.loopback) {
        if (CallResult r =
                writePart("StopSerialLoopback", Part::Loopback, m_map.loopback->enableOn ^ 1u);
            r.failed())
            return r;
        m_loopbackOn = false;
    }
    std::uint32_t count = 0;
    if (m_map.echoed)
        if (CallResult r = readPart("StopSerialLoopback", Part::Echoed, &count); r.failed())
            return r;
    *echoed = static_cast<std::int32_t>(count);
    return CallResult::success();
}

std::string partName(PciBoardDriver::Part part)
{
    using Part = PciBoardDriver::Part;
    switch (part) {
    case Part::Led:
        return "LED";
    case Part::Digit0:
        return "Digit 0";
    case Part::Digit1:
        return "Digit 1";
    case Part::Button:
        return "Button";
    case Part::Dip:
        return "DIP switches";
    case Part::Loopback:
        return "Loopback";
    case Part::Speed:
        return "Speed";
    case Part::Echoed:
        return "Echoed";
    }
    return "?";
}

// raw is the whole register as the access handler receives it, not an extracted value. Parts the
// map does not place still give text: "echo off", "no speed of the map" or "0 bytes".
std::string describePart(const pciboard::BoardMap& map, PciBoardDriver::Part part,
                         std::uint32_t raw)
{
    using Part = PciBoardDriver::Part;
    const std::string head = partName(part) + ": " + pciboard::hex32(raw) + " \u2192 ";
    switch (part) {
    case Part::Led:
        return head + (map.led.extract(raw) == map.ledLit ? "lit" : "dark");
    case Part::Digit0:
    case Part::Digit1: {
        // As the display shows it: a hexadecimal digit, or nothing beyond 15.
        const std::uint32_t digit = map.digits[part == Part::Digit0 ? 0 : 1].extract(raw);
        // Possible only when the digit's field is wider than 4 bits: a 5-bit field holding 16
        // gives "blank (16)". The test also keeps the index into the digit string in range.
        if (digit > 15)
            return head + "blank (" + std::to_string(digit) + ")";
        return head + "0123456789ABCDEF"[digit];
    }
    case Part::Button:
        return head + (map.button.extract(raw) == map.buttonPressed ? "pressed" : "released");
    case Part::Dip: {
        const std::uint32_t bits = map.dip.extract(raw);
        std::string on;
        // Switch n is bit n-1, compared with the map's polarity: with dipOn 0, bits 0xFC give "ON:
        // 1 2".
        for (int n = 1; n <= 8; ++n)
            if (((bits >> (n - 1)) & 1u) == map.dipOn) {
                // Appended piece by piece: GCC 12 warns (-Wrestrict) of a literal + a string.
                if (!on.empty())
                    on += ' ';
                on += std::to_string(n);
            }
        if (on.empty())
            return head + "all OFF";
        // Eight one-digit numbers and the seven spaces between them make 15 characters, a length
        // no smaller set of switches reaches.
        if (on.size() == 15)
            return head + "all ON";
        return head + "ON: " + on;
    }
    case Part::Loopback:
        return head + (map.loopback && map.loopback->enable.extract(raw) == map.loopback->enableOn
                           ? "echo on"
                           : "echo off");
    // The first match wins, so if the map gives two rates the same value, the lower rate is named.
    case Part::Speed:
        if (map.loopback)
            for (std::size_t i = 0; i < map.loopback->speedValues.size(); ++i)
                if (map.loopback->speed.extract(raw) == map.loopback->speedValues[i])
                    return head + std::to_string(pciboard::BoardMap::kBaudRates[i]) + " baud";
        return head + "no speed of the map";
    case Part::Echoed:
        return head + std::to_string(map.echoed ? map.echoed->extract(raw) : 0) + " bytes";
    }
    return head;
}
