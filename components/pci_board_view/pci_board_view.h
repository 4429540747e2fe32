#pragma once

#include "components/pci_board/pci_board_driver.h"

#include <QWidget>

#include <map>
#include <optional>

class QLabel;

// Beside the panel when it runs on a real card: the device, the map file, and each part the
// map places with its register's raw value and what that means, as the driver last read or
// wrote it. Read only: it reaches the card through nothing but what the driver tells it.
class PciBoardView final : public QWidget
{
    Q_OBJECT

public:
    // info is empty when the device named does not exist.
    PciBoardView(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                 const pciboard::BoardMap& map, QWidget* parent = nullptr);

    // A register access the driver made.
    void showAccess(PciBoardDriver::Part part, std::uint32_t raw);

private:
    pciboard::BoardMap m_map;
    std::map<PciBoardDriver::Part, QLabel*> m_parts;
};
