#pragma once

#include "formkit/command_line.h"

#include <QString>

// What VelmoraTestApp's command line asks for. Every default is the program as it runs with
// no options at all.
struct TestAppOptions
{
    // A real serial device for COM1 or COM2; empty: the port reaches only the virtual board's
    // cable.
    QString com1Device;
    QString com2Device;
    // A real card instead of the virtual board: the device (an address or a folder) and its
    // register map, or a board driver library. Empty: the virtual board.
    QString pciDevice;
    QString boardMap;
    QString boardDriver;
};

// The program's command line. A new option takes three lines, all in
// test_app_command_line.cpp: a field above, its QCommandLineOption in the list, and its
// reading in testAppOptions (and a paragraph in the manual page).
formkit::CommandLine testAppCommandLine();
// Call once read() has said to run.
TestAppOptions testAppOptions(const formkit::CommandLine& commandLine);
