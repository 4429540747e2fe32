#pragma once

#include "apps/velmora_test_app/station_config.h"
#include "apps/velmora_test_app/test_app_command_line.h"

#include <QString>
#include <QStringList>

// The slot options.slot of the station as if its card, ports and the station's name had been
// given on the command line; what a scripted run skips on it follows from its fixtures. The
// one line of what cannot be used, else empty.
QString useStationSlot(const StationConfig& station, TestAppOptions* options);

// What a slot's scripted run skips, and why (empty: it can run that).
QString guidedSkipReason(const StationSlot& slot);
QString serialSkipReason(const StationSlot& slot);

// Runs every slot of the station at once, each in a process of its own: program with the
// same arguments and --slot LABEL, into the same records folder. Their lines (each already
// naming its slot) go to standard output as they come, then the station's summary; the
// exit status is the worst of the slots'. With --junit the report holds a suite per slot.
// Needs a QCoreApplication.
int runStation(const StationConfig& station, const QString& program, const QStringList& arguments,
               const TestAppOptions& options);

// The arguments of a slot's process: arguments (the program's own, without its name) with
// --slot LABEL, and its JUnit report in junitFile instead of the station's.
QStringList slotArguments(const QStringList& arguments, const QString& label,
                          const QString& junitFile);
