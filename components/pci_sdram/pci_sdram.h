#pragma once

#include "components/sysfs_pci/bar_mapping.h"
#include "components/sysfs_pci/device_problem.h"
#include "components/sysfs_pci/pci_device.h"
#include "contracts/failures.h"
#include "contracts/sdram_access.h"
#include "contracts/sdram_narrow_writes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

// The SDRAM access component on a PCI device's first two memory BARs, through the files
// resource0 and resource1 of its sysfs folder. Both are mapped at open and unmapped at close;
// every access is one aligned 32-bit load or store per word, inside the BAR the device really
// has; a bus error during an access fails the call instead of ending the program. Narrow
// writes (SdramNarrowWrites) are one aligned 8- or 16-bit store each.
class PciSdram final : public SdramAccess, public SdramNarrowWrites
{
public:
    // Asked before the first write of a session, with the question to put to the user; true
    // lets the write go ahead. Until it has once said yes, every write asks again.
    using WriteConfirmer = std::function<bool(const std::string& question)>;
    // Hands a DisplayMessage to the GUI thread's event loop, to run once the call that raised
    // it has returned (the contract's promise); the program's composition gives it.
    using MessagePoster = std::function<void(std::function<void()> deliver)>;

    // What OpenSdram yields: 1, or why the device cannot be reached.
    enum OpenStatus : std::int32_t
    {
        Opened = 1,
        NoSuchDevice = pci::DeviceProblem::NoSuchDevice,
        IoPortWindow = pci::DeviceProblem::IoPortWindow,
        Disabled = pci::DeviceProblem::Disabled,
        PermissionDenied = pci::DeviceProblem::PermissionDenied,
        NotMappable = pci::DeviceProblem::NotMappable
    };

    // The code of a call that a bus error ended (EIO).
    static constexpr std::int32_t kBusErrorCode = failures::kBusError;
    static constexpr const char* kSource = "PCI SDRAM";

    // teller: the program whose user reads the messages.
    PciSdram(pci::DeviceRef device, WriteConfirmer confirmWrite, MessagePoster post,
             pci::Teller teller);
    ~PciSdram() override;
    // The mappings are its own.
    PciSdram(const PciSdram&) = delete;
    PciSdram& operator=(const PciSdram&) = delete;

    void setMessageHandler(MessageHandler handler) override { *m_handler = std::move(handler); }

    CallResult OpenSdram(std::int32_t* status) override;
    CallResult CloseSdram() override;
    CallResult SelectBar(std::int32_t bar, std::int32_t* status) override;
    CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) override;
    CallResult SetIncrement(std::int32_t increment) override;
    CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset,
                          std::int32_t* status) override;
    CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                         std::int32_t* status) override;
    CallResult WriteNarrow(std::int32_t width, std::int32_t lane, std::int32_t value,
                           std::int32_t words, std::int32_t wordOffset,
                           std::int32_t* status) override;
    // Inline: the memory test asks for every word of a window this way.
    CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) override
    {
        // One comparison, so a loop of calls stays short: no block is held while closed.
        const bool valid = static_cast<std::uint64_t>(std::int64_t{index}) < m_blockWords;
        *word =
            valid ? static_cast<std::int32_t>(m_block.get()[static_cast<std::size_t>(index)]) : 0;
        *status = valid ? 1 : 0;
        return CallResult::success();
    }
    // The words GetValue yields, index for index, each with a status of 1: a caller that
    // scans a block here instead of calling for each word lets the compiler vectorise it.
    std::span<const std::uint32_t> plainValues() const { return {m_block.get(), m_blockWords}; }

    // The bytes of a BAR that accesses may reach while open, else 0.
    std::uint64_t windowBytes(int bar) const;

private:
    std::int32_t open();
    void unmapAll();
    // The words a block of byteCount bytes at the accepted offset covers, or a refusal told
    // through DisplayMessage.
    bool checkBlock(const char* operation, std::int32_t byteCount, std::int32_t wordOffset,
                    std::size_t* words);
    // Asks before the first write of a session; false when declined.
    bool writeConfirmed(std::size_t words);
    CallResult busError(const char* operation) const;
    std::string barName(int bar) const;
    void raise(const std::string& msg);

    pci::DeviceRef m_device;
    WriteConfirmer m_confirmWrite;
    MessagePoster m_post;
    pci::Teller m_teller;
    // Shared with the messages on their way, which find it gone once the component is.
    std::shared_ptr<MessageHandler> m_handler = std::make_shared<MessageHandler>();
    // The words of a mapped BAR: a mapping starts at the BAR's first byte, aligned to a word.
    volatile std::uint32_t* barWords(int bar) const
    {
        return reinterpret_cast<volatile std::uint32_t*>(
            m_bars[static_cast<std::size_t>(bar)].base());
    }

    std::array<pci::BarMapping, 2> m_bars;
    bool m_open = false;
    bool m_writeConfirmed = false;
    int m_bar = 1;
    std::uint64_t m_offset = 0;
    std::uint32_t m_increment = 0;
    std::unique_ptr<std::uint32_t[]> m_block;
    std::size_t m_blockWords = 0;
    std::size_t m_blockCapacity = 0;
};

static_assert(ShowsHeldBlock<PciSdram>);
