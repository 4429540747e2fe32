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
    QString historyFolder; // --history DIR
    int last = 10;         // --last N
    bool json = false;     // --json

    bool recordsAnything() const { return !recordFolder.isEmpty() || !junitFile.isEmpty(); }
};

QList<QCommandLineOption> recordCommandLineOptions();
// Empty when the options read well; else a message naming what is wrong.
QString readRecordOptions(const QCommandLineParser& parser, RecordOptions* options);
// Whether the command line asks for the history, looked at before any application object
// exists: the history opens no window, so it needs no display.
bool asksForHistory(int argc, char** argv);

} // namespace records
