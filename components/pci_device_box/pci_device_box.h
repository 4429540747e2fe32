#pragma once

#include "components/sysfs_pci/pci_device.h"

#include <QString>

#include <optional>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

// What both views of a real PCI device show alike, the panel's "PCI Board" and MemProbe's
// "PCI Device".
namespace pciview {

// A read-only value, named by its caption for a screen reader, which reads the value as its
// description, as the state of every picture of ours is read.
QLabel* valueLabel(const QString& text, const QString& name, const QString& caption,
                   QWidget* parent);
// A form's row of such a value, captioned "caption:".
QLabel* addValueRow(QFormLayout* form, const QString& caption, const QString& text,
                    const QString& name, QWidget* parent);

// The "Device" box: the address, the folder where it is not the address's, the vendor and
// device IDs and the class, or "not found". Its rows are in *form, where more may follow.
QGroupBox* deviceBox(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                     QWidget* parent, QFormLayout** form);

} // namespace pciview
