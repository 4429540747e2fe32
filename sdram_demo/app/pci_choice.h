#pragma once

#include "contracts/sdram_access.h"
#include "pci_sdram/pci_device.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>

// MemProbe on the PCI device the user named (an address or a device's folder): the
// component's factory and the read-only view shown beside the window. The component's first
// write of a session is put to the user in a Yes/No box.
struct PciChoice
{
    std::function<std::unique_ptr<SdramAccess>()> createSdram;
    std::unique_ptr<QWidget> view;
};
PciChoice choosePciDevice(const QString& device,
                          const std::filesystem::path& devicesRoot = pci::kSysfsDevices);

// DisplayMessage's way from PciSdram to the window: queued on the GUI thread's event loop.
void postToGuiThread(std::function<void()> deliver);

// The Yes/No box of a write's confirmation, titled MemProbe, No by default.
bool askToWrite(const std::string& question);

// One line per device under devicesRoot on out; the exit status.
int printPciDevices(std::ostream& out, std::ostream& err,
                    const std::filesystem::path& devicesRoot = pci::kSysfsDevices);
