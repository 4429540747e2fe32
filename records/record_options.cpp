/*
 * Declares the command line options for test records and turns the parsed command line into a
 * RecordOptions. The parser must have been given recordCommandLineOptions() and have parsed before
 * readRecordOptions() runs; both take the option names from the same constants. Values are
 * gathered in a local copy and checked one after another, and the first problem ends the reading
 * with a message, so the caller's struct changes only when the values were accepted. The last
 * checks keep a report from being written over the records file.
 */
#include "records/record_options.h"

#include "records/record_file.h"
#include "records/yield.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <filesystem>

namespace records {

namespace {

const QString kRecord = QStringLiteral("record");
const QString kJunit = QStringLiteral("junit");
const QString kStation = QStringLiteral("station");
const QString kBoardSerial = QStringLiteral("board-serial");
const QString kHistory = QStringLiteral("history");
const QString kLast = QStringLiteral("last");
const QString kJson = QStringLiteral("json");
const QString kYield = QStringLiteral("yield");
const QString kBy = QStringLiteral("by");
const QString kCsv = QStringLiteral("csv");
const QString kReport = QStringLiteral("report");
const QString kMeasure = QStringLiteral("measure");

// Whether two paths reach one file, whether or not it exists yet: resolved through every
// link and "..", or, for files that exist, by their device and inode (a hard link).
bool sameFile(const QString& a, const QString& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A file that does not exist makes this false with an error set instead of throwing, and the
    // paths themselves are then compared below.
    if (fs::equivalent(a.toStdString(), b.toStdString(), error))
        return true;
    // Resolves the part of the path that exists and tidies the rest as text, so a file not made
    // yet can still be compared: with /data there but no x in it, /data/x/../records.jsonl becomes
    // /data/records.jsonl.
    const fs::path first = fs::weakly_canonical(a.toStdString(), error);
    if (error)
        return false;
    const fs::path second = fs::weakly_canonical(b.toStdString(), error);
    return !error && first == second;
}

} // namespace

// An entry with a value name at its end takes a value; measure, json, yield and csv have none and
// are plain switches, read with isSet() alone.
QList<QCommandLineOption> recordCommandLineOptions()
{
    return {
        {kRecord,
         QStringLiteral("Appends a record of every test and Run All to DIR/records.jsonl (the "
                        "folder is made if missing)."),
         QStringLiteral("DIR")},
        {kJunit,
         QStringLiteral("Writes a JUnit XML report of each Run All to FILE, replacing it whole."),
         QStringLiteral("FILE")},
        {kStation, QStringLiteral("Names the test station in the records."),
         QStringLiteral("NAME")},
        {kBoardSerial, QStringLiteral("Names the board's serial number in the records."),
         QStringLiteral("TEXT")},
        {kMeasure,
         QStringLiteral("Adds each stage's measurements, held against their limits, to the "
                        "records, the JUnit report and the --run lines.")},
        {kHistory,
         QStringLiteral("Prints the last records of DIR/records.jsonl as a table and exits, "
                        "without a window."),
         QStringLiteral("DIR")},
        {kLast, QStringLiteral("With --history: how many records (10 unless given)."),
         QStringLiteral("N")},
        {kJson, QStringLiteral("With --history: prints the records as they are stored. With "
                               "--run: prints a JSON object for each test instead of a line.")},
        {kYield,
         QStringLiteral("With --history: prints the first-pass and last-pass yield of every "
                        "record in DIR and a Pareto of the failing stages and reasons.")},
        {kBy,
         QStringLiteral("With --yield: a yield for each station, slot, day or board-map (the "
                        "record's board) as well."),
         QStringLiteral("GROUP")},
        {kCsv, QStringLiteral("With --yield: prints it as CSV.")},
        {kReport,
         QStringLiteral("With --history: writes the yield, the Pareto and charts of DIR's "
                        "records to FILE as one self-contained HTML page."),
         QStringLiteral("FILE")},
    };
}

// On success the whole struct is replaced, slot included, which no option here fills, so a slot
// has to be set after this call.
QString readRecordOptions(const QCommandLineParser& parser, RecordOptions* options)
{
    RecordOptions o;
    // Leaves the field at its default when the option is absent. An empty value, as in --junit=,
    // is refused because an empty field means the option was not given.
    const auto value = [&parser](const QString& name, QString* into) -> QString {
        if (!parser.isSet(name))
            return {};
        *into = parser.value(name);
        if (into->isEmpty())
            return QStringLiteral("--%1 needs a value").arg(name);
        return {};
    };
    for (const auto& [name, into] :
         {std::pair{kRecord, &o.recordFolder}, std::pair{kJunit, &o.junitFile},
          std::pair{kStation, &o.station}, std::pair{kBoardSerial, &o.boardSerial},
          std::pair{kHistory, &o.historyFolder}, std::pair{kReport, &o.reportFile},
          std::pair{kBy, &o.yieldBy}}) {
        if (const QString problem = value(name, into); !problem.isEmpty())
            return problem;
    }
    if (parser.isSet(kLast)) {
        bool ok = false;
        // toInt() clears ok for text such as 2.5 and for a number too large for an int; 0 parses
        // but is refused, as readLastRecords() takes 0 or less to mean all records.
        o.last = parser.value(kLast).toInt(&ok);
        if (!ok || o.last < 1)
            return QStringLiteral("--last needs a whole number of records, 1 or more, not '%1'")
                .arg(parser.value(kLast));
    }
    o.json = parser.isSet(kJson);
    o.yield = parser.isSet(kYield);
    o.csv = parser.isSet(kCsv);
    o.measure = parser.isSet(kMeasure);
    // Tells a given --last 10 from the default of 10.
    o.lastGiven = parser.isSet(kLast);
    if (!o.yieldBy.isEmpty() && !yieldGroupingNamed(o.yieldBy))
        return QStringLiteral("--by takes station, slot, day or board-map, not \"%1\"")
            .arg(o.yieldBy);
    if (!o.reportFile.isEmpty() && !o.historyFolder.isEmpty() &&
        sameFile(recordsPath(o.historyFolder), o.reportFile))
        return QStringLiteral("--report %1 is the records file of --history; name another file")
            .arg(o.reportFile);
    if (!o.recordFolder.isEmpty() && !o.junitFile.isEmpty()) {
        const QString records = recordsPath(o.recordFolder);
        // With --record /d and --junit /d/records.jsonl, the next report would replace the stored
        // records whole.
        if (sameFile(records, o.junitFile))
            return QStringLiteral("--junit %1 is the records file of --record; name another file")
                .arg(o.junitFile);
    }
    *options = o;
    return {};
}

} // namespace records
