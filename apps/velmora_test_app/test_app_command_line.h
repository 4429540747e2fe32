#pragma once

#include "apps/velmora_test_app/scripted_options.h"
#include "kits/programkit_core/command_line.h"
#include "records/record_options.h"

#include <QString>
#include <QStringList>

// What VelmoraTestApp's command line asks for. Every default is the program as it runs with
// no options at all.
struct TestAppOptions
{
    // A real serial device for COM1 or COM2; empty: the port reaches only the virtual board's
    // cable.
    QString com1Device;
    QString com2Device;
    // A real board instead of the virtual one: the card (an address or a folder) with its
    // register map, or a board driver library. Empty: the virtual board.
    QString pciDevice;
    QString boardMap;
    QString boardDriver;
    // --station-config FILE: the station file; with --slot LABEL the panel runs on that slot,
    // without it a scripted run runs every slot. Empty: no station.
    QString stationConfig;
    QString slot;
    // Test records, the JUnit report and --history.
    records::RecordOptions records;
    // --run and the virtual bench's own options.
    ScriptedOptions scripted;
    // --visual-checks: the LED and display tests also ask what the operator sees.
    bool visualChecks = false;
    // --ask-serial: Run All asks for each board's serial; the station file's pattern (with
    // --slot) refuses one that is mistyped.
    bool askSerial = false;
    QString serialPattern;
    // --details: the "Test Details" window beside the others.
    bool details = false;
    // --list-tests: print the tests --run takes (as JSON with --json) and end.
    bool listTests = false;
    // The program and Qt's own options (-platform NAME, ...), for the QApplication.
    QStringList qtArguments;
};

// Name, version and summary, for --help, --version and the records.
formkit::ProgramIdentity testAppIdentity();

// Reads the whole command line (args: main's argv, program first) once, before any
// QApplication exists. When the outcome is to run, *options holds every option; else the
// outcome's texts and status end the program (help, version, a usage error).
//
// To add an option, in test_app_command_line.cpp only: a field above, its QCommandLineOption
// in testAppOptionList(), its reading in readTestAppCommandLine() (with any check of how it
// combines with the others, as a usage error), and a paragraph in the manual page. An option
// that answers without a window is answered in main before the QApplication is made.
formkit::CommandLineOutcome readTestAppCommandLine(const QStringList& args,
                                                   TestAppOptions* options);
