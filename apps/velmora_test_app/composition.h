#pragma once

#include "windows/test_panel/main_panel.h"

#include <functional>

class VirtualBench;

namespace formkit {
class MessagePresenter;
class TimeSource;
} // namespace formkit

// The panel on the virtual bench, as the program runs it: the bench's board, and the PC
// serial port that reaches whatever the bench routes to COM1 and COM2 (the cable, a device
// the user named, or nothing). The program, its tests and its benchmarks all start from
// these; a caller may still wrap the driver or add an observer.
MainPanelDeps panelOnBench(VirtualBench& bench, formkit::MessagePresenter& messages,
                           formkit::TimeSource& time, std::function<void(int)> endProgram);
