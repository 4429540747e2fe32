#pragma once

#include "call_result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace formkit {

// A failed component call (or a component that could not be created), carried out of
// the handler that made it.
struct ComponentError
{
    std::int32_t code = 0;
    QString description;
};

// Thrown out of a wait whose window has gone (closed, or ended by a fatal error), so the
// interrupted handler unwinds without touching the board or the window again.
struct Abandoned
{};

// Throws ComponentError for a failed call.
void check(const CallResult& result);

// Every handler runs through one guard: a ComponentError goes to the fatal-error report,
// an Abandoned ends the handler quietly, and no exception reaches Qt's own frames.
class HandlerGuard
{
public:
    using FatalHandler = std::function<void(const ComponentError&)>;

    explicit HandlerGuard(FatalHandler onFatal) : m_onFatal(std::move(onFatal)) {}

    void run(const std::function<void()>& handler) const;

    // A slot that runs f (with the signal's arguments) inside the guard.
    template <class F> auto wrap(F f) const
    {
        return [this, f = std::move(f)](auto... args) { run([&] { f(args...); }); };
    }

private:
    FatalHandler m_onFatal;
};

// The text of the fatal-error report: the error's code (decimal and as 32 bits in hex)
// and its description.
QString fatalErrorText(const ComponentError& error);

} // namespace formkit
