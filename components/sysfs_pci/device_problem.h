#pragma once

#include "components/sysfs_pci/bar_mapping.h"
#include "components/sysfs_pci/pci_device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pci {

// Why a component cannot reach the BARs it needs, as the status its open yields and the
// message that tells the user. The statuses are the same for every component on this layer.
struct DeviceProblem
{
    enum Status : std::int32_t
    {
        None = 1,
        NoSuchDevice = 2,
        IoPortWindow = 3,
        Disabled = 4,
        PermissionDenied = 5,
        NotMappable = 6
    };
    Status status = None;
    std::string message;

    explicit operator bool() const { return status != None; }
};

// Who tells the user of a problem: the program's name ("MemProbe reaches memory BARs only")
// and one sentence on how its user finds this machine's devices.
struct Teller
{
    std::string program;
    std::string listing;
};

// Checks the device's folder before anything is mapped: that it exists and has a readable
// resource table, that each BAR in bars is enabled memory, that its memory space is on.
DeviceProblem checkDevice(const DeviceRef& ref, const std::optional<DeviceInfo>& info,
                          const std::vector<int>& bars, const Teller& teller);

// What a failed mapping of BAR bar means to the user; bars are every BAR the component maps,
// named in the permission advice.
DeviceProblem mappingProblem(const DeviceRef& ref, int bar, const MapFailure& failure,
                             const std::vector<int>& bars, const std::string& program);

// "BAR 1 of 0000:03:00.0".
std::string barName(const DeviceRef& ref, int bar);

} // namespace pci
