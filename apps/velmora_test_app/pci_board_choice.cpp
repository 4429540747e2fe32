/*
 * Prepares a PCI card named by the user and turns it into what the panel runs on. Preparing parses
 * the map, resolves the device and, where the device can be described, checks the map against it.
 * Choosing then builds a view and a driver factory, which ties each driver it makes to that view
 * and to one shared register handler.
 */
#include "apps/velmora_test_app/pci_board_choice.h"

#include "components/pci_board/pci_board_driver.h"

#include <QPointer>

std::string preparePciBoard(const std::string& device, const std::string& mapFile,
                            PciBoardSetup* setup, const std::filesystem::path& devicesRoot)
{
    pciboard::MapReading reading = pciboard::readBoardMap(mapFile);
    if (!reading.map)
        return reading.error;
    setup->device = pci::resolveDevice(device, devicesRoot);
    setup->info = pci::describeDevice(setup->device);
    if (setup->info)
        if (std::string outside = pciboard::checkAgainstDevice(*reading.map, *setup->info);
            !outside.empty())
            return outside;
    setup->map = std::move(*reading.map);
    return {};
}

PciBoardChoice choosePciBoard(const PciBoardSetup& setup)
{
    PciBoardChoice choice;
    choice.view = std::make_unique<PciBoardView>(setup.device, setup.info, setup.map);
    // A driver may outlive the view, so it holds a QPointer, which turns null when the view is
    // destroyed.
    QPointer<PciBoardView> view = choice.view.get();
    choice.registers = std::make_shared<PciBoardDriver::RegisterHandler>();
    choice.createDriver = [setup, view,
                           registers = choice.registers]() -> std::unique_ptr<BoardDriver> {
        auto driver = std::make_unique<PciBoardDriver>(setup.device, setup.map);
        driver->setAccessHandler([view](PciBoardDriver::Part part, std::uint32_t raw) {
            if (view)
                view->showAccess(part, raw);
        });
        driver->setRegisterHandler([registers](int bar, std::uint32_t offset, int widthBits,
                                               std::uint32_t value, bool written) {
            // Looked up at each access, so a handler set after the driver was made is still told.
            if (*registers)
                (*registers)(bar, offset, widthBits, value, written);
        });
        return driver;
    };
    return choice;
}
