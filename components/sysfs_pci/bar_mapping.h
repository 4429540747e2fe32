#pragma once

#include "components/sysfs_pci/pci_device.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace pci {

// Why a BAR's resource file was not mapped.
struct MapFailure
{
    enum class Kind
    {
        None,
        // The user may not open the file for reading and writing.
        Permission,
        // Root, refused all the same: the kernel is locked down (Secure Boot).
        Lockdown,
        // The file holds no memory.
        Empty,
        // Opening, examining or mapping failed for another reason.
        Failed
    };
    Kind kind = Kind::None;
    // The errno value of the step that failed (0 for Empty).
    int error = 0;
    // "opening", "examining" or "mapping".
    std::string step;
    std::filesystem::path path;

    // strerror(error).
    std::string reason() const;
};

// One BAR of a device mapped for reading and writing through the resource file of its sysfs
// folder, for as long as the object lives. On sysfs the mapping starts at the page holding
// the BAR's start; base() is the BAR's first byte either way.
class BarMapping
{
public:
    BarMapping() = default;
    ~BarMapping();
    BarMapping(BarMapping&& other) noexcept;
    BarMapping& operator=(BarMapping&& other) noexcept;
    BarMapping(const BarMapping&) = delete;
    BarMapping& operator=(const BarMapping&) = delete;

    // Maps resource<bar> of folder. The file's size is what can be mapped, the table's where
    // it says less, and limit caps both; the size is rounded down to whole 32-bit words. An
    // unmapped object, and the reason in failure, when it cannot be.
    static BarMapping map(const std::filesystem::path& folder, int bar, const Bar& described,
                          std::uint64_t limit, MapFailure* failure);

    bool isMapped() const { return m_address != nullptr; }
    volatile std::uint8_t* base() const { return m_base; }
    // The bytes of the BAR that may be reached; 0 when unmapped.
    std::uint64_t size() const { return m_size; }
    void unmap();

private:
    void* m_address = nullptr;
    std::size_t m_length = 0;
    volatile std::uint8_t* m_base = nullptr;
    std::uint64_t m_size = 0;
};

// The file a BAR is mapped through, in a device's folder.
std::filesystem::path resourceFile(const std::filesystem::path& folder, int bar);

} // namespace pci
