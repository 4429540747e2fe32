#include "components/pci_sdram_view/pci_device_view.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace {

// A row's value, named by its row for a screen reader, which reads the value as the
// description, as the state of every picture of ours is read.
QLabel* value(const std::string& text, const char* name, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(caption);
    label->setAccessibleDescription(label->text());
    return label;
}

void addValueRow(QFormLayout* form, const QString& caption, const std::string& text,
                 const char* name, QWidget* parent)
{
    form->addRow(caption + u':', value(text, name, caption, parent));
}

} // namespace

PciDeviceView::PciDeviceView(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PciDeviceView"));
    setWindowTitle(QStringLiteral("PCI Device"));
    // Beside the program, never in its way, as the virtual SDRAM's view.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* device = new QGroupBox(QStringLiteral("Device"), this);
    device->setObjectName(QStringLiteral("frmDevice"));
    auto* deviceForm = new QFormLayout(device);
    addValueRow(deviceForm, QStringLiteral("Address"), ref.label, "lblAddress", device);
    if (ref.folder.filename().string() != ref.label)
        addValueRow(deviceForm, QStringLiteral("Folder"), ref.folder.string(), "lblFolder", device);
    if (info) {
        addValueRow(deviceForm, QStringLiteral("Vendor:device"), pci::formatIds(*info), "lblIds",
                    device);
        addValueRow(deviceForm, QStringLiteral("Class"), pci::formatClass(*info), "lblClass",
                    device);
    } else {
        addValueRow(deviceForm, QStringLiteral("State"), "not found", "lblState", device);
    }

    auto* windows = new QGroupBox(QStringLiteral("Memory windows"), this);
    windows->setObjectName(QStringLiteral("frmBars"));
    auto* windowsForm = new QFormLayout(windows);
    for (int bar = 0; bar < 2; ++bar) {
        std::string text = "unknown";
        if (info && info->bars.empty() && info->tableError != 0)
            text = std::string("unknown: the resource table cannot be read (") +
                   std::strerror(info->tableError) + ")";
        if (info && !info->bars.empty()) {
            // "BAR 0: 1 KiB" without its "BAR 0: ", which the row's caption gives.
            text = pci::formatBar(bar, info->bars[static_cast<std::size_t>(bar)]);
            text = text.substr(text.find(": ") + 2);
        }
        const std::string name = "lblBar" + std::to_string(bar);
        addValueRow(windowsForm, QStringLiteral("BAR %1").arg(bar), text, name.c_str(), windows);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(device);
    layout->addWidget(windows);
    layout->addStretch();
}
