/*
 * Maps BAR 0 and BAR 1 of a PCI device from its resource files and reads and writes 32-bit words
 * in them. OpenSdram maps both or neither. SelectBar, SetOffset and SetIncrement then set the
 * state that WriteBlock and ReadBlock work with, and checkBlock judges each block against the BAR
 * and offset. A refused call still returns a successful CallResult, with the refusal in its
 * status; a bus error during a block gives a failed one.
 */
#include "pci_sdram/pci_sdram.h"

#include "pci_sdram/bus_error_guard.h"
#include "pci_sdram/word_access.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// statfs's name for sysfs (SYSFS_MAGIC).
constexpr decltype(statfs::f_type) kSysfsMagic = 0x62656572;

// Offsets are 32-bit byte counts, so no access reaches past 4 GiB of a larger BAR.
constexpr std::uint64_t kReachableBytes = std::uint64_t{1} << 32;

std::string resourceFile(int bar)
{
    return "resource" + std::to_string(bar);
}

} // namespace

PciSdram::PciSdram(pci::DeviceRef device, WriteConfirmer confirmWrite)
    : m_device(std::move(device)), m_confirmWrite(std::move(confirmWrite))
{}

PciSdram::~PciSdram()
{
    unmapAll();
}

// An SDRAM that is already open is left as it is, with its BAR, offset and write confirmation.
CallResult PciSdram::OpenSdram(std::int32_t* status)
{
    *status = m_open ? Opened : open();
    return CallResult::success();
}

std::int32_t PciSdram::open()
{
    if (m_device.folder.empty()) {
        raise("No such device: no PCI device was named.");
        return NoSuchDevice;
    }
    const std::optional<pci::DeviceInfo> info = pci::describeDevice(m_device);
    if (!info) {
        raise("No such device: there is no PCI device " + m_device.label + " (no folder " +
              m_device.folder.string() +
              "). MemProbe --list-pci lists the PCI devices of this machine.");
        return NoSuchDevice;
    }
    if (info->bars.empty()) {
        raise("No such device: " + m_device.folder.string() +
              " is not a PCI device's folder (it has no readable resource table).");
        return NoSuchDevice;
    }
    // Both BARs must be usable memory, and both are looked at before anything is mapped, so these
    // returns have nothing to undo.
    for (int bar = 0; bar < 2; ++bar) {
        const pci::Bar& b = info->bars[static_cast<std::size_t>(bar)];
        if (b.kind == pci::Bar::Kind::IoPorts) {
            raise(barName(bar) + " is an I/O port window, not memory: MemProbe reaches memory "
                                 "BARs only.");
            return IoPortWindow;
        }
        if (!b.usableMemory()) {
            // A 64-bit BAR 0 takes the slot of BAR 1 for its upper half.
            const bool takenBy64Bit = bar == 1 && info->bars[0].is64Bit;
            raise(barName(bar) + " is disabled: the device decodes no memory there" +
                  (takenBy64Bit ? " (BAR 0 is 64 bits wide and takes its place)." : "."));
            return Disabled;
        }
    }
    if (info->memorySpaceEnabled == false) {
        raise(m_device.label +
              " is disabled: its memory space is switched off. Enable it "
              "first, as root: echo 1 > " +
              (m_device.folder / "enable").string());
        return Disabled;
    }
    for (int bar = 0; bar < 2; ++bar) {
        const std::int32_t status = mapBar(bar, info->bars[static_cast<std::size_t>(bar)]);
        if (status != Opened) {
            // BAR 0 may be mapped already when BAR 1 fails.
            unmapAll();
            return status;
        }
    }
    m_open = true;
    // Each opening asks anew before the first write. The increment is not reset here: it stays as
    // SetIncrement last left it.
    m_writeConfirmed = false;
    m_bar = 1;
    m_offset = 0;
    return Opened;
}

std::int32_t PciSdram::mapBar(int bar, const pci::Bar& described)
{
    const std::string path = (m_device.folder / resourceFile(bar)).string();
    auto failed = [&](const char* what, int error) {
        const std::string reason = std::strerror(error);
        // Tested before the general case below, which would otherwise tell root to run as root.
        if (error == EPERM && geteuid() == 0) {
            raise("Permission denied: the kernel does not let even root map " + barName(bar) +
                  " (" + path + ", " + reason +
                  "). Kernel lockdown, as under Secure Boot, is the usual cause.");
            return PermissionDenied;
        }
        if (error == EACCES || error == EPERM) {
            raise("Permission denied: this user may not map " + barName(bar) + " (" + path +
                  ") for reading and writing (" + reason +
                  "). Run MemProbe as root or grant access to the resource files resource0 "
                  "and resource1.");
            return PermissionDenied;
        }
        raise(barName(bar) + " cannot be mapped: " + what + " " + path + " failed (" + reason +
              ").");
        return NotMappable;
    };

    // Opened for writing as well as reading, since a shared mapping with PROT_WRITE needs it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return failed("opening", errno);
    struct stat about = {};
    struct statfs where = {};
    if (fstat(fd, &about) != 0 || fstatfs(fd, &where) != 0) {
        const int error = errno;
        ::close(fd);
        return failed("examining", error);
    }
    // The file's size is what can be mapped; the table's end where it says less.
    std::uint64_t bytes = static_cast<std::uint64_t>(std::max<off_t>(about.st_size, 0));
    if (described.size > 0)
        bytes = std::min(bytes, described.size);
    // Rounds down to whole words: 4098 bytes become 4096, and fewer than 4 become 0, which is
    // refused below.
    bytes = std::min(bytes, kReachableBytes) / 4 * 4;
    if (bytes == 0) {
        ::close(fd);
        raise(barName(bar) + " is disabled: " + path + " holds no memory.");
        return Disabled;
    }
    // The mapping starts on a page boundary, but the BAR may start further in. If that is 256
    // bytes, a 1024-byte BAR needs a length of 1280 and its words begin 256 bytes after address.
    const std::uint64_t inPage = pci::barStartInMapping(
        described, static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), where.f_type == kSysfsMagic);
    const std::size_t length = static_cast<std::size_t>(inPage + bytes);
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor, so the file can be closed at once; errno is saved
    // before that, as close may change it.
    const int error = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        return failed("mapping", error);
    Mapping& m = m_bars[static_cast<std::size_t>(bar)];
    m.address = address;
    m.length = length;
    m.words = reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(address) + inPage);
    m.bytes = bytes;
    return Opened;
}

void PciSdram::unmapAll()
{
    // Also runs after a half-finished opening or on a closed SDRAM: a BAR not mapped has a null
    // address and is skipped. The reset to an empty Mapping keeps a second call from unmapping the
    // same range again.
    for (int bar = 0; bar < 2; ++bar) {
        Mapping& m = m_bars[static_cast<std::size_t>(bar)];
        if (m.address)
            munmap(m.address, m.length);
        m = Mapping{};
    }
    m_open = false;
    // Drops the words of the last read; the buffer itself is kept for reuse.
    m_blockWords = 0;
}

CallResult PciSdram::CloseSdram()
{
    unmapAll();
    return CallResult::success();
}

std::uint64_t PciSdram::windowBytes(int bar) const
{
    return m_open && (bar == 0 || bar == 1) ? m_bars[static_cast<std::size_t>(bar)].bytes : 0;
}

CallResult PciSdram::SelectBar(std::int32_t bar, std::int32_t* status)
{
    // A refusal leaves the BAR and offset as they were; a selection puts the offset back to the
    // base, even for the BAR already selected.
    const bool selected = m_open && (bar == 0 || bar == 1);
    if (selected) {
        m_bar = bar;
        m_offset = 0;
    }
    *status = selected ? 1 : 0;
    return CallResult::success();
}

CallResult PciSdram::SetOffset(std::int32_t byteOffset, std::int32_t* status)
{
    // Only word starts inside the window pass: with 16 bytes, 12 is accepted while 16, 6 and -4
    // are refused and the former offset stays. Reads and writes do not move the offset.
    const bool accepted = m_open && byteOffset >= 0 && byteOffset % 4 == 0 &&
                          static_cast<std::uint64_t>(byteOffset) < windowBytes(m_bar);
    if (accepted)
        m_offset = static_cast<std::uint64_t>(byteOffset);
    *status = accepted ? 1 : 0;
    return CallResult::success();
}

CallResult PciSdram::SetIncrement(std::int32_t increment)
{
    // Negative steps work through wrapping: -4 is kept as 0xFFFFFFFC.
    m_increment = static_cast<std::uint32_t>(increment);
    return CallResult::success();
}

bool PciSdram::checkBlock(const char* operation, std::int32_t byteCount, std::int32_t wordOffset,
                          std::size_t* words)
{
    const std::string what = std::string(operation) + " refused: ";
    if (!m_open) {
        raise(what + "the SDRAM is not open.");
        return false;
    }
    if (byteCount < 0) {
        raise(what + "a byte count of " + std::to_string(byteCount) + " is negative.");
        return false;
    }
    // The caller must repeat in words what SetOffset took in bytes: after an offset of 64 this has
    // to be 16. Widening to 64 bits keeps the product from overflowing.
    if (std::int64_t{wordOffset} * 4 != static_cast<std::int64_t>(m_offset)) {
        raise(what + "word offset " + std::to_string(wordOffset) +
              " does not match the offset set, " + std::to_string(m_offset) + " bytes.");
        return false;
    }
    // Every word that the byte count touches.
    const std::uint64_t count = (static_cast<std::uint64_t>(byteCount) + 3) / 4;
    // The byte count is rounded up before the check: 5 bytes count as 2 words, so 8 bytes must
    // fit. A block that ends exactly at the window's end passes.
    if (m_offset + count * 4 > windowBytes(m_bar)) {
        raise(what + std::to_string(count * 4) + " bytes from byte " + std::to_string(m_offset) +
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
    // Asked after the checks, so a refused block raises no question. One yes holds until the next
    // opening; a no is not remembered, so the next write asks again. Without a confirmer the
    // answer is no.
    if (!m_writeConfirmed) {
        const std::string question = "Write " + std::to_string(count) +
                                     (count == 1 ? " word" : " words") + " to " + barName(m_bar) +
                                     "? Writing to a device's memory can make it or the machine "
                                     "misbehave.";
        // Declined: nothing is written, and the status says the block was not.
        if (!m_confirmWrite || !m_confirmWrite(question))
            return CallResult::success();
        m_writeConfirmed = true;
    }
    const pci::MappedWords words(m_bars[static_cast<std::size_t>(m_bar)].words);
    const std::size_t first = static_cast<std::size_t>(m_offset / 4);
    const auto start = static_cast<std::uint32_t>(pattern);
    const std::uint32_t increment = m_increment;
    auto access = [&] { pci::writeWordRun(words, first, count, start, increment); };
    // A bus error leaves status at 0 and is told through the failed result, not through raise.
    if (!pci::catchingBusError(access))
        return busError("WriteBlock");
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
    // The buffer grows but never shrinks, so its capacity can exceed the words it holds;
    // m_blockWords says how many are valid. It needs no clearing, as the read fills it.
    if (count > m_blockCapacity) {
        m_block = std::make_unique_for_overwrite<std::uint32_t[]>(count);
        m_blockCapacity = count;
    }
    const pci::MappedWords words(m_bars[static_cast<std::size_t>(m_bar)].words);
    const std::size_t first = static_cast<std::size_t>(m_offset / 4);
    std::uint32_t* out = m_block.get();
    auto access = [&] { pci::readWordRun(words, first, count, out); };
    if (!pci::catchingBusError(access))
        return busError("ReadBlock");
    // Set after the read has gone through, so a block cut short by a bus error is not counted. A
    // byte count of 0 also gets here, with status 1 and no words.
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
    return "BAR " + std::to_string(bar) + " of " + m_device.label;
}

void PciSdram::raise(const std::string& msg)
{
    // Without a handler the text is lost and the caller has the status alone.
    if (m_handler)
        m_handler(msg, kSource);
}
