#pragma once

#include "board_test/board_driver.h"

#include <QString>

#include <memory>

class QWidget;

namespace formkit {
class TimeSource;
}

namespace virtualboard {
class BenchWindow;
class BoardModel;
class SerialCable;
} // namespace virtualboard

// The virtual board on the bench: the card with its serial cable, and the window through
// which a person handles both. Everything runs on the GUI thread.
class VirtualBench
{
public:
    // The serial line runs on the monotonic clock, since a pseudo-terminal carries bytes in
    // real time; nothing on the board needs the program's own clock.
    explicit VirtualBench(formkit::TimeSource& time);
    ~VirtualBench();

    VirtualBench(const VirtualBench&) = delete;
    VirtualBench& operator=(const VirtualBench&) = delete;

    // A driver on this bench's board; it must not outlive the bench.
    std::unique_ptr<BoardDriver> createDriver();
    // Port 1 or 2: the cable's PC end while the cable is plugged into that port, else the
    // machine's own /dev/ttyS0 or /dev/ttyS1 (port n is /dev/ttySn-1).
    QString serialPortPath(int port) const;
    // Shows the bench window beside the panel on the panel's screen, without taking the
    // focus from it; the panel moves over when the two would not fit otherwise.
    void showBeside(QWidget* panel);

    virtualboard::BoardModel& model();
    virtualboard::SerialCable& cable();
    // Null until the first showBeside.
    virtualboard::BenchWindow* window() const;

private:
    std::unique_ptr<virtualboard::BoardModel> m_model;
    std::unique_ptr<virtualboard::SerialCable> m_cable;
    std::unique_ptr<virtualboard::BenchWindow> m_window;
};
