#include "apps/velmora_test_app/call_watch.h"

#include <atomic>
#include <unistd.h>

namespace callwatch {

namespace {

std::atomic<const char*> g_call{nullptr};
std::atomic<bool> g_takenOver{false};

class WatchedDriver final : public BoardDriver
{
public:
    explicit WatchedDriver(std::unique_ptr<BoardDriver> driver) : m_driver(std::move(driver)) {}

    void setMessageHandler(MessageHandler handler) override
    {
        m_driver->setMessageHandler(std::move(handler));
    }
    CallResult OpenBoard(std::int32_t* status) override
    {
        const Scope scope("OpenBoard");
        return m_driver->OpenBoard(status);
    }
    CallResult CloseBoard() override
    {
        const Scope scope("CloseBoard");
        return m_driver->CloseBoard();
    }
    CallResult SetLed(std::int32_t state) override
    {
        const Scope scope("SetLed");
        return m_driver->SetLed(state);
    }
    CallResult GetLed(std::int32_t* state) override
    {
        const Scope scope("GetLed");
        return m_driver->GetLed(state);
    }
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override
    {
        const Scope scope("SetSevenSegDigit");
        return m_driver->SetSevenSegDigit(digit, value);
    }
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override
    {
        const Scope scope("GetSevenSegDigit");
        return m_driver->GetSevenSegDigit(digit, value);
    }
    CallResult GetDipSwitches(std::int32_t* bits) override
    {
        const Scope scope("GetDipSwitches");
        return m_driver->GetDipSwitches(bits);
    }
    CallResult GetUserButton(std::int32_t* state) override
    {
        const Scope scope("GetUserButton");
        return m_driver->GetUserButton(state);
    }
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override
    {
        const Scope scope("StartSerialLoopback");
        return m_driver->StartSerialLoopback(baud, mask);
    }
    CallResult StopSerialLoopback(std::int32_t* echoed) override
    {
        const Scope scope("StopSerialLoopback");
        return m_driver->StopSerialLoopback(echoed);
    }

private:
    std::unique_ptr<BoardDriver> m_driver;
};

} // namespace

Scope::Scope(const char* what) : m_before(g_call.exchange(what)) {}

Scope::~Scope()
{
    g_call.store(m_before);
    // Both sides store, then load (sequentially consistent): either the ending sees this call
    // over, or this thread sees the ending and stays.
    if (g_takenOver.load()) {
        for (;;)
            ::pause();
    }
}

const char* inProgress()
{
    return g_call.load();
}

const char* takeOver()
{
    g_takenOver.store(true);
    return g_call.load();
}

std::unique_ptr<BoardDriver> watched(std::unique_ptr<BoardDriver> driver)
{
    if (!driver)
        return driver;
    return std::make_unique<WatchedDriver>(std::move(driver));
}

} // namespace callwatch
