/*
 * Maps one BAR through its resource file so that it can be read and written as plain memory. map()
 * opens the file, sizes it, maps it and closes the descriptor, since the mapping outlives it; a
 * step that fails goes through one helper that fills in the reason. The object owns its mapping: a
 * move empties the source, so munmap runs once for each mapping.
 */
#include "components/sysfs_pci/bar_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pci {

namespace {

// statfs's name for sysfs (SYSFS_MAGIC).
constexpr decltype(statfs::f_type) kSysfsMagic = 0x62656572;

MapFailure::Kind kindOf(int error)
{
    // Must come before the next test, which takes EPERM too. For root only EPERM means lockdown;
    // EACCES still counts as Permission.
    if (error == EPERM && geteuid() == 0)
        return MapFailure::Kind::Lockdown;
    if (error == EACCES || error == EPERM)
        return MapFailure::Kind::Permission;
    return MapFailure::Kind::Failed;
}

} // namespace

std::string MapFailure::reason() const
{
    return std::strerror(error);
}

std::filesystem::path resourceFile(const std::filesystem::path& folder, int bar)
{
    return folder / ("resource" + std::to_string(bar));
}

BarMapping::~BarMapping()
{
    unmap();
}

BarMapping::BarMapping(BarMapping&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)),
      m_length(std::exchange(other.m_length, 0)), m_base(std::exchange(other.m_base, nullptr)),
      m_size(std::exchange(other.m_size, 0))
{}

BarMapping& BarMapping::operator=(BarMapping&& other) noexcept
{
    if (this != &other) {
        // The target's own mapping goes first, or overwriting m_address would leak it; the
        // self-move test keeps unmap() from releasing what is being kept.
        unmap();
        m_address = std::exchange(other.m_address, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_base = std::exchange(other.m_base, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void BarMapping::unmap()
{
    if (m_address)
        munmap(m_address, m_length);
    m_address = nullptr;
    m_length = 0;
    m_base = nullptr;
    m_size = 0;
}

BarMapping BarMapping::map(const std::filesystem::path& folder, int bar, const Bar& described,
                           std::uint64_t limit, MapFailure* failure)
{
    MapFailure ignored;
    MapFailure& why = failure ? *failure : ignored;
    why = MapFailure{};
    why.path = resourceFile(folder, bar);
    auto failed = [&why](const char* step, int error) {
        why.kind = kindOf(error);
        why.error = error;
        why.step = step;
        return BarMapping{};
    };

    const int fd = ::open(why.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return failed("opening", errno);
    struct stat about = {};
    struct statfs where = {};
    if (fstat(fd, &about) != 0 || fstatfs(fd, &where) != 0) {
        // Saved because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return failed("examining", error);
    }
    std::uint64_t bytes = static_cast<std::uint64_t>(std::max<off_t>(about.st_size, 0));
    if (described.size > 0)
        bytes = std::min(bytes, described.size);
    // Dividing and multiplying drops a partial word: a file of 4098 bytes gives 4096, and one of 3
    // gives 0, which is Empty.
    bytes = std::min(bytes, limit) / 4 * 4;
    if (bytes == 0) {
        ::close(fd);
        why.kind = MapFailure::Kind::Empty;
        return BarMapping{};
    }
    const std::uint64_t inPage = barStartInMapping(
        described, static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), where.f_type == kSysfsMagic);
    // mmap starts at file offset 0, so the bytes before the BAR count too: with inPage 256 and
    // bytes 4096 the length is 4352, and unmap() needs that same length.
    const std::size_t length = static_cast<std::size_t>(inPage + bytes);
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        return failed("mapping", error);
    BarMapping mapping;
    mapping.m_address = address;
    mapping.m_length = length;
    mapping.m_base = static_cast<volatile std::uint8_t*>(address) + inPage;
    mapping.m_size = bytes;
    return mapping;
}

} // namespace pci
