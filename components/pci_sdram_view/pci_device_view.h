#pragma once

#include "components/sysfs_pci/pci_device.h"

#include <QWidget>

#include <optional>

// Beside MemProbe when it runs on a real device: which device, and its two memory windows
// with their sizes. Read only; nothing in it reaches the device.
class PciDeviceView final : public QWidget
{
    Q_OBJECT

public:
    // info is empty when the device named does not exist.
    PciDeviceView(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                  QWidget* parent = nullptr);
};
