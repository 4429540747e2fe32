#pragma once

#include "contracts/board_driver.h"
#include "contracts/serial_port.h"

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace formkit {
class TimeSource;
}
namespace formkit {
class RepeatingTimer;
}

namespace virtualboard {
class BenchWindow;
class BoardModel;
class SerialCable;
struct StartingFaults;
} // namespace virtualboard

// The virtual board on the bench: the card with its serial cable, and the window through
// which a person handles both. Everything runs on the GUI thread.
class VirtualBench
{
public:
    // The serial line (the UART's pacing and the cable's timers) runs on time's monotonic
    // clock, the one the program's waits run on: on the system clock bytes cross the
    // pseudo-terminal in real time, on a test's virtual time in virtual time. time must
    // outlive the bench.
    explicit VirtualBench(formkit::TimeSource& time);
    ~VirtualBench();

    VirtualBench(const VirtualBench&) = delete;
    VirtualBench& operator=(const VirtualBench&) = delete;

    // A driver on this bench's board; it must not outlive the bench.
    std::unique_ptr<BoardDriver> createDriver();
    // Port 1 or 2 becomes the real device the user named (such as /dev/ttyUSB0); the
    // virtual cable is unplugged from it, so the port starts on that device. Plugging the
    // cable in there later makes it the virtual board's again, until it is unplugged.
    void useRealDevice(int port, const QString& device);
    // Port 1 or 2: the cable's PC end while the cable is plugged into that port, else the
    // real device named for it, else nothing: the virtual bench never opens a device of the
    // PC that nobody named.
    SerialPortRoute serialPortRoute(int port) const;
    // The device of serialPortRoute; empty when nothing is plugged into the port.
    QString serialPortPath(int port) const;
    // Gives the board its faults now, before the program opens it; a board to be pulled
    // later is pulled that many seconds from now, on time's monotonic clock.
    void startWith(const virtualboard::StartingFaults& faults);
    // Shows the bench window beside the panel on the panel's screen, without taking the
    // focus from it; the panel moves over when the two would not fit otherwise. The window
    // is built once the panel is on the screen, so that the panel is shown first.
    void showBeside(QWidget* panel);

    virtualboard::BoardModel& model();
    virtualboard::SerialCable& cable();
    // Null until the first showBeside has found the panel on the screen.
    virtualboard::BenchWindow* window() const;

private:
    std::unique_ptr<virtualboard::BoardModel> m_model;
    std::unique_ptr<virtualboard::SerialCable> m_cable;
    std::unique_ptr<virtualboard::BenchWindow> m_window;
    // Waits for the panel's first showing to build the window.
    QPointer<QObject> m_pendingWindow;
    formkit::TimeSource& m_time;
    std::unique_ptr<formkit::RepeatingTimer> m_pullTimer;
    // The devices named for COM1 and COM2.
    QString m_realDevice[2];
};
