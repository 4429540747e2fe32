#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace records {

// DIR/records.jsonl: one JSON object a line, appended by every program that records there.
QString recordsPath(const QString& folder);

// Makes the folder if it is missing and makes sure the records file can be appended to.
// Empty when it can; else what stands in the way, for the user.
QString prepareFolder(const QString& folder);

// Appends one line (it must end in a newline) in a single write() on a file opened with
// O_APPEND, then fsync, so lines from programs appending at once never mix and a line once
// written survives a crash. A file that ends in a torn line (a write cut short) gets a
// newline first, so the new line stays whole. Empty on success, else the reason.
QString appendLine(const QString& path, const QByteArray& line);

struct ReadRecords
{
    bool exists = false;
    // Whole lines that hold a JSON object, oldest first.
    QList<QByteArray> lines;
    // A torn last line or a line that is no record, each skipped with a warning.
    QStringList warnings;
};

// The last `count` records of the file (all of them when count <= 0).
ReadRecords readLastRecords(const QString& path, int count);

} // namespace records
