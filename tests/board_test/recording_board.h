#pragma once

#include "call_log.h"

#include "contracts/board_driver.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The script and the record behind RecordingBoard drivers. It outlives the drivers it
// makes, so a test can read the record after the panel has released its driver.
//
// Unless told otherwise it behaves as a good board: OpenBoard yields 1, the LED reads back
// what SetLed wrote (dark at first), each digit reads back what was written to it (0 at
// first), the switches are all OFF (0xFF) and the button is released (1).
class BoardScript : public std::enable_shared_from_this<BoardScript>
{
public:
    enum class Op
    {
        OpenBoard,
        CloseBoard,
        SetLed,
        GetLed,
        SetSevenSegDigit,
        GetSevenSegDigit,
        GetDipSwitches,
        GetUserButton,
        StartSerialLoopback,
        StopSerialLoopback,
    };
    // A yielded value as a function of the call's number: 1 for the first call of that
    // operation, 2 for the second, ...
    using Yield = std::function<std::int32_t(int call)>;
    // What GetSevenSegDigit yields for a digit that was last written with value.
    using ReadBack = std::function<std::int32_t(std::int32_t digit, std::int32_t written)>;

    static std::shared_ptr<BoardScript> create(std::shared_ptr<CallLog> log = {});

    // A fixed value, or one computed at each call (from the call's number, or from
    // whatever the function captures, such as a virtual clock).
    void yield(Op op, std::int32_t value);
    void yield(Op op, Yield yield);
    void setReadBack(ReadBack readBack) { m_readBack = std::move(readBack); }

    // Calls number fromCall to untilCall (counted per operation, from 1) fail with this code
    // and description and yield nothing.
    void fail(Op op, std::int32_t code, std::string description, int fromCall = 1,
              int untilCall = INT_MAX);

    // Runs after each call has been recorded, before it returns (to close a window in the
    // middle of a call, raise DisplayMessage from inside OpenBoard, ...).
    std::function<void(const QString& call)> onCall;

    // The factory that a panel's createDriver takes.
    std::function<std::unique_ptr<BoardDriver>()> factory();

    // Raises DisplayMessage as the component does; false when no handler listens (no
    // driver, or its handler was cleared).
    bool raiseMessage(const std::string& msg, const std::string& src);

    CallLog& log() { return *m_log; }
    QStringList calls() const { return m_log->calls(); }
    int callCount(Op op) const;
    int driversCreated() const { return m_created; }
    bool driverAlive() const { return m_alive; }
    bool loopbackRunning() const { return m_loopbackRunning; }
    // The board's own state, which the unscripted reads report.
    std::int32_t ledLatch() const { return m_led; }
    void setLedLatch(std::int32_t state) { m_led = state; }
    std::int32_t digitWritten(int digit) const { return m_digits[digit == 1 ? 1 : 0]; }
    void setDigitWritten(int digit, std::int32_t value) { m_digits[digit == 1 ? 1 : 0] = value; }

private:
    friend class RecordingBoard;
    struct Failure
    {
        std::int32_t code;
        std::string description;
        int fromCall;
        int untilCall;
    };

    explicit BoardScript(std::shared_ptr<CallLog> log);

    // Records the call and settles its outcome; fills *value unless the call fails.
    CallResult call(Op op, const QString& text, std::int32_t* value, std::int32_t unscripted);

    std::shared_ptr<CallLog> m_log;
    std::map<Op, Yield> m_yields;
    std::map<Op, std::vector<Failure>> m_failures;
    std::map<Op, int> m_counts;
    ReadBack m_readBack;
    BoardDriver::MessageHandler m_messageHandler;
    int m_created = 0;
    bool m_alive = false;
    bool m_loopbackRunning = false;
    std::int32_t m_led = 1;
    std::int32_t m_digits[2] = {0, 0};
};

// A BoardDriver that records every call in its script's log ("GetLed", "SetLed(1)",
// "SetSevenSegDigit(0,5)", "StartSerialLoopback(9600,255)") and answers from the script.
class RecordingBoard final : public BoardDriver
{
public:
    explicit RecordingBoard(std::shared_ptr<BoardScript> script);
    ~RecordingBoard() override;

    void setMessageHandler(MessageHandler handler) override;
    CallResult OpenBoard(std::int32_t* status) override;
    CallResult CloseBoard() override;
    CallResult SetLed(std::int32_t state) override;
    CallResult GetLed(std::int32_t* state) override;
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override;
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override;
    CallResult GetDipSwitches(std::int32_t* bits) override;
    CallResult GetUserButton(std::int32_t* state) override;
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override;
    CallResult StopSerialLoopback(std::int32_t* echoed) override;

private:
    std::shared_ptr<BoardScript> m_script;
};
