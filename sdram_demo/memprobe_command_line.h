#pragma once

#include "formkit/command_line.h"

// What MemProbe's command line asks for. Every default is the program as it runs with no
// options at all.
struct MemProbeOptions
{
    // --pci DEVICE: a PCI device's address or sysfs folder, whose BAR 0 and BAR 1 the window
    // reaches instead of the virtual SDRAM's.
    QString pciDevice;
    // --list-pci: print the PCI devices and end.
    bool listPci = false;
};

// The program's command line. A new option takes three lines, all in
// memprobe_command_line.cpp: a field above, its QCommandLineOption in the list, and its
// reading in memProbeOptions (and a paragraph in the manual page).
formkit::CommandLine memProbeCommandLine();
// Call once read() has said to run.
MemProbeOptions memProbeOptions(const formkit::CommandLine& commandLine);
