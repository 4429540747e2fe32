#pragma once

#include "sdram_demo/memprobe_command_line.h"

struct SdramFaults;

// MemProbe --memtest: the memory test on the virtual SDRAM or, with --pci, on a real card,
// with no window and no display. The exit status.
int runMemtestCommand(const MemProbeOptions& options, int argc, char** argv);

// The faults --virtual-fault names; the reason when one is not a fault.
std::optional<QString> faultsFromOptions(const QStringList& named, SdramFaults* faults);
