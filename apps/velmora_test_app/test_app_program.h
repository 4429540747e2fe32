#pragma once

#include "apps/velmora_test_app/real_board.h"
#include "apps/velmora_test_app/test_app_command_line.h"
#include "components/serial_port_list/serial_port_list.h"
#include "kits/programkit/program_identity.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BoardSource;
class MainPanel;
class QWidget;

namespace calllog {
class BoardCallLog;
}

namespace details {
class DetailsWindow;
}

namespace formkit {
class MessagePresenter;
class TimeSource;
} // namespace formkit

// VelmoraTestApp once its command line is read and its application exists: the board (the
// virtual bench or a real one), the records, the scripted run, the virtual operator, the
// panel and, with --details, the details window, each made in the order it needs the others
// and let go in the reverse. main runs it on the system clock with the process's signals; a
// test builds it on virtual time, with the lines it prints kept.
class TestAppProgram
{
public:
    struct Setup
    {
        // Null: the system clock.
        formkit::TimeSource* time = nullptr;
        // A line of standard output, and one of standard error; empty: the process's own.
        std::function<void(const QString& line)> print;
        std::function<void(const QString& line)> warn;
        // Where the panel's messages go; null: boxes, or standard error in a scripted run.
        formkit::MessagePresenter* messages = nullptr;
        // The signals, the watchdog that ends a stuck run after one, and a library that ends
        // the program inside a call: the process's, so main's only.
        bool ownsProcess = false;
        // The details window's list of the PC's serial ports; empty: this machine's.
        std::function<std::vector<serialports::PortInfo>()> listPorts;
        // Where the Korvel window's module is looked for; empty: the installation's place.
        QStringList korvelModulePlaces;
        // On a station slot (--slot): why its fixtures cannot do the guided tests or the
        // loopback, which a scripted run then skips; empty: they can.
        QString guidedSkip;
        QString serialSkip;
    };

    // board: prepared from options (RealBoard::prepare); an unnamed one keeps the virtual
    // bench. The QApplication must exist.
    TestAppProgram(const TestAppOptions& options, const formkit::ProgramIdentity& identity,
                   RealBoard board, Setup setup);
    ~TestAppProgram();

    TestAppProgram(const TestAppProgram&) = delete;
    TestAppProgram& operator=(const TestAppProgram&) = delete;

    // Loads the panel and shows the windows, and starts the scripted run and the virtual
    // operator: the exit status when the program ended already (a fatal error at the start),
    // else none, and the event loop runs it.
    std::optional<int> start();
    // The event loop has ended with exitStatus: the scripted run's summary and report, and
    // the program's exit status.
    int finish(int exitStatus);
    // start(), the event loop, finish(): main's whole run.
    int exec();

    // The exit status the program asked for (the window closed, a fatal error), once it has.
    std::optional<int> endedWith() const { return m_endedWith; }

    MainPanel& panel();
    BoardSource& board();
    // With --details only, else null; a closed one is hidden, not gone.
    details::DetailsWindow* detailsWindow() const;
    calllog::BoardCallLog* callLog() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::optional<int> m_endedWith;
};
