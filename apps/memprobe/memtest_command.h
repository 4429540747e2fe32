#pragma once

#include "apps/memprobe/memprobe_command_line.h"

// MemProbe --memtest: the memory test on the virtual SDRAM or, with --pci, on a real card,
// with no window and no display. The exit status.
int runMemtestCommand(const MemProbeOptions& options);
