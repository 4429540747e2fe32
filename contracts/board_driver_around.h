#pragma once

#include "contracts/board_driver.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

// The ten operations of a BoardDriver by name, for code that stands around a driver.
enum class BoardOperation : std::uint8_t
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
inline constexpr int kBoardOperationCount = 10;

inline const char* operationName(BoardOperation operation)
{
    static constexpr std::array<const char*, kBoardOperationCount> names = {
        "OpenBoard",           "CloseBoard",        "SetLed",         "GetLed",
        "SetSevenSegDigit",    "GetSevenSegDigit",  "GetDipSwitches", "GetUserButton",
        "StartSerialLoopback", "StopSerialLoopback"};
    return names[static_cast<std::size_t>(operation)];
}

// A driver around another: every call is handed to around(), which makes it and may note it
// before and after (a log of the calls, the call a stuck program is inside). Messages pass
// straight through.
class BoardDriverAround : public BoardDriver
{
public:
    // The inner driver's call, as around() is handed it: made by calling it once.
    class Call
    {
    public:
        template <class F>
        explicit Call(F& f) : m_object(&f), m_call([](void* o) { return (*static_cast<F*>(o))(); })
        {}
        CallResult operator()() const { return m_call(m_object); }

    private:
        void* m_object;
        CallResult (*m_call)(void*);
    };

    explicit BoardDriverAround(std::unique_ptr<BoardDriver> inner) : m_inner(std::move(inner)) {}

    BoardDriver& inner() { return *m_inner; }

    void setMessageHandler(MessageHandler handler) override
    {
        m_inner->setMessageHandler(std::move(handler));
    }
    CallResult OpenBoard(std::int32_t* status) override
    {
        return through(BoardOperation::OpenBoard, {}, status,
                       [&] { return m_inner->OpenBoard(status); });
    }
    CallResult CloseBoard() override
    {
        return through(BoardOperation::CloseBoard, {}, nullptr,
                       [&] { return m_inner->CloseBoard(); });
    }
    CallResult SetLed(std::int32_t state) override
    {
        return through(BoardOperation::SetLed, {state}, nullptr,
                       [&] { return m_inner->SetLed(state); });
    }
    CallResult GetLed(std::int32_t* state) override
    {
        return through(BoardOperation::GetLed, {}, state, [&] { return m_inner->GetLed(state); });
    }
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override
    {
        return through(BoardOperation::SetSevenSegDigit, {digit, value}, nullptr,
                       [&] { return m_inner->SetSevenSegDigit(digit, value); });
    }
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override
    {
        return through(BoardOperation::GetSevenSegDigit, {digit}, value,
                       [&] { return m_inner->GetSevenSegDigit(digit, value); });
    }
    CallResult GetDipSwitches(std::int32_t* bits) override
    {
        return through(BoardOperation::GetDipSwitches, {}, bits,
                       [&] { return m_inner->GetDipSwitches(bits); });
    }
    CallResult GetUserButton(std::int32_t* state) override
    {
        return through(BoardOperation::GetUserButton, {}, state,
                       [&] { return m_inner->GetUserButton(state); });
    }
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override
    {
        return through(BoardOperation::StartSerialLoopback, {baud, mask}, nullptr,
                       [&] { return m_inner->StartSerialLoopback(baud, mask); });
    }
    CallResult StopSerialLoopback(std::int32_t* echoed) override
    {
        return through(BoardOperation::StopSerialLoopback, {}, echoed,
                       [&] { return m_inner->StopSerialLoopback(echoed); });
    }

protected:
    // One call: its operation, its arguments, where it yields its value (null for none), and
    // the inner driver's call, which around() makes once and whose result it returns.
    virtual CallResult around(BoardOperation operation,
                              std::initializer_list<std::int32_t> arguments,
                              const std::int32_t* yielded, const Call& call) = 0;

private:
    template <class F>
    CallResult through(BoardOperation operation, std::initializer_list<std::int32_t> arguments,
                       const std::int32_t* yielded, F f)
    {
        return around(operation, arguments, yielded, Call(f));
    }

    std::unique_ptr<BoardDriver> m_inner;
};
