#pragma once

#include "windows/memprobe_panel/panel1.h"

#include <functional>

class VirtualSdramBench;

namespace formkit {
class MessagePresenter;
}

// MemProbe's window on the virtual SDRAM, as the program runs it; its tests and benchmarks
// start from the same.
Panel1Deps panelOnVirtualSdram(VirtualSdramBench& bench, formkit::MessagePresenter& messages,
                               std::function<void(int)> endProgram);
