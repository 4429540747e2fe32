/*
 * Reads what sysfs tells of PCI devices and turns it into text. resolveDevice makes a DeviceRef
 * from an address or a path, describeDevice fills a DeviceInfo from the files in that folder, and
 * the format functions render it; listDevices describes the entries of a whole root. File contents
 * come through readAttribute, which bounds each read. A file that is missing or does not parse
 * leaves its field empty, so "unknown" stays apart from zero or false.
 */
#include "components/sysfs_pci/pci_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "contracts/byte_size.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>
#include <sstream>
#include <system_error>

namespace pci {

namespace {

namespace fs = std::filesystem;

// The kernel's resource flags (include/linux/ioport.h).
constexpr std::uint64_t kIoResourceIo = 0x100;
constexpr std::uint64_t kIoResourceMem = 0x200;
constexpr std::uint64_t kIoResourcePrefetch = 0x2000;
constexpr std::uint64_t kIoResourceMem64 = 0x100000;
constexpr std::uint64_t kIoResourceDisabled = 0x10000000;
constexpr std::uint64_t kIoResourceUnset = 0x20000000;

bool isHex(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // The cast matters: a negative char passed to isxdigit is undefined behaviour.
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A number as sysfs writes it ("0xb7a1"), hexadecimal with or without the prefix.
std::optional<std::uint64_t> parseHex(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // Needs something after the prefix: "0xb7a1" becomes b7a1, while a bare "0x" keeps its x and
    // fails isHex.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (!isHex(text))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // More than 16 significant digits overflow 64 bits and give no value rather than a wrapped
    // one.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A sysfs attribute is a regular file of at most a page: one opened without waiting, so a FIFO
// in a device's folder cannot stall the start, and read no further than that, so an endless
// or a huge file cannot fill the memory. At most want bytes are returned.
constexpr std::size_t kAttributeBytes = 4096;

// Returns the file's first bytes, or nothing with an errno value in *error, which is left alone on
// success. A want above the page size asks for the whole file and lets a longer one be noticed; a
// smaller want cuts the result short.
std::optional<std::string> readAttribute(const fs::path& file, std::size_t want,
                                         int* error = nullptr)
{
    const auto failed = [error](int code) -> std::optional<std::string> {
        if (error)
            *error = code;
        return std::nullopt;
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno != 0 ? errno : EIO);
    struct stat about = {};
    // The order matters: about is filled only if fstat succeeded. checkDevice relies on EINVAL and
    // EFBIG to tell a folder that is no PCI device's from one the user may not read.
    const int code = fstat(fd, &about) != 0                                        ? errno
                     : !S_ISREG(about.st_mode)                                     ? EINVAL
                     : static_cast<std::uint64_t>(about.st_size) > kAttributeBytes ? EFBIG
                                                                                   : 0;
    if (code != 0) {
        ::close(fd);
        return failed(code);
    }
    // One byte past the page tells a file that holds more than its size says.
    std::string text(std::min(want, kAttributeBytes + 1), '\0');
    std::size_t got = 0;
    // A read may return less than asked, so reading goes on until the end of the file or a full
    // buffer; an interruption by a signal is retried.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int readError = errno;
            ::close(fd);
            return failed(readError);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > kAttributeBytes)
        return failed(EFBIG);
    text.resize(got);
    return text;
}

std::optional<std::string> readText(const fs::path& file, int* error = nullptr)
{
    return readAttribute(file, kAttributeBytes + 1, error);
}

template <class T> std::optional<T> readHexFile(const fs::path& file)
{
    const std::optional<std::string> text = readText(file);
    if (!text)
        return std::nullopt;
    const std::optional<std::uint64_t> value = parseHex(*text);
    // A value too wide for T is refused, not cut: 0x1b7a1 read as 16 bits gives nothing instead of
    // 0xb7a1.
    if (!value || *value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(*value);
}

// Reads one "start end flags" line of the table. A line that does not parse, or whose flags name
// neither ports nor memory, gives a default Bar, so it still holds its place in the table.
Bar parseBarLine(const std::string& line)
{
    std::istringstream fields(line);
    std::string startText, endText, flagsText;
    fields >> startText >> endText >> flagsText;
    const auto start = parseHex(startText);
    const auto end = parseHex(endText);
    const auto flags = parseHex(flagsText);
    Bar bar;
    if (!start || !end || !flags)
        return bar;
    if (*flags & kIoResourceIo)
        bar.kind = Bar::Kind::IoPorts;
    else if (*flags & kIoResourceMem)
        bar.kind = Bar::Kind::Memory;
    else
        return bar;
    bar.start = *start;
    // The end is inclusive, hence the 1: 0xf7d00000 to 0xf7d0ffff is 0x10000 bytes. A line of 0 to
    // 0 is an empty slot and would otherwise count as one byte.
    bar.size = (*end >= *start && (*start != 0 || *end != 0)) ? *end - *start + 1 : 0;
    bar.is64Bit = (*flags & kIoResourceMem64) != 0;
    bar.prefetchable = (*flags & kIoResourcePrefetch) != 0;
    bar.disabled = (*flags & (kIoResourceDisabled | kIoResourceUnset)) != 0 || bar.size == 0;
    return bar;
}

std::optional<std::vector<Bar>> readResourceTable(const fs::path& file, int* error)
{
    const std::optional<std::string> text = readText(file, error);
    if (!text)
        return std::nullopt;
    std::vector<Bar> bars;
    std::istringstream lines(*text);
    std::string line;
    // The first six lines are the BARs; the ROM and the bridge windows follow.
    while (bars.size() < DeviceInfo::kBars && std::getline(lines, line))
        bars.push_back(parseBarLine(line));
    // Padded so that indexes 0 to 5 are valid even for a short table; no bars in a DeviceInfo
    // therefore means that the table was not read.
    bars.resize(DeviceInfo::kBars);
    return bars;
}

// Gives nothing when the header cannot be read, which callers must keep apart from false. Six
// bytes are enough to hold the command register, at bytes 4 and 5.
std::optional<bool> readMemorySpaceEnabled(const fs::path& config)
{
    const std::optional<std::string> header = readAttribute(config, 6);
    if (!header || header->size() < 6)
        return std::nullopt;
    // Bit 1 of the command register, at byte 4 of config space.
    return (static_cast<unsigned char>((*header)[4]) & 0x02) != 0;
}

// "5.0 GT/s PCIe" (newer kernels) or "5 GT/s": the speed without the bus's name.
std::optional<std::string> readSpeed(const fs::path& file)
{
    std::optional<std::string> text = readText(file);
    if (!text)
        return std::nullopt;
    std::string speed = *text;
    while (!speed.empty() && std::isspace(static_cast<unsigned char>(speed.back())))
        speed.pop_back();
    // "8.0 GT/s PCIe" is 13 characters with the suffix at 8, and 8 + 5 == 13, so it is cut to "8.0
    // GT/s"; a match that does not end the text stays.
    if (const std::size_t suffix = speed.rfind(" PCIe");
        suffix != std::string::npos && suffix + 5 == speed.size())
        speed.erase(suffix);
    if (speed.empty() || speed.size() > 32 || speed.find("Unknown") != std::string::npos)
        return std::nullopt;
    // Only what a speed is written with, so nothing else reaches a terminal.
    for (const char c : speed)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '/' && c != ' ')
            return std::nullopt;
    return speed;
}

std::optional<int> readWidth(const fs::path& file)
{
    const std::optional<std::string> text = readText(file);
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back())))
        digits.remove_suffix(1);
    // Accepts "x8" as well as "8"; from_chars must then use up the text, so "8 lanes" is refused,
    // as is a width of 0.
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X'))
        digits.remove_prefix(1);
    int width = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    if (error != std::errc{} || end != digits.data() + digits.size() || width <= 0 || width > 64)
        return std::nullopt;
    return width;
}

// The TOTAL_ERR_* line of an aer_dev_* file, else the sum of its counters.
std::optional<std::uint64_t> readAerTotal(const fs::path& file)
{
    const std::optional<std::string> text = readText(file);
    if (!text)
        return std::nullopt;
    std::istringstream lines(*text);
    std::string name;
    std::uint64_t value = 0;
    std::uint64_t sum = 0;
    bool any = false;
    // A total returns at once, so it is not added to the counters: counts of 2 and 3 without a
    // total give 5. A file without a single pair gives nothing, not 0.
    while (lines >> name >> value) {
        if (name.rfind("TOTAL_ERR_", 0) == 0)
            return value;
        sum += value;
        any = true;
    }
    return any ? std::optional<std::uint64_t>(sum) : std::nullopt;
}

std::string hexDigits(std::uint64_t value, int width)
{
    std::string digits(static_cast<std::size_t>(width), '0');
    // Fills from the right and stops when the value runs out: 0x58000 at width 6 gives 058000.
    for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4)
        digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
    return digits;
}

} // namespace

// Gives the full lower-case form, the one sysfs names its folders by: "0A:1F.7" becomes
// "0000:0a:1f.7". Other text, a one-digit bus included, gives nothing.
std::optional<std::string> parseAddress(std::string_view text)
{
    // [DDDD:]BB:DD.F with hexadecimal fields and a function 0 to 7.
    std::string_view domain = "0000";
    const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    if (colons == 2) {
        const std::size_t first = text.find(':');
        domain = text.substr(0, first);
        text.remove_prefix(first + 1);
    } else if (colons != 1) {
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot < colon)
        return std::nullopt;
    const std::string_view bus = text.substr(0, colon);
    const std::string_view slot = text.substr(colon + 1, dot - colon - 1);
    const std::string_view function = text.substr(dot + 1);
    if (domain.size() != 4 || !isHex(domain) || bus.size() != 2 || !isHex(bus) ||
        slot.size() != 2 || !isHex(slot) || function.size() != 1 || function[0] < '0' ||
        function[0] > '7')
        return std::nullopt;
    // A slot (device number) has five bits.
    if (*parseHex(slot) > 0x1F)
        return std::nullopt;
    return lower(domain) + ':' + lower(bus) + ':' + lower(slot) + '.' + std::string(function);
}

// An address is joined to devicesRoot. A path is kept as given and only its label is worked out,
// from its own name or else from the folder it leads to; failing both, the text is the label.
// Whether the folder exists is left to describeDevice.
DeviceRef resolveDevice(const std::string& text, const fs::path& devicesRoot)
{
    if (const std::optional<std::string> address = parseAddress(text))
        return {devicesRoot / *address, *address};
    const fs::path folder(text);
    // A device's folder is named by its address, and so is the folder behind a sysfs link.
    auto addressName = [](const fs::path& path) -> std::optional<std::string> {
        fs::path name = path.lexically_normal();
        if (name.filename().empty())
            name = name.parent_path();
        const std::string base = name.filename().string();
        // Equality demands the full form: a folder called "03:00.0" parses, but that is not a name
        // sysfs gives.
        if (const std::optional<std::string> address = parseAddress(base); address == base)
            return address;
        return std::nullopt;
    };
    if (const std::optional<std::string> address = addressName(folder))
        return {folder, *address};
    std::error_code error;
    if (const fs::path real = fs::canonical(folder, error); !error)
        if (const std::optional<std::string> address = addressName(real))
            return {folder, *address};
    return {folder, text};
}

// Where the BAR begins within its mapping. On sysfs the mapping starts on a page boundary, so a
// start of 0xf7d00100 with 4096-byte pages gives 256; with another file the BAR begins at its
// first byte, which gives 0.
std::uint64_t barStartInMapping(const Bar& bar, std::uint64_t pageSize, bool onSysfs)
{
    return onSysfs && pageSize > 0 ? bar.start % pageSize : 0;
}

// Gives nothing only when the folder is missing or is no directory. Other failures leave single
// fields empty, so a caller must still check that bars were read.
std::optional<DeviceInfo> describeDevice(const DeviceRef& ref)
{
    std::error_code error;
    const fs::file_status status = fs::status(ref.folder, error);
    DeviceInfo info;
    info.ref = ref;
    // A folder behind a closed parent may well exist: it is returned with EACCES and no bars,
    // which checkDevice turns into a permission message instead of "No such device".
    if (error == std::errc::permission_denied) {
        info.tableError = EACCES;
        return info;
    }
    if (!fs::is_directory(status))
        return std::nullopt;
    info.vendor = readHexFile<std::uint16_t>(ref.folder / "vendor");
    info.device = readHexFile<std::uint16_t>(ref.folder / "device");
    info.classCode = readHexFile<std::uint32_t>(ref.folder / "class");
    if (std::optional<std::vector<Bar>> bars =
            readResourceTable(ref.folder / "resource", &info.tableError)) {
        info.bars = std::move(*bars);
        for (std::size_t i = 0; i < info.bars.size(); ++i) {
            const fs::path file = ref.folder / ("resource" + std::to_string(i));
            // A BAR without a resource file is normal, so an error here just leaves fileSize as it
            // was.
            if (const std::uintmax_t bytes = fs::file_size(file, error); !error)
                info.bars[i].fileSize = bytes;
        }
    }
    info.memorySpaceEnabled = readMemorySpaceEnabled(ref.folder / "config");
    info.link = readLink(ref);
    info.aer = readAerCounters(ref);
    return info;
}

LinkState readLink(const DeviceRef& ref)
{
    return {readSpeed(ref.folder / "current_link_speed"),
            readWidth(ref.folder / "current_link_width"), readSpeed(ref.folder / "max_link_speed"),
            readWidth(ref.folder / "max_link_width")};
}

AerCounters readAerCounters(const DeviceRef& ref)
{
    return {readAerTotal(ref.folder / "aer_dev_correctable"),
            readAerTotal(ref.folder / "aer_dev_nonfatal"),
            readAerTotal(ref.folder / "aer_dev_fatal")};
}

// Shows the present link against the best it can do, as in "trained 5.0 GT/s x4 of 8.0 GT/s x8".
// With only the maximum known it says "at most", and with nothing known it is empty.
std::string formatLink(const LinkState& link)
{
    auto both = [](const std::optional<std::string>& speed, const std::optional<int>& width) {
        std::string text = speed.value_or("");
        if (width)
            text += (text.empty() ? "x" : " x") + std::to_string(*width);
        return text;
    };
    const std::string now = both(link.speed, link.width);
    const std::string most = both(link.maxSpeed, link.maxWidth);
    if (now.empty())
        return most.empty() ? std::string() : "at most " + most;
    return "trained " + now + (most.empty() ? std::string() : " of " + most);
}

// A missing counter is left out while a zero is shown: no correctable count, 0 non-fatal and 2
// fatal give "AER 0 non-fatal, 2 fatal".
std::string formatAer(const AerCounters& aer)
{
    std::string text;
    auto add = [&text](const std::optional<std::uint64_t>& n, const char* kind) {
        if (n)
            text += (text.empty() ? "" : ", ") + std::to_string(*n) + " " + kind;
    };
    add(aer.correctable, "correctable");
    add(aer.nonFatal, "non-fatal");
    add(aer.fatal, "fatal");
    return text.empty() ? text : "AER " + text;
}

std::vector<DeviceInfo> listDevices(const fs::path& devicesRoot)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(devicesRoot, error))
        names.push_back(entry.path().filename().string());
    // Directory order is arbitrary. Full addresses have lower-case fields of fixed width, so
    // sorting them as text puts them in address order.
    std::sort(names.begin(), names.end());
    std::vector<DeviceInfo> devices;
    for (const std::string& name : names) {
        const std::string label = parseAddress(name).value_or(name);
        if (std::optional<DeviceInfo> info = describeDevice({devicesRoot / name, label}))
            devices.push_back(std::move(*info));
    }
    return devices;
}

std::string formatSize(std::uint64_t bytes)
{
    return byteSizeText(bytes);
}

std::string formatIds(const DeviceInfo& info)
{
    auto id = [](const std::optional<std::uint16_t>& v) { return v ? hexDigits(*v, 4) : "?"; };
    return id(info.vendor) + ':' + id(info.device);
}

std::string formatClass(const DeviceInfo& info)
{
    return info.classCode ? hexDigits(*info.classCode, 6) : "?";
}

std::string formatBar(int index, const Bar& bar)
{
    std::string text = "BAR " + std::to_string(index) + ": ";
    switch (bar.kind) {
    case Bar::Kind::Unused:
        return text + "unused";
    case Bar::Kind::IoPorts:
        return text + "I/O ports";
    case Bar::Kind::Memory:
        break;
    }
    if (bar.disabled)
        return text + "disabled";
    if (bar.reachable() < bar.size)
        text += formatSize(bar.reachable()) + " reachable of ";
    text += formatSize(bar.size);
    if (bar.is64Bit)
        text += ", 64-bit";
    if (bar.prefetchable)
        text += ", prefetchable";
    return text;
}

std::string formatListLine(const DeviceInfo& info)
{
    std::string line = info.ref.label + "  " + formatIds(info) + "  class " + formatClass(info);
    std::string bars;
    // The index comes from the full table, so skipped slots leave gaps and the numbers still match
    // the resource files.
    for (std::size_t i = 0; i < info.bars.size(); ++i) {
        if (!info.bars[i].usableMemory())
            continue;
        bars += bars.empty() ? "  " : "; ";
        bars += formatBar(static_cast<int>(i), info.bars[i]);
    }
    line += bars.empty() ? "  no memory BARs" : bars;
    if (const std::string link = formatLink(info.link); !link.empty())
        line += "  link " + link;
    if (const std::string aer = formatAer(info.aer); !aer.empty())
        line += "  " + aer;
    return line;
}

} // namespace pci
