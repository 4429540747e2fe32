#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace records {

// A JUnit XML report of one Run All record: one test suite, one test case per stage with
// its time, a failure element with the reason of each Fail, a skipped element for each
// stage that did not run, and an error element for the stage that the run's end cut short.
QByteArray junitReport(const QJsonObject& record);

// Why a report could not be written to file (its folder is missing, or it is a folder);
// empty when it could.
QString junitProblem(const QString& file);

// Replaces file with the report in one step (a temporary file beside it, synced, then
// renamed over it), so a reader finds the old report or the new one, never a part. Empty
// on success, else the reason.
QString writeJunitReport(const QString& file, const QJsonObject& record);

} // namespace records
