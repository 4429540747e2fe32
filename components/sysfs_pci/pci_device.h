#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pci {

// Where Linux lists the PCI devices, one folder (a link) per address.
inline const std::filesystem::path kSysfsDevices = "/sys/bus/pci/devices";

// A PCI address DDDD:BB:DD.F in the kernel's spelling (lower case, with the domain), or
// empty when text is not one. The domain may be left out: 03:00.0 is 0000:03:00.0.
std::optional<std::string> parseAddress(std::string_view text);

// A device as the user named it: its sysfs folder, and the name that messages give it (its
// address where the folder is named by one, else the folder as given).
struct DeviceRef
{
    std::filesystem::path folder;
    std::string label;
};

// An address is looked up under devicesRoot; anything else is taken as a device's folder.
DeviceRef resolveDevice(const std::string& text,
                        const std::filesystem::path& devicesRoot = kSysfsDevices);

// One base address register as the kernel's resource table gives it.
struct Bar
{
    enum class Kind
    {
        Unused,
        Memory,
        IoPorts
    };
    Kind kind = Kind::Unused;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    bool is64Bit = false;
    bool prefetchable = false;
    // Decodes nothing: disabled or never given an address.
    bool disabled = false;
    // The size of its resource file, when there is one: a file smaller than the table says
    // is all that a mapping reaches.
    std::optional<std::uint64_t> fileSize;

    bool usableMemory() const { return kind == Kind::Memory && !disabled && size > 0; }
    // What a mapping of the resource file reaches: the table's size, or the file's where it
    // is smaller.
    std::uint64_t reachable() const { return fileSize ? std::min(size, *fileSize) : size; }
};

// A PCIe link as the kernel reads it from the device: its speed ("5.0 GT/s") and width
// (lanes) now, and at most; each where the folder has the file.
struct LinkState
{
    std::optional<std::string> speed;
    std::optional<int> width;
    std::optional<std::string> maxSpeed;
    std::optional<int> maxWidth;
};

// The device's advanced error reporting counters (the TOTAL_ERR_* lines of aer_dev_*), each
// where the folder has the file.
struct AerCounters
{
    std::optional<std::uint64_t> correctable;
    std::optional<std::uint64_t> nonFatal;
    std::optional<std::uint64_t> fatal;
};

struct DeviceInfo
{
    static constexpr int kBars = 6;

    DeviceRef ref;
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> device;
    std::optional<std::uint32_t> classCode;
    // Empty when the folder has no readable resource table.
    std::vector<Bar> bars;
    // Why the resource table could not be read (an errno value: EACCES when the folder or
    // the table may not be read), else 0.
    int tableError = 0;
    // From the command register in config space, when readable.
    std::optional<bool> memorySpaceEnabled;
    LinkState link;
    AerCounters aer;
};

// The link and the counters read afresh (the counters change while a device works).
LinkState readLink(const DeviceRef& ref);
AerCounters readAerCounters(const DeviceRef& ref);
// "trained 5.0 GT/s x4 of 8.0 GT/s x8"; what is not known is left out; empty when nothing is.
std::string formatLink(const LinkState& link);
// "AER 0 correctable, 0 non-fatal, 0 fatal"; empty when no counter is known.
std::string formatAer(const AerCounters& aer);

// Where a BAR begins in a mapping of its resource file. sysfs maps from the page that holds
// the BAR's start, so a BAR smaller than a page may begin inside it; a plain file begins with
// the BAR.
std::uint64_t barStartInMapping(const Bar& bar, std::uint64_t pageSize, bool onSysfs);

// Reads a device's folder; empty when there is no such folder. A folder that this user may
// not enter is a device all the same, whose table could not be read (tableError).
std::optional<DeviceInfo> describeDevice(const DeviceRef& ref);

// Every device under devicesRoot, in address order.
std::vector<DeviceInfo> listDevices(const std::filesystem::path& devicesRoot = kSysfsDevices);

// 1024 is "1 KiB", 4194304 "4 MiB", 24 "24 bytes".
std::string formatSize(std::uint64_t bytes);
// "b7a1:5d12", with "?" for what could not be read.
std::string formatIds(const DeviceInfo& info);
// "058000", or "?".
std::string formatClass(const DeviceInfo& info);
// "BAR 0: 1 KiB", "BAR 2: 256 MiB, 64-bit, prefetchable", "BAR 1: I/O ports", "BAR 3: disabled";
// where the resource file reaches less than the table says, "BAR 0: 512 bytes reachable of
// 1 KiB".
std::string formatBar(int index, const Bar& bar);
// One line of the device list: address, vendor:device, class, the memory BARs, and the link
// and the error counters where known.
std::string formatListLine(const DeviceInfo& info);

} // namespace pci
