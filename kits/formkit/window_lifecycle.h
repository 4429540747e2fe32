#pragma once

#include "kits/formkit/handler_guard.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace formkit {

class MessagePresenter;

// The life of a window that holds one component from its load to its unload: running, then
// ending (closing, or ended by a fatal error), then gone. Every handler of the window runs
// through it, so none runs once the window is ending, and a waiting handler finds out that the
// window went while it waited. The component is closed once and let go once, whichever way
// the window ends, and every message the component raised on the way is shown first.
class WindowLifecycle
{
public:
    enum class State
    {
        Running,
        Ending,
        Gone
    };

    struct Setup
    {
        QWidget* window = nullptr;
        MessagePresenter* messages = nullptr;
        // The title of the fatal-error report.
        QString programName;
        // Ends the program with an exit code.
        std::function<void(int exitCode)> endProgram;
        // The component's last call (and whatever must stop before it). With report true a
        // failed call is thrown as a ComponentError, otherwise it is ignored. Runs once.
        std::function<void(bool report)> closeComponent;
        // Lets the component go: its messages no longer arrive.
        std::function<void()> dropComponent;
        // Told of a fatal error first, before any message or the report is shown, so what it
        // ended is known even if the program is killed while a box is open.
        std::function<void(const ComponentError&)> onFatal;
        // What the window does once a fatal error has ended it (hide itself, say).
        std::function<void()> afterFatalEnd;
        // The end of the program when the window is closed; none leaves it to the event loop.
        std::optional<int> closeExitCode;
        // Runs for a click refused beyond the nesting limit; QApplication::beep() if empty.
        std::function<void()> onRefused;
    };

    explicit WindowLifecycle(Setup setup);

    State state() const { return m_state; }
    bool running() const { return m_state == State::Running; }
    bool gone() const { return m_state == State::Gone; }
    HandlerGuard& guard() { return m_guard; }

    // Runs one handler through the guard, and not at all once the window is ending.
    void run(const std::function<void()>& handler,
             HandlerGuard::Source source = HandlerGuard::Source::User);
    // The handler of a component's message: it runs while the window is ending too, so that
    // every message is shown, but not once the window is gone.
    void runMessage(const std::function<void()>& handler);

    // Throws Abandoned unless the window is running, so the calling handler goes no further.
    void stillThereOrUnwind() const;
    // A message box of the window; other events run while it is open. Throws Abandoned when
    // the window went meanwhile.
    void showMessageOrUnwind(const QString& title, const QString& text);
    // A Yes/No question in a box of the window, counted as every box is; true for Yes. A
    // window that is ending, or went while the box was open, answers No.
    bool confirm(const QString& title, const QString& question);
    // A component's message, shown while the window is ending as well. Throws Abandoned once
    // the window has gone, or when it went while the box was open.
    void showComponentMessageOrUnwind(const QString& title, const QString& text);

    // The fatal-error report, once: the messages the component has raised so far are shown,
    // then the report; the component is closed and let go, and the program ends with 1.
    void fail(const ComponentError& error);
    // The window's close: the component is closed (a failure ends the program as fail()
    // does), its last messages shown, then let go; the program ends with the exit code.
    void close();
    // Closes the window as its close button does, ending the program with this exit code.
    void requestClose(int exitCode);
    // The window is destroyed without a close: the component is closed and let go, quietly.
    void releaseQuietly();

    // Held across a component call that can come back into the window (a question asked
    // from inside it, with events running): a close meanwhile closes the component, but lets
    // it go only once the call has returned, never under its frame.
    class ComponentCall
    {
    public:
        explicit ComponentCall(WindowLifecycle& life) : m_life(life) { ++m_life.m_callsOpen; }
        ~ComponentCall();
        ComponentCall(const ComponentCall&) = delete;
        ComponentCall& operator=(const ComponentCall&) = delete;

    private:
        WindowLifecycle& m_life;
    };
    [[nodiscard]] ComponentCall componentCall() { return ComponentCall(*this); }

private:
    void closeComponentOnce(bool report);
    // A component's messages come from the event loop after the call that raised them (as
    // the component contracts promise); those still queued arrive here before it is let go.
    void takePendingMessages();
    void letComponentGo();

    Setup m_setup;
    HandlerGuard m_guard;
    State m_state = State::Running;
    bool m_failed = false;
    bool m_componentClosed = false;
    int m_callsOpen = 0;
    bool m_dropWhenReturned = false;
};

} // namespace formkit
