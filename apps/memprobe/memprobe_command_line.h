#pragma once

#include "components/virtual_sdram/model/sdram_model.h"
#include "engines/memtest/memtest_run.h"
#include "kits/programkit_core/command_line.h"

#include <QString>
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
    // --list-tests [--json]: print the memory tests --memtest runs and end.
    bool listTests = false;
    bool listJson = false;
    // --memtest [BAR] with --tests, --passes or --duration, --seed, --hold and --json: the
    // memory test, with no window.
    std::optional<memtest::RunPlan> memtest;
    // --yes: overwrite a real card's memory without asking.
    bool yes = false;
    // --virtual-fault NAME[=VALUE], repeatable: the virtual SDRAM's faults at start.
    SdramFaults virtualFaults;
    // The program and Qt's own options (-platform NAME, ...), for the QApplication.
    QStringList qtArguments;
};

// Name, version and summary, for --help and --version.
formkit::ProgramIdentity memProbeIdentity();

// Reads the whole command line (args: main's argv, program first) once, before any
// QApplication exists. When the outcome is to run, *options holds every option; else the
// outcome's texts and status end the program (help, version, a usage error).
//
// To add an option, in memprobe_command_line.cpp only: a field above, its QCommandLineOption
// in memProbeOptionList(), its reading in readMemProbeCommandLine() (with any check of how it
// combines with the others, as a usage error), and a paragraph in the manual page. An option
// that answers without a window is answered in main before the QApplication is made.
formkit::CommandLineOutcome readMemProbeCommandLine(const QStringList& args,
                                                    MemProbeOptions* options);
