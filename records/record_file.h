#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>

namespace records {

// DIR/records.jsonl: one JSON object a line, appended by every program that records there.
QString recordsPath(const QString& folder);

// Makes the folder if it is missing and makes sure the records file can be appended to.
// Empty when it can; else what stands in the way, for the user.
QString prepareFolder(const QString& folder);

// Appends one line (it must end in a newline) in a single write() on a file opened with
// O_APPEND, then fsync, so lines from programs appending at once never mix and a line once
// written survives a crash. A file that ends in a torn line (a write cut short) gets a
// newline first, so the new line stays whole; the check and the append hold an exclusive
// flock, so two programs never both mend the same torn line. A line that cannot be written
// whole (a full disk) is taken back, leaving the file as it was. The file must be a regular
// file: a symbolic link, a FIFO or a device is refused, not followed or waited on. Empty on
// success, else the reason.
QString appendLine(const QString& path, const QByteArray& line);

// Why a file written with replaceFile() could not be: its folder is missing or cannot be
// written, or the name is taken by something other than a regular file. Empty when it can.
QString replaceProblem(const QString& path);

// Replaces the file with data in one step: a new file beside it, written whole, synced and
// closed, then renamed over it, so a reader finds the old file or the new one, never a part;
// on any failure the old file stays as it was and nothing is left beside it. Empty on
// success, else the reason.
QString replaceFile(const QString& path, const QByteArray& data);

// Whether a line holds a JSON object: what readLastRecords counts as a record unless told.
bool isJsonObject(const QByteArray& line);

struct ReadRecords
{
    bool exists = false;
    // The file is there but could not be read at all (permission, not a regular file): why.
    QString problem;
    // Whole lines that are records, oldest first.
    QList<QByteArray> lines;
    // A torn last line; each of the first few lines that are no record, by number; and how
    // many more there were.
    QStringList warnings;
    // Lines read that were no record, each counted once.
    qint64 skipped = 0;
};

// The last `count` records of the file (all of them when count <= 0), read from its end, so
// the cost is that of the lines read, not of the file. isRecord says what a record is.
ReadRecords readLastRecords(const QString& path, int count,
                            const std::function<bool(const QByteArray&)>& isRecord = isJsonObject);

// What reading a whole records file from its start found besides the records.
struct StreamedRecords
{
    bool exists = false;
    QString problem; // the file is there but could not be read: why
    qint64 records = 0;
    qint64 skipped = 0; // lines that were no record, each counted once
    qint64 bytes = 0;   // read in all
    // As readLastRecords words them: a torn last line, the first few others by number, and
    // how many more.
    QStringList warnings;
};

// Every line of the file from its start, oldest first, read in blocks, each line parsed on
// up to `threads` threads at once: parse is handed a line (without its newline) on any of
// them and gives what it makes of it, or an empty any for a line that is no record; take is
// handed each record's parse on the calling thread, in the file's order. The memory held is a
// few blocks a thread, whatever the file's size. A line longer than a block spans several.
StreamedRecords streamParsedRecords(const QString& path, int threads,
                                    const std::function<std::any(const QByteArray& line)>& parse,
                                    const std::function<void(std::any&& parsed)>& take,
                                    qsizetype blockBytes = 256 * 1024);
// As many threads as streamParsedRecords should use on this machine.
int parsingThreads();

// How many lines the file holds, a last one without its newline included, counted without
// keeping any; -1 when it cannot be read.
qint64 countLines(const QString& path);

} // namespace records
