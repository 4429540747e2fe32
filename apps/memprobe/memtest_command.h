#pragma once

#include "apps/memprobe/memprobe_command_line.h"

// MemProbe --memtest: the memory test on the virtual SDRAM or, with --pci, on a real card,
// with no window and no display. The exit status.
int runMemtestCommand(const MemProbeOptions& options);

// MemProbe --list-tests: the tests --memtest runs, in their order, one a line (a JSON object
// each with json): the name --tests and the result lines use, a title, the options it takes.
// A wrapper learns them from the program instead of keeping its own copy.
std::string memoryTestList(bool json);
