#pragma once

#include "apps/velmora_test_app/real_board.h"
#include "apps/velmora_test_app/test_app_command_line.h"
#include "contracts/board_driver.h"
#include "contracts/serial_port.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class VirtualBench;

namespace formkit {
class TimeSource;
}

// The board the panel is composed on, as the program's other parts need it: the driver's
// factory, where COM1 and COM2 lead, the view beside the panel, what the records call the
// board and the faults it was given. Made once the application exists; its view goes with it,
// before the application does.
class BoardSource
{
public:
    // Register accesses of a real card, each as the card saw it.
    using RegisterHandler = std::function<void(int bar, std::uint32_t offset, int widthBits,
                                               std::uint32_t value, bool written)>;

    virtual ~BoardSource() = default;

    virtual std::function<std::unique_ptr<BoardDriver>()> driverFactory() = 0;
    // Port 1 or 2, as a test opens it now.
    virtual SerialPortRoute route(int port) const = 0;
    // From the next opening of port on: a device of the PC, or "" for the virtual cable
    // (or, beside a real board, nothing).
    virtual void choosePort(int port, const QString& device) = 0;
    // What port leads to for a person choosing: a device path, "" for the cable or nothing.
    virtual QString chosenDevice(int port) const = 0;
    // The records' name of the board: "virtual", "PCI board driver on 0000:05:00.0", ...
    virtual QString recordName() const = 0;
    // The faults the board has now in the records' words; none beside a real board.
    virtual QStringList faults() const = 0;
    // Shows the board's own window beside the panel (the bench, the card's view); none for
    // a library.
    virtual void showCompanion(QWidget* panel) = 0;
    // That window once it exists, else null.
    virtual QWidget* companion() const = 0;
    // Told of every register access of the card from now on; a board without registers
    // tells nothing.
    virtual void setRegisterHandler(RegisterHandler handler) { (void)handler; }
    // The virtual bench, on the virtual board only.
    virtual VirtualBench* bench() { return nullptr; }
};

// The virtual bench on time, with the devices and the faults the options name.
std::unique_ptr<BoardSource> virtualBoardSource(formkit::TimeSource& time,
                                                const TestAppOptions& options);
// The real board that board names (prepared); its ports reach only the devices the user
// named, or chooses later.
std::unique_ptr<BoardSource> realBoardSource(RealBoard board, const TestAppOptions& options);
