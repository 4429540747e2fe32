#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace records {

// How a report names a test case where a scripted run names its own tests; an empty field
// takes the Run All name.
struct JunitCase
{
    QString classname;
    QString title;
};

// What went wrong outside every test (the board's close at the end failed): a test case of
// its own with an error, so that a report never shows a run as passed that did not end well.
struct JunitError
{
    QString title;
    QString type;
    QString message;
};

// How a report names its suite and cases (a scripted run's), and whether the run ended
// because no board opened.
struct JunitNaming
{
    QString suite; // empty: "VelmoraTestApp Run All"
    // One for each stage of the record, in order.
    QList<JunitCase> cases;
    bool noBoard = false;
    // After the stages' cases.
    QList<JunitError> errorsOutsideTests;
    // The suite's output in place of the record's line: a scripted run's records, a line each.
    std::optional<QByteArray> output;
};

// A JUnit XML report of one Run All record: one test suite, one test case per stage with
// its time, a failure element with the reason of each Fail, a skipped element for each
// stage that did not run, an error element for the stage that the run's end cut short,
// what else the record holds as properties (a loopback's port and device on its own case
// too), and the record itself as the suite's output.
QByteArray junitReport(const RunRecord& record, const JunitNaming& naming = {});

// Why a report could not be written to file (its folder is missing or cannot be written,
// or the name is taken by a folder, a symbolic link, a FIFO or a device); empty when it
// could.
QString junitProblem(const QString& file);

// Replaces file with the report in one step (a temporary file beside it, synced, then
// renamed over it), so a reader finds the old report or the new one, never a part; a report
// that cannot be written whole leaves the old one as it was. Empty on success, else the
// reason.
QString writeJunitReport(const QString& file, const RunRecord& record,
                         const JunitNaming& naming = {});

} // namespace records
