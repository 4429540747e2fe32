#pragma once

#include "components/sysfs_pci/device_problem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A device's sysfs folder made of plain files: the resource table, resource0 to resourceN
// of the BARs' sizes, and vendor, device and class. Mapping such a file behaves as mapping
// the BAR does.
struct FakeBar
{
    enum class Kind
    {
        Memory,
        IoPorts,
        // A line of zeros in the table and no resource file.
        Unused,
        // Memory the kernel marks disabled.
        Disabled
    };
    Kind kind = Kind::Memory;
    std::uint64_t size = 0;
    std::uint64_t start = 0;
    bool is64Bit = false;
    bool prefetchable = false;
};

struct FakeDevice
{
    std::string name = "0000:03:00.0";
    std::uint16_t vendor = 0xb7a1;
    std::uint16_t device = 0x5d12;
    std::uint32_t classCode = 0x058000;
    // The Velmora card: BAR 0 of 1 KiB and BAR 1 of 4 MiB.
    std::vector<FakeBar> bars = {{FakeBar::Kind::Memory, 1024, 0xfe000000},
                                 {FakeBar::Kind::Memory, 4194304, 0xfc000000}};
    // Every byte of the resource files at the start, so a stray write shows.
    std::uint8_t fill = 0x5A;
    // More attribute files by name and text: the PCIe link and the error counters
    // (withPcieLink()), none unless a test asks.
    std::map<std::string, std::string> attributes;

    // A card trained at 5.0 GT/s x4 of 8.0 GT/s x8, with its AER counters at these totals.
    FakeDevice& withPcieLink(std::uint64_t correctable = 0, std::uint64_t nonFatal = 0,
                             std::uint64_t fatal = 0);

    // Makes the folder under parent and returns its path.
    std::filesystem::path makeUnder(const std::filesystem::path& parent) const;
};

// An attribute file of a device folder made hostile: a FIFO that no one writes, a sparse file
// of 4 GiB, or a link to /dev/zero, which never ends.
enum class HostileFile
{
    Fifo,
    Sparse4GiB,
    LinkToZero
};
void makeHostile(const std::filesystem::path& file, HostileFile how);

// A file's bytes, and its 32-bit words as little-endian.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file);
std::vector<std::uint32_t> fileWords(const std::filesystem::path& file);

// Who tells the fake device's problems, as MemProbe does.
inline pci::Teller testTeller()
{
    return {"MemProbe", "MemProbe --list-pci lists the PCI devices of this machine."};
}

// PciSdram's poster for tests: what it raises is delivered at once. When a message arrives
// is the composition's poster's promise, tested over all components in tst_display_message.
inline void deliverAtOnce(std::function<void()> deliver)
{
    deliver();
}
