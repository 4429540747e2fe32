/*
 * Builds a window that describes a PCI device and its first two BARs from the information passed
 * in. The work is done once, in the constructor: deviceBox supplies the upper box, and a loop adds
 * one row per BAR to the lower one. Nothing is kept for later updates, so the texts show the state
 * at construction.
 */
#include "components/pci_sdram_view/pci_device_view.h"

#include "components/pci_device_box/pci_device_box.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <cstring>

PciDeviceView::PciDeviceView(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PciDeviceView"));
    setWindowTitle(QStringLiteral("PCI Device"));
    // Beside the program, never in its way, as the virtual SDRAM's view.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Left open on its own, this window does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    // No form is asked for, because the BAR rows go into a box of their own.
    QGroupBox* device = pciview::deviceBox(ref, info, this, nullptr);

    auto* windows = new QGroupBox(QStringLiteral("Memory windows"), this);
    windows->setObjectName(QStringLiteral("frmBars"));
    auto* windowsForm = new QFormLayout(windows);
    for (int bar = 0; bar < 2; ++bar) {
        std::string text = "unknown";
        // The text has three outcomes: plain "unknown" without a device or a recorded error, the
        // system's error text when the table could not be read, and the formatted BAR when there
        // is a table.
        if (info && info->bars.empty() && info->tableError != 0)
            text = std::string("unknown: the resource table cannot be read (") +
                   std::strerror(info->tableError) + ")";
        // Only emptiness is tested, so a table that is not empty must have entries for both BAR 0
        // and BAR 1.
        if (info && !info->bars.empty()) {
            // "BAR 0: 1 KiB" without its "BAR 0: ", which the row's caption gives.
            text = pci::formatBar(bar, info->bars[static_cast<std::size_t>(bar)]);
            text = text.substr(text.find(": ") + 2);
        }
        const std::string name = "lblBar" + std::to_string(bar);
        pciview::addValueRow(windowsForm, QStringLiteral("BAR %1").arg(bar),
                             QString::fromStdString(text), QString::fromStdString(name), windows);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(device);
    layout->addWidget(windows);
    layout->addStretch();
}
