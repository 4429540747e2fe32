/*
 * Builds a PCI device's sysfs folder out of plain files, spoils single files on request, and reads
 * files back for comparison. makeUnder() writes the identity files, then walks seven slots, adding
 * a line to the resource table for each and a filled resource file for those in use. The extra
 * attributes go in last, so withPcieLink() has an effect only when called before makeUnder().
 */
#include "fake_pci_device.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string hex(std::uint64_t value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

fs::path FakeDevice::makeUnder(const fs::path& parent) const
{
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    writeText(folder / "vendor", hex(vendor, 4) + "\n");
    writeText(folder / "device", hex(device, 4) + "\n");
    writeText(folder / "class", hex(classCode, 6) + "\n");

    std::string table;
    for (std::size_t i = 0; i < 7; ++i) {
        // Slots past the end of bars count as Unused, so the table has seven lines whatever the
        // device: with two BARs, slots 2 to 6 are zeros.
        const FakeBar bar = i < bars.size() ? bars[i] : FakeBar{FakeBar::Kind::Unused};
        std::uint64_t flags = 0;
        switch (bar.kind) {
        case FakeBar::Kind::Memory:
            flags = 0x40200;
            break;
        case FakeBar::Kind::IoPorts:
            flags = 0x40101;
            break;
        case FakeBar::Kind::Disabled:
            flags = 0x10040200;
            break;
        case FakeBar::Kind::Unused:
            break;
        }
        if (bar.is64Bit)
            flags |= 0x100004;
        if (bar.prefetchable)
            flags |= 0x2008;
        const bool used = bar.kind != FakeBar::Kind::Unused;
        const std::uint64_t start = used ? bar.start : 0;
        // The end address is inclusive: 1024 bytes from 0xfe000000 end at 0xfe0003ff. A size of
        // zero gives 0, as start - 1 would be no range.
        const std::uint64_t end = used && bar.size > 0 ? bar.start + bar.size - 1 : 0;
        table += hex(start, 16) + ' ' + hex(end, 16) + ' ' + hex(flags, 16) + '\n';
        if (used) {
            std::ofstream file(folder / ("resource" + std::to_string(i)), std::ios::binary);
            const std::string bytes(bar.size, static_cast<char>(fill));
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file)
                throw std::runtime_error("cannot write the resource files of " + name);
        }
    }
    writeText(folder / "resource", table);
    // Written after the standard files and truncating, so an attribute named like one of them
    // replaces it.
    for (const auto& [file, text] : attributes)
        writeText(folder / file, text);
    return folder;
}

void makeHostile(const fs::path& file, HostileFile how)
{
    // mkfifo() and create_symlink() fail on a path that exists, so the old file goes first; a
    // missing one is no error.
    fs::remove(file);
    switch (how) {
    case HostileFile::Fifo:
        if (mkfifo(file.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the FIFO " + file.string());
        return;
    case HostileFile::Sparse4GiB:
        writeText(file, "0x1f7a\n");
        // Growing the file stores no data: after the seven bytes of text it reads as zeros up to 4
        // GiB.
        fs::resize_file(file, std::uintmax_t{4} << 30);
        return;
    case HostileFile::LinkToZero:
        fs::create_symlink("/dev/zero", file);
        return;
    }
}

static std::string aerFile(const char* first, const char* total, std::uint64_t count)
{
    // As the kernel writes them: one line per error kind, then the total.
    return std::string(first) + " 0\n" + total + " " + std::to_string(count) + "\n";
}

FakeDevice& FakeDevice::withPcieLink(std::uint64_t correctable, std::uint64_t nonFatal,
                                     std::uint64_t fatal)
{
    attributes["current_link_speed"] = "5.0 GT/s PCIe\n";
    attributes["current_link_width"] = "4\n";
    attributes["max_link_speed"] = "8.0 GT/s PCIe\n";
    attributes["max_link_width"] = "8\n";
    attributes["aer_dev_correctable"] = aerFile("RxErr", "TOTAL_ERR_COR", correctable);
    attributes["aer_dev_nonfatal"] = aerFile("Undefined", "TOTAL_ERR_NONFATAL", nonFatal);
    attributes["aer_dev_fatal"] = aerFile("Undefined", "TOTAL_ERR_FATAL", fatal);
    return *this;
}

std::vector<std::uint8_t> fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an exception.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint32_t> fileWords(const fs::path& file)
{
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    std::vector<std::uint32_t> words(bytes.size() / 4);
    // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would
    // overflow int. One to three bytes left over at the end are dropped.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                   std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    return words;
}
