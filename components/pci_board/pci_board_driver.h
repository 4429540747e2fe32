#pragma once

#include "components/pci_board/board_map.h"
#include "components/queued_messages/queued_messages.h"
#include "components/sysfs_pci/bar_mapping.h"
#include "components/sysfs_pci/pci_device.h"
#include "contracts/board_driver.h"
#include "contracts/failures.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The board driver on a real card: the LED, the display, the button, the DIP switches and
// the UART's echo reached through the card's registers, where a register map says they are,
// in the BARs of its sysfs folder. The card's polarity is turned into the contract's values
// here. A device that cannot be reached makes OpenBoard yield no board and say why; a bus
// error during an access fails the call.
class PciBoardDriver final : public BoardDriver
{
public:
    static constexpr const char* kMessageSource = "PCI board driver";
    // The code of a call that a bus error ended (EIO).
    static constexpr std::int32_t kBusErrorCode = failures::kBusError;

    // The parts a map places, in the order the map gives them.
    enum class Part
    {
        Led,
        Digit0,
        Digit1,
        Button,
        Dip,
        Loopback,
        Speed,
        Echoed
    };
    // Told of every register access, with the raw value read or written.
    using AccessHandler = std::function<void(Part part, std::uint32_t raw)>;
    // Told of every access as the card saw it: where, how wide, the value, read or written.
    using RegisterHandler = std::function<void(int bar, std::uint32_t offset, int widthBits,
                                               std::uint32_t value, bool written)>;

    PciBoardDriver(pci::DeviceRef device, pciboard::BoardMap map);
    ~PciBoardDriver() override;

    void setMessageHandler(MessageHandler handler) override
    {
        m_messages.setHandler(std::move(handler));
    }
    void setAccessHandler(AccessHandler handler) { m_access = std::move(handler); }
    void setRegisterHandler(RegisterHandler handler) { m_registers = std::move(handler); }

    CallResult OpenBoard(std::int32_t* status) override;
    CallResult CloseBoard() override;
    CallResult SetLed(std::int32_t state) override;
    CallResult GetLed(std::int32_t* state) override;
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override;
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override;
    CallResult GetDipSwitches(std::int32_t* bits) override;
    CallResult GetUserButton(std::int32_t* state) override;
    // Without a loopback in the map, the card's own echo (a plug, a design that always
    // echoes) is all there is: the call succeeds and writes nothing.
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override;
    // The map's echoed counter, else 0.
    CallResult StopSerialLoopback(std::int32_t* echoed) override;

    const pciboard::BoardMap& map() const { return m_map; }
    // The map's field of a part; null for a part it does not place.
    const pciboard::Field* field(Part part) const;

private:
    // The call may go on: the board is open. Else the failure to return.
    CallResult notOpen(const char* operation) const;
    // One access of field's register; false on a bus error.
    bool load(const pciboard::Field& field, std::uint32_t* raw) const;
    bool store(const pciboard::Field& field, std::uint32_t raw) const;
    // Reads a field's value (told to the access handler as part).
    CallResult readPart(const char* operation, Part part, std::uint32_t* value);
    // A getter's steps: the board open, a place for the value, the part's field read and
    // turned into the contract's value by convert.
    template <class Convert>
    CallResult get(const char* operation, Part part, std::int32_t* out, Convert convert);
    // Writes value into a part's field, keeping the register's other bits.
    CallResult writePart(const char* operation, Part part, std::uint32_t value);
    CallResult busError(const char* operation, const pciboard::Field& field) const;
    void unmapAll();
    pci::DeviceRef m_device;
    pciboard::BoardMap m_map;
    AccessHandler m_access;
    RegisterHandler m_registers;
    std::array<pci::BarMapping, 6> m_bars;
    bool m_open = false;
    bool m_loopbackOn = false;
    formkit::QueuedMessages m_messages;
};

// The map's field of a part; null for a part the map does not place.
const pciboard::Field* fieldOf(const pciboard::BoardMap& map, PciBoardDriver::Part part);

// "LED: 0x00000001 → dark": a part's raw register value and what it means under map.
std::string describePart(const pciboard::BoardMap& map, PciBoardDriver::Part part,
                         std::uint32_t raw);
// "LED", "Digit 0", ...
std::string partName(PciBoardDriver::Part part);
