#pragma once

#include "contracts/call_result.h"

#include <QString>

#include <cstdint>
#include <functional>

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

// Throws ComponentError for a failed call, which unwinds the handler to its guard.
void checkOrUnwind(const CallResult& result);

// Every handler runs through one guard: a ComponentError goes to the fatal-error report,
// an Abandoned ends the handler quietly, and no exception reaches Qt's own frames: any other
// exception, of whatever type, is reported as a fatal error too.
//
// A handler that waits or shows a message box lets other events run inside it, handlers
// included, and those may wait in turn. The guard bounds how deep that goes, for the whole
// window: with kMaxNesting such stretches open, a further click is refused with a beep (never
// queued) and a further timer tick skipped, so no storm of clicks can overflow the stack.
// A component's message always runs: every one of them is shown.
class HandlerGuard
{
public:
    using FatalHandler = std::function<void(const ComponentError&)>;

    // Where an event comes from, which decides what happens to it beyond the limit.
    enum class Source
    {
        User,
        Timer,
        Component
    };

    // Enough for a few tests started inside one another's waits.
    static constexpr int kMaxNesting = 8;

    // onRefused runs for a refused click; QApplication::beep() when not given.
    explicit HandlerGuard(FatalHandler onFatal, std::function<void()> onRefused = {},
                          int maxNesting = kMaxNesting);

    void run(const std::function<void()>& handler, Source source = Source::User);

    // Held by a handler while it lets other events run (a wait, a message box).
    class Nesting
    {
    public:
        explicit Nesting(HandlerGuard& guard) : m_guard(guard) { ++m_guard.m_nesting; }
        ~Nesting() { --m_guard.m_nesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        HandlerGuard& m_guard;
    };
    [[nodiscard]] Nesting letEventsIn() { return Nesting(*this); }
    int nesting() const { return m_nesting; }
    int maxNesting() const { return m_maxNesting; }

private:
    FatalHandler m_onFatal;
    std::function<void()> m_onRefused;
    int m_maxNesting;
    int m_nesting = 0;
};

// The text of the fatal-error report: the error's code (decimal and as 32 bits in hex)
// and its description.
QString fatalErrorText(const ComponentError& error);

} // namespace formkit
