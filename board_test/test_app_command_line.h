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
};

// The program's command line. A new option takes three lines, all in
// test_app_command_line.cpp: a field above, its QCommandLineOption in the list, and its
// reading in testAppOptions (and a paragraph in the manual page).
// composedOptions: those the composition reads itself (the scripted run's and the virtual
// bench's).
formkit::CommandLine testAppCommandLine(const QList<QCommandLineOption>& composedOptions = {});
// Call once read() has said to run.
TestAppOptions testAppOptions(const formkit::CommandLine& commandLine);
