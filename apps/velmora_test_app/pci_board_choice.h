#pragma once

#include "components/pci_board/board_map.h"
#include "components/pci_board_view/pci_board_view.h"
#include "components/sysfs_pci/pci_device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class BoardDriver;

// The card and its register map as the user named them, read before any window.
struct PciBoardSetup
{
    pci::DeviceRef device;
    std::optional<pci::DeviceInfo> info;
    pciboard::BoardMap map;
};

// Reads the map and holds it against the device's BARs. The one line of a map that cannot be
// used, else empty with setup filled in. A device that cannot be opened is no usage error:
// the driver's OpenBoard tells why, and the panel has no board.
std::string preparePciBoard(const std::string& device, const std::string& mapFile,
                            PciBoardSetup* setup,
                            const std::filesystem::path& devicesRoot = pci::kSysfsDevices);

// The panel on that card: the driver's factory, and the read-only view shown beside the panel,
// which follows every register access of the driver.
struct PciBoardChoice
{
    std::function<std::unique_ptr<BoardDriver>()> createDriver;
    std::unique_ptr<PciBoardView> view;
    // Told of every register access of every driver the factory makes, once set.
    std::shared_ptr<std::function<void(int bar, std::uint32_t offset, int widthBits,
                                       std::uint32_t value, bool written)>>
        registers;
};
PciBoardChoice choosePciBoard(const PciBoardSetup& setup);
