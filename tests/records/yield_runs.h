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
// started on 2026-12-(19 + day) at minute past 09:00.
records::RunRecord yieldRun(const QString& serial, const QString& station, int day, int minute,
                            YieldOutcome outcome, const QString& reason = {});
// Adds a passed serial stage (3 s) whose /dev/ttyS0 overrun counter rose by rise.
void addSerialStage(records::RunRecord& record, int rise);
// The record's line, with a slot field when slot is not empty.
QByteArray lineWithSlot(const records::RunRecord& record, const QString& slot);

// The folder the yield's tests work out by hand (see yield_runs.cpp): eleven runs of six
// boards on two stations, two days and slots A and B.
QByteArray handWorkedRecords();
