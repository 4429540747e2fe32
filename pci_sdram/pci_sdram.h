#pragma once

#include "pci_sdram/pci_device.h"
#include "sdram_demo/sdram_access.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The SDRAM access component on a PCI device's first two memory BARs, through the files
// resource0 and resource1 of its sysfs folder. Both are mapped at open and unmapped at close;
// every access is one aligned 32-bit load or store per word, inside the BAR the device really
// has; a bus error during an access fails the call instead of ending the program.
class PciSdram final : public SdramAccess
{
public:
    // Asked before the first write of a session, with the question to put to the user; true
    // lets the write go ahead. Until it has once said yes, every write asks again.
    using WriteConfirmer = std::function<bool(const std::string& question)>;

    // What OpenSdram yields.
    enum OpenStatus : std::int32_t
    {
        Opened = 1,
        NoSuchDevice = 2,
        IoPortWindow = 3,
        Disabled = 4,
        PermissionDenied = 5,
        NotMappable = 6
    };

    // The code of a call that a bus error ended (EIO).
    static constexpr std::int32_t kBusErrorCode = 5;
    static constexpr const char* kSource = "PCI SDRAM";

    PciSdram(pci::DeviceRef device, WriteConfirmer confirmWrite);
    ~PciSdram() override;
    // The mappings are its own.
    PciSdram(const PciSdram&) = delete;
    PciSdram& operator=(const PciSdram&) = delete;

    void setMessageHandler(MessageHandler handler) override { m_handler = std::move(handler); }

    CallResult OpenSdram(std::int32_t* status) override;
    CallResult CloseSdram() override;
    CallResult SelectBar(std::int32_t bar, std::int32_t* status) override;
    CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) override;
    CallResult SetIncrement(std::int32_t increment) override;
    CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset,
                          std::int32_t* status) override;
    CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                         std::int32_t* status) override;
    // Inline: the memory test asks for every word of a window this way.
    CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) override
    {
        // One comparison, so a loop of calls stays short: no block is held while closed.
        const bool valid = static_cast<std::uint64_t>(std::int64_t{index}) < m_blockWords;
        *word = valid ? static_cast<std::int32_t>(m_block[static_cast<std::size_t>(index)]) : 0;
        *status = valid ? 1 : 0;
        return CallResult::success();
    }

    // The bytes of a BAR that accesses may reach while open, else 0.
    std::uint64_t windowBytes(int bar) const;

private:
    // One BAR mapped at open: the mapping, and the words of the BAR inside it.
    struct Mapping
    {
        void* address = nullptr;
        std::size_t length = 0;
        volatile std::uint32_t* words = nullptr;
        std::uint64_t bytes = 0;
    };

    std::int32_t open();
    std::int32_t mapBar(int bar, const pci::Bar& described);
    void unmapAll();
    // The words a block of byteCount bytes at the accepted offset covers, or a refusal told
    // through DisplayMessage.
    bool checkBlock(const char* operation, std::int32_t byteCount, std::int32_t wordOffset,
                    std::size_t* words);
    CallResult busError(const char* operation) const;
    std::string barName(int bar) const;
    void raise(const std::string& msg);

    pci::DeviceRef m_device;
    WriteConfirmer m_confirmWrite;
    MessageHandler m_handler;
    std::array<Mapping, 2> m_bars;
    bool m_open = false;
    bool m_writeConfirmed = false;
    int m_bar = 1;
    std::uint64_t m_offset = 0;
    std::uint32_t m_increment = 0;
    std::unique_ptr<std::uint32_t[]> m_block;
    std::size_t m_blockWords = 0;
    std::size_t m_blockCapacity = 0;
};
