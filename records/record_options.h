#pragma once

#include <QString>

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

namespace records {

// The options that switch test records on, and the history reader.
struct RecordOptions
{
    QString recordFolder;  // --record DIR
    QString junitFile;     // --junit FILE
    QString station;       // --station NAME
    QString boardSerial;   // --board-serial TEXT
    QString slot;          // --slot LABEL, with the station given by --station-config
    bool measure = false;  // --measure
    QString historyFolder; // --history DIR
    int last = 10;         // --last N
    bool lastGiven = false;
    bool json = false; // --json
    // With --history: the yield and the Pareto instead of the table, or a page of them.
    bool yield = false; // --yield
    QString yieldBy;    // --by station|slot|day|board-map
    bool csv = false;   // --csv
    QString reportFile; // --report FILE

    bool recordsAnything() const { return !recordFolder.isEmpty() || !junitFile.isEmpty(); }
};

QList<QCommandLineOption> recordCommandLineOptions();
// Each value, read: empty when they read well, else a message naming what is wrong. How they
// combine with the program's other options, its command line checks.
QString readRecordOptions(const QCommandLineParser& parser, RecordOptions* options);

} // namespace records
