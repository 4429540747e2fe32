/*
 * Plays a board from a script. A RecordingBoard holds no state but its pointer to the BoardScript;
 * its operations go through BoardScript::call(), which numbers and logs the call, then applies a
 * scripted failure or supplies a value. The latches for the LED, the digits and the loopback also
 * live in the script, so they survive one driver and are seen by the next. Argument checks sit in
 * the driver methods, some before the call is logged and some after.
 */
#include "recording_board.h"

#include "contracts/failures.h"

std::shared_ptr<BoardScript> BoardScript::create(std::shared_ptr<CallLog> log)
{
    // The constructor is private, so make_shared could not reach it. Shared ownership from the
    // start is what shared_from_this() in factory() relies on.
    return std::shared_ptr<BoardScript>(
        new BoardScript(log ? std::move(log) : std::make_shared<CallLog>()));
}

BoardScript::BoardScript(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}

void BoardScript::yield(Op op, std::int32_t value)
{
    m_yields[op] = [value](int) { return value; };
}

void BoardScript::yield(Op op, Yield yield)
{
    m_yields[op] = std::move(yield);
}

void BoardScript::fail(Op op, std::int32_t code, std::string description, int fromCall,
                       int untilCall)
{
    m_failures[op].push_back({code, std::move(description), fromCall, untilCall});
}

std::function<std::unique_ptr<BoardDriver>()> BoardScript::factory()
{
    // The captured pointer keeps the script alive for as long as the factory exists, and each
    // driver made holds its own share.
    return [self = shared_from_this()]() -> std::unique_ptr<BoardDriver> {
        return std::make_unique<RecordingBoard>(self);
    };
}

bool BoardScript::raiseMessage(const std::string& msg, const std::string& src)
{
    if (!m_alive || !m_messageHandler)
        return false;
    // A copy: the handler may clear itself while it runs.
    const auto handler = m_messageHandler;
    handler(msg, src);
    return true;
}

int BoardScript::callCount(Op op) const
{
    const auto it = m_counts.find(op);
    return it == m_counts.end() ? 0 : it->second;
}

// Failing calls are counted and logged too, so numbers keep step with the log. With fail(op, code,
// text, 2, 3), call 1 succeeds, calls 2 and 3 fail and call 4 succeeds. Where ranges overlap, the
// failure added first wins.
CallResult BoardScript::call(Op op, const QString& text, std::int32_t* value,
                             std::int32_t unscripted)
{
    const int number = ++m_counts[op];
    m_log->add(text);
    CallResult result = CallResult::success();
    for (const Failure& f : m_failures[op]) {
        if (number >= f.fromCall && number <= f.untilCall) {
            result = CallResult::failure(f.code, f.description);
            break;
        }
    }
    // On failure *value keeps what the caller had in it, and the yield function is not run.
    if (!result.failed() && value) {
        const auto it = m_yields.find(op);
        *value = it == m_yields.end() ? unscripted : it->second(number);
    }
    if (onCall)
        onCall(text);
    return result;
}

RecordingBoard::RecordingBoard(std::shared_ptr<BoardScript> script) : m_script(std::move(script))
{
    ++m_script->m_created;
    m_script->m_alive = true;
}

RecordingBoard::~RecordingBoard()
{
    m_script->m_alive = false;
    // The script outlives the driver, so a handler left here could still be called after its
    // receiver is gone.
    m_script->m_messageHandler = {};
}

void RecordingBoard::setMessageHandler(MessageHandler handler)
{
    m_script->m_messageHandler = std::move(handler);
}

CallResult RecordingBoard::OpenBoard(std::int32_t* status)
{
    // A null pointer is refused before call(), so it is neither logged nor counted.
    if (!status)
        return failures::badAddress();
    return m_script->call(BoardScript::Op::OpenBoard, QStringLiteral("OpenBoard"), status, 1);
}

CallResult RecordingBoard::CloseBoard()
{
    return m_script->call(BoardScript::Op::CloseBoard, QStringLiteral("CloseBoard"), nullptr, 0);
}

CallResult RecordingBoard::SetLed(std::int32_t state)
{
    auto result = m_script->call(BoardScript::Op::SetLed, QStringLiteral("SetLed(%1)").arg(state),
                                 nullptr, 0);
    // A failed SetLed leaves the latch alone, so the next unscripted GetLed yields the old state.
    if (!result.failed())
        m_script->m_led = state;
    return result;
}

CallResult RecordingBoard::GetLed(std::int32_t* state)
{
    if (!state)
        return failures::badAddress();
    return m_script->call(BoardScript::Op::GetLed, QStringLiteral("GetLed"), state,
                          m_script->m_led);
}

CallResult RecordingBoard::SetSevenSegDigit(std::int32_t digit, std::int32_t value)
{
    auto result =
        m_script->call(BoardScript::Op::SetSevenSegDigit,
                       QStringLiteral("SetSevenSegDigit(%1,%2)").arg(digit).arg(value), nullptr, 0);
    if (result.failed())
        return result;
    // Checked after the call is logged, so a refused digit or value still shows in the record, and
    // a scripted failure takes precedence. Digit 2 with value 16 reports the digit.
    if (digit != 0 && digit != 1)
        return failures::badDigit(digit);
    if (value < 0 || value > 15)
        return failures::badDigitValue(value);
    m_script->m_digits[digit] = value;
    return result;
}

CallResult RecordingBoard::GetSevenSegDigit(std::int32_t digit, std::int32_t* value)
{
    if (!value)
        return failures::badAddress();
    if (digit != 0 && digit != 1)
        return failures::badDigit(digit);
    const std::int32_t written = m_script->digitWritten(digit);
    // Passed on as the unscripted answer, so a yield set for GetSevenSegDigit overrides it. The
    // read-back function runs even when the call then fails.
    const std::int32_t readBack =
        m_script->m_readBack ? m_script->m_readBack(digit, written) : written;
    return m_script->call(BoardScript::Op::GetSevenSegDigit,
                          QStringLiteral("GetSevenSegDigit(%1)").arg(digit), value, readBack);
}

CallResult RecordingBoard::GetDipSwitches(std::int32_t* bits)
{
    if (!bits)
        return failures::badAddress();
    return m_script->call(BoardScript::Op::GetDipSwitches, QStringLiteral("GetDipSwitches"), bits,
                          0xFF);
}

CallResult RecordingBoard::GetUserButton(std::int32_t* state)
{
    if (!state)
        return failures::badAddress();
    return m_script->call(BoardScript::Op::GetUserButton, QStringLiteral("GetUserButton"), state,
                          1);
}

CallResult RecordingBoard::StartSerialLoopback(std::int32_t baud, std::int32_t mask)
{
    auto result = m_script->call(BoardScript::Op::StartSerialLoopback,
                                 QStringLiteral("StartSerialLoopback(%1,%2)").arg(baud).arg(mask),
                                 nullptr, 0);
    if (!result.failed())
        m_script->m_loopbackRunning = true;
    return result;
}

CallResult RecordingBoard::StopSerialLoopback(std::int32_t* echoed)
{
    if (!echoed)
        return failures::badAddress();
    auto result = m_script->call(BoardScript::Op::StopSerialLoopback,
                                 QStringLiteral("StopSerialLoopback"), echoed, 0);
    // A stop that fails leaves the loopback marked as running.
    if (!result.failed())
        m_script->m_loopbackRunning = false;
    return result;
}
