#pragma once

#include "formkit/command_line.h"
#include "memtest/memtest_run.h"

#include <QStringList>

#include <optional>

// What MemProbe's command line asks for. Every default is the program as it runs with no
// options at all.
struct MemProbeOptions
{
    // --pci DEVICE: a PCI device's address or sysfs folder, whose BAR 0 and BAR 1 the window
    // reaches instead of the virtual SDRAM's.
    QString pciDevice;
    // --list-pci: print the PCI devices and end.
    bool listPci = false;
    // --memtest [BAR] with --tests, --passes, --seed and --json: the memory test, with no
    // window.
    std::optional<memtest::RunPlan> memtest;
    // --yes: overwrite a real card's memory without asking.
    bool yes = false;
    // --virtual-fault NAME[=VALUE], as given: the virtual SDRAM's faults at start.
    QStringList virtualFaults;
};

// The program's command line. faultNames, for --help: the faults --virtual-fault takes. A new
// option takes three lines, all in memprobe_command_line.cpp: a field above, its
// QCommandLineOption in the list, and its reading in readMemProbeOptions (and a paragraph in
// the manual page).
formkit::CommandLine memProbeCommandLine(const QString& faultNames = {});
// Call once read() has said to run; the reason when the options do not fit together.
std::optional<QString> readMemProbeOptions(const formkit::CommandLine& commandLine,
                                           MemProbeOptions* options);
MemProbeOptions memProbeOptions(const formkit::CommandLine& commandLine);
// --memtest takes its BAR only when one follows: a bare --memtest is --memtest=1.
QStringList withMemtestBar(const QStringList& args);
