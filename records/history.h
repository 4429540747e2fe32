#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class QTextStream;

namespace records {

// The records as a table for a terminal: a row per record (start, station, board serial, which
// test, a serial test with its speed, each stage's verdict, how it ended) and, under it, the
// virtual bench's faults and the reason for each Fail.
QStringList historyTable(const QList<RunRecord>& records);
// The same from lines of records.jsonl; a line that is no record has no row.
QStringList historyTable(const QList<QByteArray>& lines);

// VelmoraTestApp --history: prints the last `last` records of folder/records.jsonl, as a
// table or, with json, as they are stored. Warnings go to err. Returns the exit status.
int printHistory(const QString& folder, int last, bool json, QTextStream& out, QTextStream& err);

} // namespace records
