#include "apps/velmora_test_app/call_watch.h"

#include "contracts/board_driver_around.h"

#include <atomic>
#include <unistd.h>

namespace callwatch {

namespace {

std::atomic<const char*> g_call{nullptr};
std::atomic<bool> g_takenOver{false};

class WatchedDriver final : public BoardDriverAround
{
public:
    using BoardDriverAround::BoardDriverAround;

private:
    CallResult around(BoardOperation operation, std::initializer_list<std::int32_t>,
                      const std::int32_t*, const Call& call) override
    {
        const Scope scope(operationName(operation));
        return call();
    }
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
