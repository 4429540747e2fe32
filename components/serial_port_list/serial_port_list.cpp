#include "components/serial_port_list/serial_port_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace serialports {

namespace {

// A sysfs attribute's first line. Opened without blocking and read up to a small bound:
// a folder that is not what it seems (a FIFO, an endless file) must not hang the listing.
std::string attribute(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info = {};
    std::array<char, 256> buffer = {};
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (got <= 0)
        return {};
    std::string text(buffer.data(), static_cast<std::size_t>(got));
    text = text.substr(0, text.find('\n'));
    // Shown to a person: no control characters.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return text;
}

bool isSerialName(const std::string& name)
{
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
        const std::string p = prefix;
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

// ttyS2 before ttyS10: the letters, then the number.
bool byName(const PortInfo& a, const PortInfo& b)
{
    const auto split = [](const std::string& s) {
        const std::size_t digits = s.find_first_of("0123456789");
        return std::pair{s.substr(0, digits), std::atol(s.c_str() + digits)};
    };
    return split(a.name) < split(b.name);
}

// The USB device a tty hangs from: the nearest folder above its device with idVendor.
fs::path usbDeviceOf(const fs::path& device, const fs::path& sys)
{
    std::error_code error;
    for (fs::path p = device; !p.empty() && p != sys && p != p.root_path(); p = p.parent_path()) {
        if (fs::exists(p / "idVendor", error))
            return p;
    }
    return {};
}

// Whether the lock file of a port (as QSerialPort and most terminal programs leave it)
// names a process that is still alive.
bool lockedByALiveProcess(const fs::path& lock)
{
    const std::string text = attribute(lock);
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Each kernel name with the /dev/serial/by-id link that leads to it.
std::map<std::string, fs::path> byIdLinks(const fs::path& dev)
{
    std::map<std::string, fs::path> links;
    std::error_code error;
    const fs::path folder = dev / "serial" / "by-id";
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path target = fs::read_symlink(it->path(), error);
        if (error) {
            error.clear();
            continue;
        }
        links.emplace(target.filename().string(), it->path());
    }
    return links;
}

} // namespace

std::vector<PortInfo> listSerialPorts(const Roots& roots)
{
    std::vector<PortInfo> ports;
    const std::map<std::string, fs::path> byId = byIdLinks(roots.dev);
    std::error_code error;
    const fs::path sys = fs::weakly_canonical(roots.sys, error);
    const fs::path classTty = roots.sys / "class" / "tty";
    for (fs::directory_iterator it(classTty, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isSerialName(name))
            continue;
        const fs::path node = roots.dev / name;
        std::error_code missing;
        if (!fs::exists(node, missing))
            continue;
        // A built-in UART slot that nothing answers has type 0.
        if (name.rfind("ttyS", 0) == 0 && attribute(it->path() / "type") == "0")
            continue;
        PortInfo port;
        port.name = name;
        const auto link = byId.find(name);
        port.path = (link != byId.end() ? link->second : node).string();
        std::error_code noDevice;
        const fs::path device = fs::canonical(it->path() / "device", noDevice);
        if (!noDevice) {
            std::error_code noDriver;
            port.driver = fs::read_symlink(device / "driver", noDriver).filename().string();
            if (const fs::path usb = usbDeviceOf(device, sys); !usb.empty()) {
                port.manufacturer = attribute(usb / "manufacturer");
                port.product = attribute(usb / "product");
                port.serialNumber = attribute(usb / "serial");
            }
        }
        port.inUse = lockedByALiveProcess(roots.locks / ("LCK.." + name));
        port.accessible = ::access(node.c_str(), R_OK | W_OK) == 0;
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), byName);
    return ports;
}

std::string describe(const PortInfo& port)
{
    std::string text = port.path;
    std::string what;
    for (const std::string* part : {&port.manufacturer, &port.product}) {
        if (!part->empty())
            what += (what.empty() ? "" : " ") + *part;
    }
    if (!port.serialNumber.empty())
        what += (what.empty() ? "serial " : ", serial ") + port.serialNumber;
    if (!what.empty())
        text += " \u2014 " + what;
    if (!port.driver.empty())
        text += " (" + port.driver + ")";
    if (port.inUse)
        text += ", in use";
    if (!port.accessible)
        text += ", no permission";
    return text;
}

} // namespace serialports
