#pragma once

#include "apps/velmora_test_app/test_app_command_line.h"
#include "contracts/board_driver.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The board the panel tests when the command line names a real one: a card through its
// register map (--pci, --board-map) or a board driver library (--board-driver).
class RealBoard
{
public:
    RealBoard();
    ~RealBoard();
    RealBoard(RealBoard&&) noexcept;
    RealBoard& operator=(RealBoard&&) noexcept;

    // Reads the map and the library the options name, before any window: the one line of
    // what cannot be used, else empty. Nothing named: the virtual board stays.
    std::string prepare(const TestAppOptions& options,
                        const std::filesystem::path& devicesRoot = "/sys/bus/pci/devices");
    bool named() const;
    // What the test records call it: "PCI board driver on 0000:05:00.0", "board driver
    // library ./lab.so".
    QString recordName() const;

    // Once the application exists: the driver's factory, and the view to show beside the
    // panel (none for a library). The view is the caller's, to let go before the application
    // goes: a widget that outlives the QApplication crashes the program's end.
    struct Session
    {
        std::function<std::unique_ptr<BoardDriver>()> createDriver;
        std::unique_ptr<QWidget> view;
        // What the card's register accesses are told to, once set: empty tells nothing.
        std::shared_ptr<std::function<void(int bar, std::uint32_t offset, int widthBits,
                                           std::uint32_t value, bool written)>>
            registers;
    };
    Session startSession() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
