/*
 * Gives block access to two mapped BARs of a PCI device through a selected BAR, a byte offset and
 * an increment that are set beforehand. After opening, a caller sets the offset, then reads or
 * writes a block whose word offset must name the same place. Reads land in a buffer held here,
 * from which single values are fetched afterwards. A refused request is a successful call with
 * status 0 and a posted message, while a bus error makes the call itself fail. Writes also need
 * the user's consent once per session.
 */
#include "components/pci_sdram/pci_sdram.h"

#include "components/sysfs_pci/bus_error_guard.h"
#include "components/sysfs_pci/device_problem.h"
#include "components/sysfs_pci/word_access.h"

#include <atomic>
#include <bit>
#include <vector>

namespace {

// Offsets are 32-bit byte counts, so no access reaches past 4 GiB of a larger BAR.
constexpr std::uint64_t kReachableBytes = std::uint64_t{1} << 32;

} // namespace

PciSdram::PciSdram(pci::DeviceRef device, WriteConfirmer confirmWrite, MessagePoster post,
                   pci::Teller teller)
    : m_device(std::move(device)), m_confirmWrite(std::move(confirmWrite)), m_post(std::move(post)),
      m_teller(std::move(teller))
{}

PciSdram::~PciSdram()
{
    // Also correct after CloseSdram or a failed open, since unmapAll is run in those cases too and
    // a later run finds nothing mapped.
    unmapAll();
}

// Opening twice keeps the session: the mappings, selected BAR, offset and consent stay as they
// are.
CallResult PciSdram::OpenSdram(std::int32_t* status)
{
    *status = m_open ? Opened : open();
    return CallResult::success();
}

std::int32_t PciSdram::open()
{
    static const std::vector<int> kBars = {0, 1};
    // An empty folder means there is nothing to describe, so checkDevice gets an empty info to
    // judge.
    const std::optional<pci::DeviceInfo> info =
        m_device.folder.empty() ? std::nullopt : pci::describeDevice(m_device);
    // The loop below dereferences info and indexes its BARs, so it depends on this check having
    // returned for a device without them.
    if (const pci::DeviceProblem problem = pci::checkDevice(m_device, info, kBars, m_teller)) {
        raise(problem.message);
        return problem.status;
    }
    for (const int bar : kBars) {
        pci::MapFailure failure;
        pci::BarMapping mapping =
            pci::BarMapping::map(m_device.folder, bar, info->bars[static_cast<std::size_t>(bar)],
                                 kReachableBytes, &failure);
        if (!mapping.isMapped()) {
            // If BAR 1 fails after BAR 0 was mapped, BAR 0 is released too: the component is
            // either open with both BARs or closed with none.
            unmapAll();
            const pci::DeviceProblem problem =
                pci::mappingProblem(m_device, bar, failure, kBars, m_teller.program);
            raise(problem.message);
            return problem.status;
        }
        m_bars[static_cast<std::size_t>(bar)] = std::move(mapping);
    }
    // Set only after both BARs are mapped, because windowBytes and checkBlock take it as leave to
    // use them. Each session starts at byte 0 of BAR 1 and has to ask again before writing; the
    // increment is carried over from before.
    m_open = true;
    m_writeConfirmed = false;
    m_bar = 1;
    m_offset = 0;
    return Opened;
}

void PciSdram::unmapAll()
{
    for (pci::BarMapping& mapping : m_bars)
        mapping.unmap();
    m_open = false;
    // Hides the held block, so GetValue yields status 0 after a close. The buffer and its capacity
    // stay for the next session.
    m_blockWords = 0;
}

CallResult PciSdram::CloseSdram()
{
    unmapAll();
    return CallResult::success();
}

// Yields 0 for a closed component or for a BAR other than 0 and 1, which makes the range checks
// built on it refuse such requests.
std::uint64_t PciSdram::windowBytes(int bar) const
{
    return m_open && (bar == 0 || bar == 1) ? m_bars[static_cast<std::size_t>(bar)].size() : 0;
}

CallResult PciSdram::SelectBar(std::int32_t bar, std::int32_t* status)
{
    const bool selected = m_open && (bar == 0 || bar == 1);
    // A refused selection changes nothing. An accepted one starts again at byte 0, as the old
    // offset may lie outside the new BAR; a block already read stays available to GetValue.
    if (selected) {
        m_bar = bar;
        m_offset = 0;
    }
    *status = selected ? 1 : 0;
    return CallResult::success();
}

CallResult PciSdram::SetOffset(std::int32_t byteOffset, std::int32_t* status)
{
    // The offset must be a whole word inside the window: with 1024 bytes, 1020 is the last one
    // accepted and 1024 is refused. The sign is tested before the cast, which would turn a
    // negative offset into a huge one. After a refusal the earlier offset still holds.
    const bool accepted = m_open && byteOffset >= 0 && byteOffset % 4 == 0 &&
                          static_cast<std::uint64_t>(byteOffset) < windowBytes(m_bar);
    if (accepted)
        m_offset = static_cast<std::uint64_t>(byteOffset);
    *status = accepted ? 1 : 0;
    return CallResult::success();
}

CallResult PciSdram::SetIncrement(std::int32_t increment)
{
    // Kept unsigned so that stepping a pattern wraps around: an increment of -1 becomes 0xFFFFFFFF
    // and still counts down by one.
    m_increment = static_cast<std::uint32_t>(increment);
    return CallResult::success();
}

// The shared gate of the block calls. It yields the number of words through words only when it
// returns true, and posts the reason when it returns false. It does not move the offset, so the
// same block can be repeated without another SetOffset.
bool PciSdram::checkBlock(const char* operation, std::int32_t byteCount, std::int32_t wordOffset,
                          std::size_t* words)
{
    // Built only for a refusal: a run of short blocks must not pay for the text.
    const auto what = [operation] { return std::string(operation) + " refused: "; };
    if (!m_open) {
        raise(what() + "the SDRAM is not open.");
        return false;
    }
    if (byteCount < 0) {
        raise(what() + "a byte count of " + std::to_string(byteCount) + " is negative.");
        return false;
    }
    // The caller's word offset must agree with SetOffset: after byte offset 64 only 16 passes.
    // Widening to 64 bits first keeps the multiplication from overflowing.
    if (std::int64_t{wordOffset} * 4 != static_cast<std::int64_t>(m_offset)) {
        raise(what() + "word offset " + std::to_string(wordOffset) +
              " does not match the offset set, " + std::to_string(m_offset) + " bytes.");
        return false;
    }
    // Every word that the byte count touches.
    const std::uint64_t count = (static_cast<std::uint64_t>(byteCount) + 3) / 4;
    // The limit applies to the rounded-up size: 5 bytes count as (5 + 3) / 4 = 2 words, so 8 bytes
    // must fit. A block that ends exactly at the window's end is accepted.
    if (m_offset + count * 4 > windowBytes(m_bar)) {
        raise(what() + std::to_string(count * 4) + " bytes from byte " + std::to_string(m_offset) +
              " would cross the end of " + barName(m_bar) + " (" +
              std::to_string(windowBytes(m_bar)) + " bytes).");
        return false;
    }
    *words = static_cast<std::size_t>(count);
    return true;
}

CallResult PciSdram::WriteBlock(std::int32_t pattern, std::int32_t byteCount,
                                std::int32_t wordOffset, std::int32_t* status)
{
    *status = 0;
    std::size_t count = 0;
    if (!checkBlock("WriteBlock", byteCount, wordOffset, &count))
        return CallResult::success();
    // Nothing to write, nothing to ask about.
    if (count == 0) {
        *status = 1;
        return CallResult::success();
    }
    // Declined: nothing is written, and the status says the block was not.
    if (!writeConfirmed(count))
        return CallResult::success();
    const pci::MappedWords words(barWords(m_bar));
    const std::size_t first = static_cast<std::size_t>(m_offset / 4);
    const auto start = static_cast<std::uint32_t>(pattern);
    // A local copy, like the other values the guarded access uses, so that the access works from
    // plain locals.
    const std::uint32_t increment = m_increment;
    const std::size_t whole = static_cast<std::size_t>(byteCount / 4);
    const auto partialBytes = static_cast<std::uint32_t>(byteCount % 4);
    auto access = [&] {
        pci::writeWordRun(words, first, whole, start, increment);
        if (partialBytes == 0)
            return;
        // Only the counted bytes of a last, partial word change (the low ones: the bus is
        // little-endian); the card takes whole words, so the rest is written back as read.
        const std::uint32_t mask = (1u << (8 * partialBytes)) - 1u;
        // For 6 bytes, pattern 0x10 and increment 1, one whole word gets 0x10. Two bytes remain,
        // so the mask is 0xFFFF and the value 0x11; its low half replaces that of the word held,
        // whose upper half is kept.
        const std::uint32_t value = start + increment * static_cast<std::uint32_t>(whole);
        std::uint32_t held = 0;
        pci::readWordRun(words, first + whole, 1, &held);
        pci::writeWordRun(words, first + whole, 1, (held & ~mask) | (value & mask), 0);
    };
    // A bus error may come after part of the block was written. The status is still 0 then, and
    // the call fails.
    if (!pci::catchingBusError(access))
        return busError("WriteBlock");
    *status = 1;
    return CallResult::success();
}

bool PciSdram::writeConfirmed(std::size_t count)
{
    if (m_writeConfirmed)
        return true;
    // The question names the size of the write that prompted it, but a yes covers the rest of the
    // session, whichever BAR or size follows.
    const std::string question = "Write " + std::to_string(count) +
                                 (count == 1 ? " word" : " words") + " to " + barName(m_bar) +
                                 "? Writing to a device's memory can make it or the machine "
                                 "misbehave.";
    // Without a confirmer the answer is no, so nothing can be written.
    if (!m_confirmWrite || !m_confirmWrite(question))
        return false;
    m_writeConfirmed = true;
    return true;
}

CallResult PciSdram::WriteNarrow(std::int32_t width, std::int32_t lane, std::int32_t value,
                                 std::int32_t words, std::int32_t wordOffset, std::int32_t* status)
{
    *status = 0;
    // Width 1 fits lanes 0 to 3 and width 2 only lanes 0 and 2. Lane 1 with width 2 fails the
    // remainder test, so the 16-bit stores below stay aligned.
    if ((width != 1 && width != 2) || lane < 0 || lane + width > 4 || lane % width != 0) {
        raise("WriteNarrow refused: " + std::to_string(width) + " bytes do not fit byte lane " +
              std::to_string(lane) + ".");
        return CallResult::success();
    }
    std::size_t count = 0;
    // The count is in words here but in bytes for checkBlock. A negative count is passed on as it
    // is, so that the message shows the number the caller gave.
    if (!checkBlock("WriteNarrow", words < 0 ? words : words * 4, wordOffset, &count))
        return CallResult::success();
    if (count == 0) {
        *status = 1;
        return CallResult::success();
    }
    if (!writeConfirmed(count))
        return CallResult::success();
    // PCI memory is little-endian: lane 0 is the word's lowest byte address.
    volatile std::uint8_t* at =
        m_bars[static_cast<std::size_t>(m_bar)].base() + m_offset + static_cast<std::size_t>(lane);
    const auto bits = static_cast<std::uint32_t>(value);
    auto access = [&] {
        if (width == 1) {
            const auto byte = static_cast<std::uint8_t>(bits);
            // The step is 4 bytes, so the same lane of each word is written and its other three
            // bytes are not touched.
            for (std::size_t i = 0; i < count; ++i)
                at[4 * i] = byte;
        } else {
            auto half = static_cast<std::uint16_t>(bits);
            // On a big-endian host the bytes are swapped first, so that the low byte still lands
            // at the lower address.
            if constexpr (std::endian::native == std::endian::big)
                half = static_cast<std::uint16_t>(half >> 8 | half << 8);
            auto* halves = reinterpret_cast<volatile std::uint16_t*>(at);
            // Two halves make a word, hence the step of 2.
            for (std::size_t i = 0; i < count; ++i)
                halves[2 * i] = half;
        }
        // A barrier for the compiler alone, with no processor fence: it keeps memory accesses from
        // being moved across the end of the guarded stores.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    };
    if (!pci::catchingBusError(access))
        return busError("WriteNarrow");
    *status = 1;
    return CallResult::success();
}

CallResult PciSdram::ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                               std::int32_t* status)
{
    *status = 0;
    // A block not read leaves nothing for GetValue to pass off as fresh.
    m_blockWords = 0;
    std::size_t count = 0;
    if (!checkBlock("ReadBlock", byteCount, wordOffset, &count))
        return CallResult::success();
    // The buffer only grows; a smaller block reuses it. Its words start uninitialised, which stays
    // hidden because m_blockWords is 0 until the read has succeeded.
    if (count > m_blockCapacity) {
        m_block = std::make_unique_for_overwrite<std::uint32_t[]>(count);
        m_blockCapacity = count;
    }
    const pci::MappedWords words(barWords(m_bar));
    const std::size_t first = static_cast<std::size_t>(m_offset / 4);
    std::uint32_t* out = m_block.get();
    auto access = [&] { pci::readWordRun(words, first, count, out); };
    if (!pci::catchingBusError(access))
        return busError("ReadBlock");
    // Published last, so a bus error halfway through leaves no partly read block to fetch.
    m_blockWords = count;
    *status = 1;
    return CallResult::success();
}

CallResult PciSdram::busError(const char* operation) const
{
    return CallResult::failure(kBusErrorCode, std::string(operation) + ": bus error on " +
                                                  barName(m_bar) +
                                                  ": the device did not answer (it may have "
                                                  "been removed or switched off).");
}

std::string PciSdram::barName(int bar) const
{
    return pci::barName(m_device, bar);
}

// The message is posted, not delivered here. It holds the handler weakly: if the component is gone
// by then, or no handler was set, it is dropped. The handler in place at delivery is the one
// called.
void PciSdram::raise(const std::string& msg)
{
    m_post([handler = std::weak_ptr<MessageHandler>(m_handler), msg] {
        if (const auto alive = handler.lock(); alive && *alive)
            (*alive)(msg, kSource);
    });
}
