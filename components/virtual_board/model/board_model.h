#pragma once

#include "components/virtual_board/model/board_uart.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

namespace virtualboard {

// What the line does to one byte of each echoed message.
enum class LineFault
{
    None,
    LoseByte,
    AlterByte,
    AddByte
};

// The faults a person can give the card on the bench, each read where it acts: the model
// (LED, display, slot), the UART (loopback) or the cable (line). No fault at all by default.
struct BoardFaults
{
    // The LED latch ignores every write.
    bool ledStuck = false;
    // The display drops bit dropBit (0 to 3) of digit dropDigit (0 left, 1 right) of every
    // value written to it, while digitDropsBit.
    bool digitDropsBit = false;
    int dropDigit = 0;
    int dropBit = 0;
    // Segment darkSegment (0 to 6, a to g) of digit darkDigit never lights, while
    // segmentDark: what the display shows lacks it, what the register reads back does not.
    bool segmentDark = false;
    int darkDigit = 0;
    int darkSegment = 6;
    // Acts on the first byte the board sends back after each start of the loopback.
    LineFault line = LineFault::None;
    bool loopbackNeverStarts = false;
    // Pulled out of its slot while in use: every driver call fails as for a removed device.
    bool pulled = false;

    bool operator==(const BoardFaults&) const = default;
};

// What the card holds: the LED latch, the two display digits, the user button, the eight
// DIP switches, whether it sits in the PC, its UART, and the faults a person can give it.
// Values are kept as the board's registers hold them, so the driver reads them straight:
// the LED latch 0 = lit, a DIP bit clear = ON.
//
// Power-up: LED dark, the display showing "00", button released, all eight switches OFF,
// board present, loopback off, no fault.
class BoardModel : public QObject
{
    Q_OBJECT

public:
    using LineFault = virtualboard::LineFault;

    explicit BoardModel(QObject* parent = nullptr);

    // 0 = lit, 1 = dark.
    int ledLatch() const { return m_ledLatch; }
    bool isLedLit() const { return m_ledLatch == 0; }
    // 0 lights the LED, any other value darkens it; a stuck LED ignores it.
    void writeLed(std::int32_t state);

    // Digit 0 (left) or 1 (right). A digit holds whatever was written to it; the display
    // shows the hexadecimal glyph for 0 to 15 and nothing for any other value.
    std::int32_t digit(int index) const;
    // Honours the dropped-bit fault. Other digit numbers are ignored.
    void writeDigit(int index, std::int32_t value);
    // The segments the digit lights (bits 0..6 for a..g): its glyph, less a dark segment.
    int shownSegments(int index) const;

    bool isButtonPressed() const { return m_buttonPressed; }
    void setButtonPressed(bool pressed);

    // Switch 1 to 8.
    bool isSwitchOn(int number) const;
    void setSwitchOn(int number, bool on);
    void toggleSwitch(int number);
    // Bit n-1 is switch n, clear when ON; the bits above 7 read 0.
    std::int32_t dipRegister() const { return m_dipRegister; }

    // Whether a board sits in the PC at all: without one, the driver finds no board.
    bool isPresent() const { return m_present; }
    void setPresent(bool present);
    // Fitted and not pulled: the driver can reach it.
    bool isReachable() const { return m_present && !m_faults.pulled; }

    const BoardFaults& faults() const { return m_faults; }
    // The dropped digit and bit are kept in their ranges.
    void setFaults(const BoardFaults& faults);
    bool isPulled() const { return m_faults.pulled; }
    // The board is to be pulled once clock() reaches seconds; an empty clock cancels it.
    // The pull takes effect at that moment for whoever asks, whether or not the event loop
    // has turned since: pullIfDue() is called before every driver call.
    void pullAt(std::function<double()> clock, double seconds);
    void pullIfDue();

    BoardUart& uart() { return m_uart; }
    const BoardUart& uart() const { return m_uart; }

signals:
    void changed();
    // The board was pulled out of its slot.
    void pulledOut();

private:
    template <class T> void update(T& field, T value);
    void setReach(bool present, bool pulled);

    int m_ledLatch = 1;
    std::array<std::int32_t, 2> m_digits{0, 0};
    bool m_buttonPressed = false;
    std::int32_t m_dipRegister = 0xFF;
    bool m_present = true;

    BoardFaults m_faults;
    std::function<double()> m_pullClock;
    double m_pullAt = 0;

    BoardUart m_uart{*this};
};

} // namespace virtualboard
