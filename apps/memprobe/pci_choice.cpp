/*
 * Connects the PCI component to the program and prints the device list. choosePciDevice resolves
 * the user's text once and gives the same reference to the view, made at once, and to the factory,
 * which makes the PciSdram when called.
 */
#include "apps/memprobe/pci_choice.h"

#include "components/pci_sdram/pci_sdram.h"
#include "components/pci_sdram_view/pci_device_view.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <ostream>
#include <system_error>
#include <utility>

PciChoice choosePciDevice(const QString& device, const std::filesystem::path& devicesRoot)
{
    const pci::DeviceRef ref = pci::resolveDevice(device.toStdString(), devicesRoot);
    PciChoice choice;
    // The reference is captured by value because the factory outlives this call.
    choice.createSdram = [ref](PciChoice::AskUser askUser) -> std::unique_ptr<SdramAccess> {
        return std::make_unique<PciSdram>(ref, std::move(askUser), postToGuiThread,
                                          memProbeTeller());
    };
    choice.view = std::make_unique<PciDeviceView>(ref, pci::describeDevice(ref));
    return choice;
}

pci::Teller memProbeTeller()
{
    return {"MemProbe", "MemProbe --list-pci lists the PCI devices of this machine."};
}

void postToGuiThread(std::function<void()> deliver)
{
    // Queued even when called on the GUI thread, so deliver never runs inside this call. The
    // application object must exist.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver),
                              Qt::QueuedConnection);
}

int printPciDevices(std::ostream& out, std::ostream& err, const std::filesystem::path& devicesRoot)
{
    std::error_code error;
    // With the error_code overload a path that cannot be examined gives false instead of throwing.
    if (!std::filesystem::is_directory(devicesRoot, error)) {
        err << "MemProbe: cannot list the PCI devices: " << devicesRoot.string()
            << " does not exist (no PCI bus, or sysfs is not mounted).\n";
        return 1;
    }
    const std::vector<pci::DeviceInfo> devices = pci::listDevices(devicesRoot);
    // An empty list is only remarked on; the status is still 0.
    if (devices.empty())
        err << "MemProbe: " << devicesRoot.string() << " lists no PCI device.\n";
    for (const pci::DeviceInfo& info : devices)
        out << pci::formatListLine(info) << '\n';
    out.flush();
    return 0;
}
