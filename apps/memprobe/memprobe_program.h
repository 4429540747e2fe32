#pragma once

#include "apps/memprobe/memprobe_command_line.h"

#include <memory>
#include <optional>

class QWidget;
class panel1;

namespace formkit {
class MessagePresenter;
}

// MemProbe's window once its command line is read and its application exists: the SDRAM it
// reaches (the virtual SDRAM with its bench, or the PCI device with its read-only view), the
// window, and the view beside it, made in that order and let go in the reverse, the view
// before the application. main runs it with the process's signals; a test builds it with a
// presenter of its own.
class MemProbeProgram
{
public:
    struct Setup
    {
        // Null: message boxes.
        formkit::MessagePresenter* messages = nullptr;
        // The signals that end the program in its order: the process's, so main's only.
        bool ownsProcess = false;
    };

    MemProbeProgram(const MemProbeOptions& options, Setup setup);
    ~MemProbeProgram();

    MemProbeProgram(const MemProbeProgram&) = delete;
    MemProbeProgram& operator=(const MemProbeProgram&) = delete;

    // Loads the window and shows it with the view beside it: the exit status when the
    // program ended already (a fatal error at the start), else none.
    std::optional<int> start();
    // The event loop has ended with exitStatus: the program's exit status.
    int finish(int exitStatus) const;
    // start(), the event loop, finish(): main's whole run.
    int exec();

    std::optional<int> endedWith() const { return m_endedWith; }
    panel1& window();
    // The view beside the window: the virtual SDRAM's bench once it is built, or the PCI
    // device's view.
    QWidget* companion() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::optional<int> m_endedWith;
};
