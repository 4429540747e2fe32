/*
 * Carries out board operations on the board model and reports failures as errno-style results.
 * Apart from OpenBoard() and setMessageHandler(), the operations first ask reachable(), then check
 * their arguments, and only then touch the model, so a refused call changes no output and no
 * register. Notices for the user take a separate path, through m_messages to the handler.
 */
#include "components/virtual_board/model/virtual_board_driver.h"

#include "components/virtual_board/model/board_model.h"
#include "contracts/failures.h"

#include <cerrno>
#include <string>

using virtualboard::BoardModel;

namespace {

CallResult noDevice()
{
    return CallResult::failure(ENODEV, "No such device: the Velmora board is not in the PC");
}

bool isDigit(std::int32_t digit)
{
    return digit == 0 || digit == 1;
}

} // namespace

VirtualBoardDriver::VirtualBoardDriver(BoardModel& board) : m_board(board)
{
    // With m_messages as the context object, Qt drops the connection when that member is
    // destroyed, so the captured this is not used after the driver is gone.
    QObject::connect(&m_board, &BoardModel::pulledOut, &m_messages, [this] {
        m_messages.post("The Velmora board has been removed from the PC.", kMessageSource);
    });
}

VirtualBoardDriver::~VirtualBoardDriver() = default;

// Taking a due pull before asking means the very call that finds it due already fails, not the one
// after it.
bool VirtualBoardDriver::reachable()
{
    m_board.pullIfDue();
    return m_board.isReachable();
}

void VirtualBoardDriver::setMessageHandler(MessageHandler handler)
{
    m_messages.setHandler(std::move(handler));
}

// A null status is refused before a due pull is taken. A pulled board is a failure that leaves
// *status alone, while a board that was never present is a success with status 0 and a message, so
// callers must look at both the result and the status.
CallResult VirtualBoardDriver::OpenBoard(std::int32_t* status)
{
    if (!status)
        return failures::badAddress();
    m_board.pullIfDue();
    if (m_board.isPulled())
        return noDevice();
    if (!m_board.isPresent()) {
        *status = 0;
        m_messages.post("No Velmora board was found in this PC.", kMessageSource);
        return CallResult::success();
    }
    *status = 1;
    return CallResult::success();
}

CallResult VirtualBoardDriver::CloseBoard()
{
    if (!reachable())
        return noDevice();
    // A closed board is left quiet: no loopback outlives the driver that started it.
    m_board.uart().stopLoopback();
    return CallResult::success();
}

CallResult VirtualBoardDriver::SetLed(std::int32_t state)
{
    if (!reachable())
        return noDevice();
    m_board.writeLed(state);
    return CallResult::success();
}

// The board is checked before the pointer: a null state on an unreachable board gives ENODEV, not
// a bad address.
CallResult VirtualBoardDriver::GetLed(std::int32_t* state)
{
    if (!reachable())
        return noDevice();
    if (!state)
        return failures::badAddress();
    *state = m_board.ledLatch();
    return CallResult::success();
}

CallResult VirtualBoardDriver::SetSevenSegDigit(std::int32_t digit, std::int32_t value)
{
    if (!reachable())
        return noDevice();
    if (!isDigit(digit))
        return failures::badDigit(digit);
    if (value < 0 || value > 15)
        return failures::badDigitValue(value);
    m_board.writeDigit(digit, value);
    return CallResult::success();
}

CallResult VirtualBoardDriver::GetSevenSegDigit(std::int32_t digit, std::int32_t* value)
{
    if (!reachable())
        return noDevice();
    if (!value)
        return failures::badAddress();
    if (!isDigit(digit))
        return failures::badDigit(digit);
    *value = m_board.digit(digit);
    return CallResult::success();
}

CallResult VirtualBoardDriver::GetDipSwitches(std::int32_t* bits)
{
    if (!reachable())
        return noDevice();
    if (!bits)
        return failures::badAddress();
    *bits = m_board.dipRegister();
    return CallResult::success();
}

// The button reads active low: 0 while pressed, 1 when released.
CallResult VirtualBoardDriver::GetUserButton(std::int32_t* state)
{
    if (!reachable())
        return noDevice();
    if (!state)
        return failures::badAddress();
    *state = m_board.isButtonPressed() ? 0 : 1;
    return CallResult::success();
}

CallResult VirtualBoardDriver::StartSerialLoopback(std::int32_t baud, std::int32_t mask)
{
    if (!reachable())
        return noDevice();
    if (baud <= 0)
        return CallResult::failure(EINVAL, "Invalid argument: baud rate " + std::to_string(baud) +
                                               " (the UART needs a rate above 0)");
    m_board.uart().startLoopback(baud, mask);
    return CallResult::success();
}

// The pointer is checked before the loopback is stopped, so a call with a null echoed leaves it
// running and its count is not lost.
CallResult VirtualBoardDriver::StopSerialLoopback(std::int32_t* echoed)
{
    if (!reachable())
        return noDevice();
    if (!echoed)
        return failures::badAddress();
    *echoed = m_board.uart().stopLoopback();
    return CallResult::success();
}
