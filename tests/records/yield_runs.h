#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QString>

// How a run of the yield's hand-worked folder ends.
enum class YieldOutcome
{
    Pass,
    FailDisplay, // the display stage fails with the reason given
    FailLed,     // the LED stage fails: "asked for dark, read back lit"
    Signal,      // SIGTERM in the display stage
    WindowClosed,
    Fatal // fatal error 5 in the LED stage: "The board is not in the PC"
};

// A Run All of an LED stage (0.25 s) and a display stage (16 s; 3 s when a signal cut it),
// started day days after 2026-12-19, minute minutes past 09:00.
records::RunRecord yieldRun(const QString& serial, const QString& station, int day, int minute,
                            YieldOutcome outcome, const QString& reason = {});
// Adds a passed serial stage (3 s) whose /dev/ttyS0 overrun counter rose by rise.
void addSerialStage(records::RunRecord& record, int rise);
// The record's line, with a slot field when slot is not empty.
QByteArray lineWithSlot(const records::RunRecord& record, const QString& slot);

// The folder the yield's tests work out by hand (see yield_runs.cpp): eleven runs of six
// boards on two stations, two days and slots A and B.
QByteArray handWorkedRecords();

// The n-th run of a long production history, for the benchmarks: about four runs for each
// three boards, four stations, three slots, a new day every 5000 runs, one run in ten with
// its display failing, one in twenty with its LED failing, one in fifty a fatal error and
// one in a hundred cut by a signal; every run holds its display steps and a serial stage.
QByteArray productionLine(qint64 n);
