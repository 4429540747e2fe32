#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace formkit {

// Ends the program in order on SIGINT, SIGTERM or SIGHUP, as closing its window does: the
// window is closed (its own unload closes the board once and lets every wait unwind), then
// the event loop ends with 128 + the signal's number. A signal that was ignored when this was
// made (under nohup, say) stays ignored. The handler only writes the signal's number to a
// pipe; everything else runs from the event loop, when it next turns. A message box open at
// that moment may sit inside a component's call, whose component the unload would release
// under it: the box is dismissed first, and the window closes once the program is back out of
// every box. A box that opens while the window closes (the board's last call failed, and the
// fatal-error report comes) is dismissed as it opens. One at a time; the handlers before it
// come back when it goes.
class SignalEnding : public QObject
{
    Q_OBJECT

public:
    using EndProgram = std::function<void(int exitCode)>;

    // endProgram defaults to QCoreApplication::exit.
    explicit SignalEnding(QWidget* window, EndProgram endProgram = {});
    ~SignalEnding() override;

    SignalEnding(const SignalEnding&) = delete;
    SignalEnding& operator=(const SignalEnding&) = delete;

    // Told of the signal as soon as it is read, before any box is dismissed or the window
    // closed (the test records end the runs going on with it).
    void setOnSignal(std::function<void(int signal)> onSignal) { m_onSignal = std::move(onSignal); }
    // After a signal the program has bound to end in order. Where it has not (the GUI thread is
    // inside a call that does not return, or a write that blocks), lastWords runs on a
    // watchdog thread of its own, with the signal's number, to write what is known, and the
    // program then ends at once with 128 + that number. Until it is set, nothing watches.
    void setStuckEnding(std::chrono::milliseconds bound, std::function<void(int signal)> lastWords);
    // The program has ended in order after the signal (its report written): the watchdog
    // stands down.
    void endedInOrder();

    // False when the pipe or a handler could not be set up; signals then act as before.
    bool isActive() const { return m_active; }
    // Whether a signal has come that the event loop has not read yet: what a test waits on
    // to know that a later signal was taken and dropped.
    bool hasUnreadSignal() const;
    // 128 + the signal's number once a signal has ended the program, else loopResult: a
    // quit that the closed window posted itself must not hide the signal.
    int exitStatus(int loopResult) const { return m_signal ? 128 + m_signal : loopResult; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSignal();
    // Closes the window once no message box's event loop is running, else dismisses the box
    // and looks again.
    void endWhenOutOfBoxes();

    QPointer<QWidget> m_window;
    EndProgram m_endProgram;
    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct Watchdog;
    std::unique_ptr<Watchdog> m_watchdog;
    bool m_active = false;
    int m_signal = 0;
};

} // namespace formkit
