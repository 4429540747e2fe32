#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// What went wrong outside every test (the board's close at the end failed): a test case of
// its own with an error, so that a report never shows a run as passed that did not end well.
struct JunitError
{
    QString title;
    QString type;
    QString message;
};

// One run of a suite: a test (a loopback at one speed) or a Run All, and its stages as the
// report shows them. Its cases are named from the test: a Run All's by each stage ("LED
// Test", "7-Segment Test"), a single test's by its own ("Serial Port Test 9600 baud").
struct SuiteRun
{
    Test test = Test::RunAll;
    int speed = 0; // a loopback's, else 0
    QList<StageRecord> stages;
    // Skipped on purpose (a station slot's fixtures cannot do it): each stage's reason says
    // why.
    bool skipped = false;
};

// The runs one report covers (a Run All, or a scripted run's tests in order, those not run
// included), where and when they ran and how the whole ended.
struct SuiteRecord
{
    QString name; // "VelmoraTestApp Run All", "VelmoraTestApp --run led,serial"
    QString version;
    QString host;
    QString board;
    QString station;     // left out when empty
    QString boardSerial; // left out when empty
    // A station slot's label: before each case's name, so reports of several slots stay
    // apart; left out when empty.
    QString slot;
    QDateTime start;
    double durationSeconds = 0;
    // The loopbacks' port and device, left out where they differ (each case names its own);
    // every speed run and every bench fault set, sorted.
    QString comPort;
    QString device;
    QList<int> speeds;
    QStringList benchFaults;
    QList<SuiteRun> runs;
    Ending ending;
    // After the runs' cases.
    QList<JunitError> errorsOutsideTests;
    // The suite's output: the records of its runs as records.jsonl keeps them, a line each.
    QByteArray output;
};

// The suite of one Run All record.
SuiteRecord suiteOf(const RunRecord& record);

// A JUnit XML report of one Run All record: one test suite, one test case per stage with
// its time, a failure element with the reason of each Fail, a skipped element for each
// stage that did not run, an error element for the stage that the run's end cut short,
// what else the record holds as properties (a loopback's port and device on its own case
// too), and the record itself as the suite's output.
QByteArray junitReport(const RunRecord& record);
// The report of a suite, one test case per stage of each run.
QByteArray junitReport(const SuiteRecord& suite);

// Why a report could not be written to file (its folder is missing or cannot be written,
// or the name is taken by a folder, a symbolic link, a FIFO or a device); empty when it
// could.
QString junitProblem(const QString& file);

// Replaces file with the report in one step (a temporary file beside it, synced, then
// renamed over it), so a reader finds the old report or the new one, never a part; a report
// that cannot be written whole leaves the old one as it was. Empty on success, else the
// reason.
QString writeJunitReport(const QString& file, const RunRecord& record);
QString writeJunitReport(const QString& file, const SuiteRecord& suite);

} // namespace records
