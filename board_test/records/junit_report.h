#pragma once

#include "board_test/records/run_record.h"

#include <QByteArray>
#include <QString>

namespace records {

// A JUnit XML report of one Run All record: one test suite, one test case per stage with
// its time, a failure element with the reason of each Fail, a skipped element for each
// stage that did not run, an error element for the stage that the run's end cut short,
// what else the record holds as properties, and the record itself as the suite's output.
QByteArray junitReport(const RunRecord& record);

// Why a report could not be written to file (its folder is missing, or it is a folder);
// empty when it could.
QString junitProblem(const QString& file);

// Replaces file with the report in one step (a temporary file beside it, synced, then
// renamed over it), so a reader finds the old report or the new one, never a part. Empty
// on success, else the reason.
QString writeJunitReport(const QString& file, const RunRecord& record);

} // namespace records
