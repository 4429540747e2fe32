#pragma once

#include "components/sysfs_pci/device_problem.h"
#include "components/sysfs_pci/pci_device.h"
#include "contracts/sdram_access.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

// MemProbe on the PCI device the user named (an address or a device's folder): the
// component's factory and the read-only view shown beside the window. The component puts its
// first write of a session to the user through the window's question.
struct PciChoice
{
    using AskUser = std::function<bool(const std::string& question)>;
    std::function<std::unique_ptr<SdramAccess>(AskUser askUser)> createSdram;
    std::unique_ptr<QWidget> view;
};
PciChoice choosePciDevice(const QString& device,
                          const std::filesystem::path& devicesRoot = pci::kSysfsDevices);

// MemProbe as PciSdram's messages name it.
pci::Teller memProbeTeller();

// DisplayMessage's way from PciSdram to the window: queued on the GUI thread's event loop.
void postToGuiThread(std::function<void()> deliver);

// One line per device under devicesRoot on out; the exit status.
int printPciDevices(std::ostream& out, std::ostream& err,
                    const std::filesystem::path& devicesRoot = pci::kSysfsDevices);
