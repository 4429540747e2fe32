#pragma once

#include "components/queued_messages/queued_messages.h"
#include "contracts/board_driver.h"

#include <cstdint>

namespace virtualboard {
class BoardModel;
}

// The board driver for the virtual board: each operation reads or writes the board model.
// Failures carry an errno value and its meaning, as a Linux driver reports them.
class VirtualBoardDriver final : public BoardDriver
{
public:
    // The name DisplayMessage gives as its src.
    static constexpr const char* kMessageSource = "Velmora board driver";

    explicit VirtualBoardDriver(virtualboard::BoardModel& board);
    ~VirtualBoardDriver() override;

    void setMessageHandler(MessageHandler handler) override;

    CallResult OpenBoard(std::int32_t* status) override;
    CallResult CloseBoard() override;
    CallResult SetLed(std::int32_t state) override;
    CallResult GetLed(std::int32_t* state) override;
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override;
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override;
    CallResult GetDipSwitches(std::int32_t* bits) override;
    CallResult GetUserButton(std::int32_t* state) override;
    // A baud rate of 0 or below fails with EINVAL; the UART is left as it was.
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override;
    CallResult StopSerialLoopback(std::int32_t* echoed) override;

private:
    // Whether the board can be reached now, a pull that is due taken first.
    bool reachable();

    virtualboard::BoardModel& m_board;
    formkit::QueuedMessages m_messages;
};
