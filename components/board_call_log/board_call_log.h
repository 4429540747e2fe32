#pragma once

#include "contracts/board_driver_around.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calllog {

using Call = BoardOperation;
inline constexpr int kCallCount = kBoardOperationCount;
inline const char* callName(Call call)
{
    return operationName(call);
}

// One register access a call made on a real card.
struct Access
{
    std::uint32_t offset = 0;
    std::uint32_t value = 0;
    std::uint8_t bar = 0;
    std::uint8_t widthBits = 32;
    bool write = false;
};

// One call the panel made to its board driver, as it returned.
struct Entry
{
    static constexpr int kAccessesKept = 4;

    double seconds = 0;
    std::uint64_t number = 0;
    Call call = Call::OpenBoard;
    std::uint8_t argumentCount = 0;
    bool yields = false;
    std::uint8_t accessCount = 0;
    // How many accesses the call made beyond those kept.
    std::uint16_t accessesLeftOut = 0;
    // The test under way when the call was made: an index into BoardCallLog::tests().
    std::uint16_t test = 0;
    std::array<std::int32_t, 2> arguments = {};
    std::int32_t yielded = 0;
    // 0 when the call succeeded, else its error code and description.
    std::int32_t code = 0;
    std::string description;
    std::array<Access, kAccessesKept> accesses = {};
};

// The calls a panel made to its board driver, the newest kept: a ring of a fixed number of
// entries, so a long session keeps its memory flat.
class BoardCallLog
{
public:
    static constexpr std::size_t kDefaultCapacity = 100000;

    // seconds: the time since the program started, for each entry.
    explicit BoardCallLog(std::function<double()> seconds, std::size_t capacity = kDefaultCapacity);

    // The test the calls from now on belong to ("LED", "Run All", ...); "" between tests.
    void setTest(const std::string& test);
    const std::vector<std::string>& tests() const { return m_tests; }

    // A call starts; the accesses that follow belong to it until it ends.
    void begin(Call call, std::initializer_list<std::int32_t> arguments);
    void access(const Access& access);
    void end(const CallResult& result, const std::int32_t* yielded);

    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return m_ring.size(); }
    // How many older entries made room for newer ones.
    std::uint64_t dropped() const { return m_total - m_count; }
    // The i-th kept entry, oldest first.
    const Entry& at(std::size_t i) const;

    // Told of every entry as it is kept (the details window refreshes from it).
    void setListener(std::function<void(const Entry&)> listener)
    {
        m_listener = std::move(listener);
    }

private:
    std::function<double()> m_seconds;
    std::vector<Entry> m_ring;
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    std::uint64_t m_total = 0;
    std::vector<std::string> m_tests{""};
    std::uint16_t m_test = 0;
    Entry m_current;
    bool m_open = false;
    std::function<void(const Entry&)> m_listener;
};

// "SetSevenSegDigit(0, 15) ok", "GetLed -> 1 ok", "OpenBoard failed: 19 No such device".
std::string callText(const Entry& entry);
// "BAR 0 +0x14 32-bit read 0x00000f00".
std::string accessText(const Access& access);
// The whole log as text, a line a call and one beneath it for each register access.
std::string logText(const BoardCallLog& log);

// The board driver the panel is given when its calls are logged: every call goes to inner
// and into the log, with its arguments, what it yielded and its result.
class LoggedBoardDriver final : public BoardDriverAround
{
public:
    LoggedBoardDriver(std::unique_ptr<BoardDriver> inner, BoardCallLog& log)
        : BoardDriverAround(std::move(inner)), m_log(log)
    {}

private:
    CallResult around(BoardOperation operation, std::initializer_list<std::int32_t> arguments,
                      const std::int32_t* yielded, const Call& call) override
    {
        m_log.begin(operation, arguments);
        const CallResult result = call();
        m_log.end(result, yielded);
        return result;
    }

    BoardCallLog& m_log;
};

} // namespace calllog
