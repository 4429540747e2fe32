/*
 * Turns what is known of a device, or a failed mapping of it, into a status and a sentence for the
 * user. checkDevice works on a DeviceInfo read earlier and opens no file itself; mappingProblem
 * takes over once BarMapping::map has filled in a MapFailure. A default DeviceProblem, which
 * converts to false, means that no cause was found.
 */
#include "components/sysfs_pci/device_problem.h"

#include <cerrno>
#include <cstring>

namespace pci {

namespace {

DeviceProblem problem(DeviceProblem::Status status, std::string message)
{
    return {status, std::move(message)};
}

// "resource0 and resource1", "resource0, resource2 and resource3".
std::string resourceFiles(const std::vector<int>& bars)
{
    std::string list;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // With bars 0, 2 and 3, i = 1 gets a comma and i = 2, the last, gets "and"; two bars get
        // "and" alone.
        if (i > 0)
            list += i + 1 == bars.size() ? " and " : ", ";
        list += "resource" + std::to_string(bars[i]);
    }
    return list;
}

} // namespace

std::string barName(const DeviceRef& ref, int bar)
{
    return "BAR " + std::to_string(bar) + " of " + ref.label;
}

// Returns the first cause found, and later tests lean on earlier ones: info is dereferenced only
// after the test for its absence, and its bars are indexed only once the table is known to be
// non-empty. The numbers in bars must be 0 to 5, as they index that table directly.
DeviceProblem checkDevice(const DeviceRef& ref, const std::optional<DeviceInfo>& info,
                          const std::vector<int>& bars, const Teller& teller)
{
    const std::string& program = teller.program;
    if (ref.folder.empty())
        return problem(DeviceProblem::NoSuchDevice, "No such device: no PCI device was named.");
    if (!info)
        return problem(DeviceProblem::NoSuchDevice,
                       "No such device: there is no PCI device " + ref.label + " (no folder " +
                           ref.folder.string() + "). " + teller.listing);
    // An empty table means that it could not be read, since a readable one is padded to six
    // entries; tableError then tells why.
    if (info->bars.empty() && (info->tableError == EACCES || info->tableError == EPERM))
        return problem(DeviceProblem::PermissionDenied,
                       "Permission denied: this user may not read " +
                           (ref.folder / "resource").string() + " (" +
                           std::strerror(info->tableError) + "), so the BARs of " + ref.label +
                           " are unknown. Run " + program +
                           " as root or grant access to the device's folder.");
    if (info->bars.empty() && (info->tableError == EINVAL || info->tableError == EFBIG))
        return problem(
            DeviceProblem::NoSuchDevice,
            "No such device: " + ref.folder.string() +
                " is not a PCI device's folder (its resource table " +
                (info->tableError == EINVAL ? "is not a regular file" : "holds more than a page") +
                ").");
    if (info->bars.empty())
        return problem(DeviceProblem::NoSuchDevice,
                       "No such device: " + ref.folder.string() +
                           " is not a PCI device's folder (it has no readable resource table).");
    for (const int bar : bars) {
        const Bar& b = info->bars[static_cast<std::size_t>(bar)];
        // Tested before usableMemory() so that a port window gets its own status and not Disabled.
        if (b.kind == Bar::Kind::IoPorts)
            return problem(DeviceProblem::IoPortWindow,
                           barName(ref, bar) + " is an I/O port window, not memory: " + program +
                               " reaches memory BARs only.");
        if (!b.usableMemory()) {
            // A 64-bit BAR takes the slot above it for its upper half.
            const bool takenBy64Bit =
                bar > 0 && info->bars[static_cast<std::size_t>(bar - 1)].is64Bit;
            // With a 64-bit BAR 0, asking for BAR 1 adds that BAR 0 takes its place; BAR 0 itself
            // has no slot below it to look at.
            return problem(DeviceProblem::Disabled,
                           barName(ref, bar) + " is disabled: the device decodes no memory there" +
                               (takenBy64Bit ? " (BAR " + std::to_string(bar - 1) +
                                                   " is 64 bits wide and takes its place)."
                                             : std::string(".")));
        }
    }
    // memorySpaceEnabled is optional: an unknown state does not equal false, so it passes and only
    // a known "off" stops here.
    if (info->memorySpaceEnabled == false)
        return problem(DeviceProblem::Disabled, ref.label +
                                                    " is disabled: its memory space is switched "
                                                    "off. Enable it first, as root: echo 1 > " +
                                                    (ref.folder / "enable").string());
    return {};
}

DeviceProblem mappingProblem(const DeviceRef& ref, int bar, const MapFailure& failure,
                             const std::vector<int>& bars, const std::string& program)
{
    const std::string path = failure.path.string();
    const std::string reason = failure.reason();
    switch (failure.kind) {
    // Running as root is no remedy here, so the advice that uses program and bars is left out.
    case MapFailure::Kind::Lockdown:
        return problem(DeviceProblem::PermissionDenied,
                       "Permission denied: the kernel does not let even root map " +
                           barName(ref, bar) + " (" + path + ", " + reason +
                           "). Kernel lockdown, as under Secure Boot, is the usual cause.");
    case MapFailure::Kind::Permission:
        return problem(DeviceProblem::PermissionDenied,
                       "Permission denied: this user may not map " + barName(ref, bar) + " (" +
                           path + ") for reading and writing (" + reason + "). Run " + program +
                           " as root or grant access to the resource files " + resourceFiles(bars) +
                           ".");
    // error is 0 for this kind, so reason would explain nothing and is left out.
    case MapFailure::Kind::Empty:
        return problem(DeviceProblem::Disabled,
                       barName(ref, bar) + " is disabled: " + path + " holds no memory.");
    case MapFailure::Kind::None:
        return {};
    // Leaves the switch for the general message below, the one that names the step.
    case MapFailure::Kind::Failed:
        break;
    }
    return problem(DeviceProblem::NotMappable, barName(ref, bar) +
                                                   " cannot be mapped: " + failure.step + " " +
                                                   path + " failed (" + reason + ").");
}

} // namespace pci
