/*
 * Turns the device the user named into a factory for the SDRAM component and a widget that
 * describes it, and prints the device list for the command line. The name is resolved once, so the
 * factory and the view refer to the same device. Each PciSdram gets the two free functions as
 * hooks, one to ask before writing and one to reach the GUI thread.
 */
#include "sdram_demo/app/pci_choice.h"

#include "pci_sdram/gui/pci_device_view.h"
#include "pci_sdram/pci_sdram.h"

#include <QApplication>
#include <QMessageBox>

#include <ostream>
#include <system_error>

PciChoice choosePciDevice(const QString& device, const std::filesystem::path& devicesRoot)
{
    const pci::DeviceRef ref = pci::resolveDevice(device.toStdString(), devicesRoot);
    PciChoice choice;
    // The factory can run after this function has returned, so it keeps its own copy of ref.
    choice.createSdram = [ref]() -> std::unique_ptr<SdramAccess> {
        return std::make_unique<PciSdram>(ref, askToWrite, postToGuiThread);
    };
    choice.view = std::make_unique<PciDeviceView>(ref, pci::describeDevice(ref));
    return choice;
}

void postToGuiThread(std::function<void()> deliver)
{
    // Queued even when the caller is already on the GUI thread, so deliver never runs inside this
    // call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver),
                              Qt::QueuedConnection);
}

bool askToWrite(const std::string& question)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("MemProbe"),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    // Escape, or closing the box, counts as No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int printPciDevices(std::ostream& out, std::ostream& err, const std::filesystem::path& devicesRoot)
{
    std::error_code error;
    if (!std::filesystem::is_directory(devicesRoot, error)) {
        err << "MemProbe: cannot list the PCI devices: " << devicesRoot.string()
            << " does not exist (no PCI bus, or sysfs is not mounted).\n";
        return 1;
    }
    const std::vector<pci::DeviceInfo> devices = pci::listDevices(devicesRoot);
    // An empty list is still a success: only err gets a note, and the status is 0.
    if (devices.empty())
        err << "MemProbe: " << devicesRoot.string() << " lists no PCI device.\n";
    for (const pci::DeviceInfo& info : devices)
        out << pci::formatListLine(info) << '\n';
    out.flush();
    return 0;
}
