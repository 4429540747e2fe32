#pragma once

#include "contracts/call_result.h"

#include <cstdint>
#include <functional>
#include <string>

// The maker's board driver component. Every operation reports whether the call itself
// succeeded; values come back through pointers that the caller supplies.
class BoardDriver
{
public:
    // DisplayMessage(msg, src). A message is never delivered inside the call that raises it:
    // the driver queues it, and the GUI thread's event loop delivers it after that call has
    // returned, to the handler set then; none arrives once the driver is destroyed.
    using MessageHandler = std::function<void(const std::string& msg, const std::string& src)>;

    virtual ~BoardDriver() = default;

    // Where DisplayMessage events go; an empty handler stops them.
    virtual void setMessageHandler(MessageHandler handler) = 0;

    // Yields 1 when the board opened; anything else (or nothing written) means no board.
    virtual CallResult OpenBoard(std::int32_t* status) = 0;
    virtual CallResult CloseBoard() = 0;
    // 0 lights the user LED, 1 darkens it.
    virtual CallResult SetLed(std::int32_t state) = 0;
    // 0 = lit, any other value = dark.
    virtual CallResult GetLed(std::int32_t* state) = 0;
    // Digit 0 (left) or 1 (right), value 0 to 15.
    virtual CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) = 0;
    // The value last written to that digit.
    virtual CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) = 0;
    // Bit n-1 is switch n; a clear bit means ON. Higher bits mean nothing.
    virtual CallResult GetDipSwitches(std::int32_t* bits) = 0;
    // 0 = pressed, 1 = released.
    virtual CallResult GetUserButton(std::int32_t* state) = 0;
    // From now on the board's UART echoes every byte it receives at that baud rate, each
    // byte ANDed with mask (255 passes every bit).
    virtual CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) = 0;
    // Ends the echo; yields the number of bytes echoed.
    virtual CallResult StopSerialLoopback(std::int32_t* echoed) = 0;
};
