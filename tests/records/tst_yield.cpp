// --history DIR --yield: the yield and the Pareto of a folder worked out by hand (retries, a
// signal, a closed window, a fatal error, two stations, two days, slots where records have
// them), the program's table, its CSV as Python's csv module reads it, and the reasons
// grouped by kind.
#include "yield_runs.h"

#include "records/record_file.h"
#include "records/yield.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using records::GroupYield;
using records::YieldGrouping;

// What one start of the program left behind. The defaults, -1 and two empty byte arrays, stand for
// a program that did not end in time, so a test that compares the exit code first stops there.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program with these arguments for at most 30 seconds and keeps its two output
// streams apart, so a test can check warnings separately from the table. When the time runs out
// the default Run goes back, and the QProcess destructor kills the program.
Run runProgram(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these variables gone the environment names no display server and no Qt platform, so the
    // history commands have to work on a machine without a screen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_TEST_APP), arguments);
    Run run;
    if (!program.waitForFinished(30000))
        return run;
    // exitCode() means nothing after a crash, so a crash gives -1, the same as a timeout. No test
    // can then take it for a refusal, which is 1.
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

// A folder holding these lines as its records.jsonl.
std::unique_ptr<QTemporaryDir> folderWith(const QByteArray& lines)
{
    auto dir = std::make_unique<QTemporaryDir>();
    QFile file(records::recordsPath(dir->path()));
    // A short write counts as a failure too. The caller has to check the pointer with QVERIFY
    // before using dir->path(), since null comes back here.
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        return nullptr;
    // The file object closes on return, which writes out its buffer before a caller starts the
    // program. The folder is deleted together with the pointer, so the caller keeps the pointer
    // until its last read.
    return dir;
}

// Counts the lines in this process, without starting the program, so a wrong number can be told
// from a wrong printout. The runs are added in the order of the lines.
records::YieldTally tallyOf(const QByteArray& lines, YieldGrouping by)
{
    records::YieldTally tally(by);
    for (const QByteArray& line : lines.split('\n')) {
        // The split leaves an empty piece after the final newline.
        if (line.isEmpty())
            continue;
        // The object is kept beside the record because the slot is read from the JSON itself and
        // handed to add() as its own argument. A line without a slot gives an empty string, which
        // the slot grouping shows as "-".
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const auto record = records::fromJson(object);
        if (record)
            tally.add(*record, object.value(QLatin1String("slot")).toString());
    }
    return tally;
}

// Puts the groups into one string, in the order the tally returns them, so that a single QCOMPARE
// checks counts, order and number of groups and a failure shows them side by side. An empty list
// gives an empty string.
QString yieldsText(const QList<GroupYield>& groups)
{
    QStringList parts;
    for (const GroupYield& g : groups)
        parts << QStringLiteral("%1: %2 boards %3 runs, first %4, last %5")
                     .arg(g.group)
                     .arg(g.boards)
                     .arg(g.runs)
                     .arg(g.firstPass)
                     .arg(g.lastPass);
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// the _data slot with the same name. Some tests work on a YieldTally or the reader directly,
// others start the program. They share no members, so each one builds its own input and can run
// alone.
class TestYield : public QObject
{
    Q_OBJECT

private slots:
    void reasonKinds_data();
    void reasonKinds();
    void yieldByGroup_data();
    void yieldByGroup();
    void paretoAndRest();
    void aBoardSeenOnlyInUncountedRunsIsNoBoard();
    void programTable();
    void csvReadByPython();
    void reportTextIsEscaped();
    void refusals_data();
    void refusals();
    void emptyHistoryStillGetsItsPage();
    void readInBlocks_data();
    void readInBlocks();
    void wholeHistoryStreamed_data();
    void wholeHistoryStreamed();
};

// Each row pairs a reason with the kind that the Pareto groups it under. Numbers become "#", so
// the same fault seen at another step or value falls into the same group.
void TestYield::reasonKinds_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("kind");
    QTest::newRow("display") << "digit 1 written 15, read back 7 (bit 3 dropped)"
                             << "digit # written #, read back # (bit # dropped)";
    // A hexadecimal number has to go as a whole: 0x11 becomes one "#", not "#x#".
    QTest::newRow("serial, hexadecimal")
        << "9600 baud: 256 of 256 bytes came back; byte 17 sent 0x11, received 0x00"
        << "# baud: # of # bytes came back; byte # sent #, received #";
    // The decimal point belongs to the number when digits follow it, so 0.031 is one "#" and not
    // "#.#".
    QTest::newRow("fraction") << "bytes took 0.031 s, the line 0.0267 s"
                              << "bytes took # s, the line # s";
    QTest::newRow("no number") << "asked for dark, read back lit"
                               << "asked for dark, read back lit";
    // Digits inside a word are replaced as well, so the same error on COM1 and COM2 is one kind.
    QTest::newRow("a word's digits") << "COM2: port error 5"
                                     << "COM#: port error #";
    // Without a hexadecimal digit after it, "0x" is no prefix: the 0 is a plain number and the x
    // stays as text.
    QTest::newRow("0x alone stays") << "0x and 0xg"
                                    << "#x and #xg";
    // A dot with no digit after it ends the sentence and is kept.
    QTest::newRow("trailing dot") << "step 8."
                                  << "step #.";
}

void TestYield::reasonKinds()
{
    QFETCH(QString, reason);
    QFETCH(QString, kind);
    QCOMPARE(records::reasonKind(reason), kind);
}

void TestYield::yieldByGroup_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("groups");
    // Worked out run by run from the table in yield_runs.cpp; runs 4 (signal) and 9 (window
    // closed) are not counted, run 7 (fatal error) counts as not passing.
    QTest::newRow("station") << int(YieldGrouping::Station)
                             << "line-1: 3 boards 4 runs, first 1, last 2; "
                                "line-2: 4 boards 5 runs, first 1, last 2";
    // The boards of the days add up to 7 and not to 6, because SN-3 has counted runs on both days
    // and is a board of each. The stations also give 7, for the same reason.
    QTest::newRow("day") << int(YieldGrouping::Day)
                         << "2026-12-20: 2 boards 3 runs, first 0, last 1; "
                            "2026-12-21: 5 boards 6 runs, first 2, last 3";
    // Records without a slot are gathered under "-". SN-3 shows up there for run 6 and under B for
    // run 5; its signal run, also in slot B, adds nothing to B's two runs.
    QTest::newRow("slot") << int(YieldGrouping::Slot)
                          << "-: 4 boards 5 runs, first 1, last 2; "
                             "A: 1 boards 2 runs, first 0, last 1; "
                             "B: 2 boards 2 runs, first 1, last 1";
    // yieldRun() gives all the records the same board map, so this one group has to equal the
    // total over all runs.
    QTest::newRow("board-map") << int(YieldGrouping::BoardMap)
                               << "virtual: 6 boards 9 runs, first 2, last 4";
    // Without a grouping the list of groups is empty, while all() still holds the total, as
    // yieldByGroup() checks for this row too.
    QTest::newRow("none") << int(YieldGrouping::None) << "";
}

void TestYield::yieldByGroup()
{
    QFETCH(int, by);
    QFETCH(QString, groups);
    const records::YieldTally tally = tallyOf(handWorkedRecords(), YieldGrouping(by));
    QCOMPARE(yieldsText(tally.byGroup()), groups);
    // SN-1 SN-2 SN-3 SN-4 SN-6 and the run without a serial; first pass: SN-2 and the one
    // without; last pass: SN-1, SN-2, SN-4 and the one without.
    QCOMPARE(yieldsText({tally.all()}), QStringLiteral("all: 6 boards 9 runs, first 2, last 4"));
    QCOMPARE(tally.endedBySignal(), 1);
    QCOMPARE(tally.windowClosed(), 1);
}

// Checks the rest of the tally on the same eleven runs: failures by stage and by reason, the
// duration histogram, the list of failed runs and the line counters that rose.
void TestYield::paretoAndRest()
{
    const records::YieldTally tally = tallyOf(handWorkedRecords(), YieldGrouping::None);
    QStringList stages;
    for (const auto& e : tally.failingStages())
        stages << QStringLiteral("%1 %2").arg(e.stage).arg(e.failures);
    // The signal's cut display stage is not a failure; the fatal error's LED stage is.
    QCOMPARE(stages, QStringList({"display 3", "led 2"}));
    QStringList reasons;
    for (const auto& e : tally.failingReasons())
        reasons << QStringLiteral("%1 %2: %3").arg(e.failures).arg(e.stage, e.reason);
    // The three display failures differ in step, digit and values but become one kind. The fatal
    // run's LED stage carries no reason of its own; its text comes from the ending, whose code 5
    // turns into "#".
    QCOMPARE(reasons, QStringList({"3 display: step #: digit # written #, read back # (bit # "
                                   "dropped)",
                                   "1 led: asked for dark, read back lit",
                                   "1 led: fatal error #: The board is not in the PC"}));

    const auto durations = tally.durations();
    using Bins = std::array<qint64, records::kDurationBinEnds.size()>;
    QCOMPARE(durations.keys(), QStringList({"display", "led", "serial"}));
    // Durations are also taken from the runs that the yield leaves out: all eleven LED stages are
    // here, ten of 0.25 s and the fatal run's 0.1 s.
    QVERIFY(durations.value(QStringLiteral("led")) == Bins({11, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Nine display stages have a duration: eight of 16 s and the signal run's 3 s. The fatal run
    // and the closed window have none, so they are in no bin.
    QVERIFY(durations.value(QStringLiteral("display")) == Bins({0, 0, 0, 1, 0, 8, 0, 0, 0}));
    QVERIFY(durations.value(QStringLiteral("serial")) == Bins({0, 0, 0, 2, 0, 0, 0, 0, 0}));

    QStringList failed;
    for (const records::FailedRun& run : tally.lastFailures())
        failed << QStringLiteral("%1 %2").arg(run.boardSerial, run.reasons.join(QLatin1Char('|')));
    // Here the reasons keep their numbers, unlike in the Pareto. Run 4, ended by a signal, is not
    // in the list, and the order is the file's.
    QCOMPARE(
        failed,
        QStringList({"SN-1 display: step 3: digit 1 written 12, read back 4 (bit 3 dropped)",
                     "SN-3 led: asked for dark, read back lit",
                     "SN-3 display: step 8: digit 0 written 8, read back 0 (bit 3 dropped)",
                     "SN-4 led: fatal error 5: The board is not in the PC",
                     "SN-6 display: step 1: digit 1 written 14, read back 6 (bit 3 dropped)"}));

    // Runs 2 and 8 raise the overrun counter by 1 and by 2, so the entry has a rise of 3 over 2
    // runs. The sent and received counters grow by 256 in both runs and must not be listed, as
    // they grow with normal traffic.
    const QList<records::CounterRise> rises = tally.counterRises();
    QCOMPARE(rises.size(), 1);
    QCOMPARE(rises[0].device, QStringLiteral("/dev/ttyS0"));
    QCOMPARE(rises[0].counter, QStringLiteral("overrun"));
    QCOMPARE(rises[0].rise, 3);
    QCOMPARE(rises[0].runs, 2);
}

void TestYield::aBoardSeenOnlyInUncountedRunsIsNoBoard()
{
    // A retry after a signal is the board's first pass, and a later run's pass is its last.
    QByteArray lines;
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-9"), QStringLiteral("s"), 1, 0, YieldOutcome::Signal));
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-9"), QStringLiteral("s"), 1, 1, YieldOutcome::FailLed));
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-9"), QStringLiteral("s"), 1, 2, YieldOutcome::WindowClosed));
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-9"), QStringLiteral("s"), 1, 3, YieldOutcome::Pass));
    // The only run of SN-8 is not counted, so it adds neither a board nor a run.
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-8"), QStringLiteral("s"), 1, 4, YieldOutcome::WindowClosed));
    // Of the five runs two count, both of SN-9: the LED failure is its first and the pass its
    // last, hence first 0 and last 1. Were the signal run counted, there would be three runs.
    const records::YieldTally tally = tallyOf(lines, YieldGrouping::None);
    QCOMPARE(yieldsText({tally.all()}), QStringLiteral("all: 1 boards 2 runs, first 0, last 1"));
}

// Checks the printed text to the character, column widths and blank lines included, so a change in
// the layout of the table has to be made here too.
void TestYield::programTable()
{
    const auto dir = folderWith(handWorkedRecords() + "not a record\n");
    QVERIFY(dir);
    const Run run = runProgram({"--history", dir->path(), "--yield", "--by", "station"});
    QCOMPARE(run.exitCode, 0);
    // A line that is no record is a warning on the error stream and leaves the exit code at 0; the
    // table on the other stream is the same as without it.
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("VelmoraTestApp: warning: %1: line 12 is not a record and was "
                            "skipped\n")
                 .arg(records::recordsPath(dir->path())));
    const QStringList expected = {
        "Station                Boards    Runs First pass              Last pass",
        "line-1                      3       4 33.3 % (1 of 3)         66.7 % (2 of 3)",
        "line-2                      4       5 25.0 % (1 of 4)         50.0 % (2 of 4)",
        "all                         6       9 33.3 % (2 of 6)         66.7 % (4 of 6)",
        "Not counted: 1 ended by a signal, 1 by a closed window",
        "",
        "Failing stage          Failures    Share Cumulative",
        "display                       3   60.0 % 60.0 %",
        "led                           2   40.0 % 100.0 %",
        "",
        " Failures Stage     Reason",
        "        3 display   step #: digit # written #, read back # (bit # dropped)",
        "        1 led       asked for dark, read back lit",
        "        1 led       fatal error #: The board is not in the PC",
    };
    // The output ends with a newline, which leaves one empty piece after the split; the added
    // empty string stands for it.
    QCOMPARE(QString::fromUtf8(run.out).split(QLatin1Char('\n')), expected + QStringList{""});
}

void TestYield::csvReadByPython()
{
    // A station named like a formula, with a comma and a quote in it.
    QByteArray lines = handWorkedRecords();
    // Day 2, minute 20 puts this run after all the others. As a board of its own that passes at
    // once, it raises the totals to 7 boards and 10 runs, with 3 first and 5 last passes: 42.9 %
    // and 71.4 %.
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-7"), QStringLiteral("=1+2,\"x\""), 2, 20, YieldOutcome::Pass));
    const auto dir = folderWith(lines);
    QVERIFY(dir);
    const Run run = runProgram({"--history", dir->path(), "--yield", "--by", "station", "--csv"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());

    QProcess python;
    // strict=True makes the reader raise an error on bad quoting instead of guessing, and the
    // script then ends with a code other than 0. The rows come back as JSON, so the cells are
    // compared after a real CSV reader has unquoted them.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "rows = list(csv.DictReader(sys.stdin, strict=True))\n"
                                 "print(json.dumps(rows))\n")});
    QVERIFY(python.waitForStarted());
    python.write(run.out);
    // The script reads up to the end of its input, so without this it would wait until the time
    // ran out.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QStringList read;
    for (const QJsonValue& row : rows) {
        const QJsonObject r = row.toObject();
        QStringList cells;
        // Cells are looked up by column name, so a renamed column reads as empty and fails the
        // comparison. Rows of the other tables leave the columns they don't use empty; the
        // not_counted rows hold their count under "runs".
        for (const char* key : {"table", "by", "group", "boards", "runs", "first_pass_boards",
                                "first_pass_yield_percent", "last_pass_boards",
                                "last_pass_yield_percent", "stage", "reason", "failures"})
            cells << r.value(QLatin1String(key)).toString();
        read << cells.join(QLatin1Char('|'));
    }
    const QStringList expected = {
        // Led by an apostrophe, so no spreadsheet takes it for a formula.
        "yield|station|'=1+2,\"x\"|1|1|1|100.0|1|100.0|||",
        "yield|station|line-1|3|4|1|33.3|2|66.7|||",
        "yield|station|line-2|4|5|1|25.0|2|50.0|||",
        "yield|all|all|7|10|3|42.9|5|71.4|||",
        "not_counted||signal||1|||||||",
        "not_counted||window_closed||1|||||||",
        "failing_stage|||||||||display||3",
        "failing_stage|||||||||led||2",
        "failing_reason|||||||||display|step #: digit # written #, read back # (bit # "
        "dropped)|3",
        "failing_reason|||||||||led|asked for dark, read back lit|1",
        "failing_reason|||||||||led|fatal error #: The board is not in the PC|1",
    };
    QCOMPARE(read, expected);
}

void TestYield::reportTextIsEscaped()
{
    // A record's text is shown, never run: markup is escaped, and a "%2" in it stays.
    QByteArray lines = records::toLine(yieldRun(
        QStringLiteral("<img src=x onerror=alert(1)>%2"), QStringLiteral("<script>x</script>%1"), 1,
        0, YieldOutcome::FailDisplay, QStringLiteral("bad <b>digit</b> & %3")));
    // The folder's name is put in angle brackets as well, since it may appear on the page and
    // needs the same escaping as the text of a record.
    const QString html = QString::fromUtf8(
        records::yieldReportHtml(tallyOf(lines, YieldGrouping::None), QStringLiteral("<dir>")));
    QVERIFY(!html.contains(QLatin1String("<img")));
    QVERIFY(!html.contains(QLatin1String("<script")));
    QVERIFY(!html.contains(QLatin1String("<b>")));
    QVERIFY(!html.contains(QLatin1String("<dir>")));
    // The checks above would also pass if the text were dropped; these show that it is kept in its
    // escaped form. "%1" to "%3" must survive because a further QString::arg() over text already
    // filled in would replace them.
    QVERIFY(html.contains(QLatin1String("&lt;script&gt;x&lt;/script&gt;%1")));
    QVERIFY(html.contains(QLatin1String("&lt;img src=x onerror=alert(1)&gt;%2")));
    QVERIFY(html.contains(QLatin1String("display: bad &lt;b&gt;digit&lt;/b&gt; &amp; %3")));
}

void TestYield::refusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    // "%1" stands for the temporary folder, whose name is known only when refusals() runs and
    // fills it in.
    QTest::newRow("records folder missing")
        << "missing"
        << "VelmoraTestApp: %1/missing is not a folder of test records\n";
    QTest::newRow("report into a missing folder")
        << "report-missing"
        << "VelmoraTestApp: --report: the folder %1/none does not exist\n";
    QTest::newRow("report is a folder") << "report-folder"
                                        << "VelmoraTestApp: --report: %1 is a folder\n";
}

void TestYield::refusals()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    // The folder holds good records, so in the two report cases nothing but the report's path can
    // be the cause of the refusal.
    const auto dir = folderWith(handWorkedRecords());
    QVERIFY(dir);
    QStringList args;
    if (what == QLatin1String("missing"))
        args = {"--history", dir->filePath("missing"), "--yield"};
    else if (what == QLatin1String("report-missing"))
        args = {"--history", dir->path(), "--report", dir->filePath("none/r.html")};
    else
        args = {"--history", dir->path(), "--report", dir->path()};
    const Run run = runProgram(args);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err), message.arg(dir->path()));
    // A refused command prints no part of a table, so a script reading the output can't take it
    // for a result.
    QVERIFY(run.out.isEmpty());
}

void TestYield::readInBlocks_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("blockBytes");
    // 2 << 20 is 2 MiB, far more than these few lines, so the file is read as one block.
    QTest::newRow("one thread, one block") << 1 << (2 << 20);
    QTest::newRow("four threads, one block") << 4 << (2 << 20);
    // Blocks shorter than a line: every line spans several.
    QTest::newRow("one thread, 97-byte blocks") << 1 << 97;
    QTest::newRow("four threads, 97-byte blocks") << 4 << 97;
    // Blocks of this size cut the file at places that have nothing to do with its line ends.
    QTest::newRow("four threads, 1000-byte blocks") << 4 << 1000;
    // The extreme case: no block holds more than one byte, so each line has to be put together
    // from single bytes.
    QTest::newRow("three threads, 1-byte blocks") << 3 << 1;
}

void TestYield::readInBlocks()
{
    // Whatever the blocks and threads, the records come in the file's order and the lines
    // that are none are named by their numbers.
    QFETCH(int, threads);
    QFETCH(int, blockBytes);
    QList<QByteArray> lines = handWorkedRecords().split('\n');
    lines.removeAll(QByteArray());
    lines.insert(1, "not a record");
    // A line of spaces is blank, not broken. It gets no warning and isn't counted as skipped, but
    // it still takes up number 6.
    lines.insert(5, "   ");
    for (int i = 0; i < 6; ++i)
        lines.insert(7, "[]");
    // The last line has no newline, as after a write cut short, and is 15 bytes long.
    QByteArray file = lines.join('\n') + "\n{\"format\":1,\"te";
    const auto dir = folderWith(file);
    QVERIFY(dir);
    const QString path = records::recordsPath(dir->path());
    QStringList serials;
    // The first function turns a line into a value, and an empty std::any means that the line is
    // no record. The second receives the values in the file's order. It appends to the list
    // without a lock, so it depends on being called for one record at a time, whatever the number
    // of threads.
    const records::StreamedRecords read = records::streamParsedRecords(
        path, threads,
        [](const QByteArray& line) -> std::any {
            // Both branches give a QString, which the any_cast below needs: another type in the
            // std::any would throw. A record without a serial becomes "-" so that its place in the
            // order can be seen.
            if (auto record = records::fromLine(line))
                return record->boardSerial.isEmpty() ? QStringLiteral("-") : record->boardSerial;
            return {};
        },
        [&serials](std::any&& serial) { serials << std::any_cast<QString>(serial); }, blockBytes);
    QVERIFY(read.problem.isEmpty());
    QCOMPARE(read.records, 11);
    // The seven are "not a record" and the six "[]". The torn last line has its own warning and is
    // not among them.
    QCOMPARE(read.skipped, 7);
    QCOMPARE(read.bytes, file.size());
    QCOMPARE(serials, QStringList({"SN-1", "SN-1", "SN-2", "SN-3", "SN-3", "SN-3", "SN-4", "SN-4",
                                   "SN-5", "-", "SN-6"}));
    const QString at = path + QStringLiteral(": ");
    QCOMPARE(read.warnings,
             QStringList({at + "the last line is incomplete (15 bytes, a write cut short) and "
                               "was skipped",
                          at + "line 2 is not a record and was skipped",
                          at + "line 8 is not a record and was skipped",
                          at + "line 9 is not a record and was skipped",
                          at + "line 10 is not a record and was skipped",
                          at + "line 11 is not a record and was skipped",
                          at + "2 more lines that are not records were skipped (7 in all)"}));
}

// The folder exists but has no records file. That is no error: the program says so, ends with 0
// and still writes the page, so whoever opens the report finds one.
void TestYield::emptyHistoryStillGetsItsPage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("y.html"));
    const Run run = runProgram({"--history", dir.path(), "--yield", "--report", page});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("No test records in %1 yet.\n").arg(records::recordsPath(dir.path())));
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // With no boards there is no percentage to work out, so a dash stands in its place.
    QVERIFY(html.contains("<td id=\"first-pass-yield\">- (0 of 0 boards)</td>"));
    QVERIFY(html.contains("<p>No run failed.</p>"));
}

void TestYield::wholeHistoryStreamed_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

void TestYield::wholeHistoryStreamed()
{
    // Thirteen lines: the eleven records with a line that is none among them, and a torn
    // last line. --last 13 reads them all from the start, --last 11 from the end: the
    // same records, rows and warnings.
    QFETCH(bool, json);
    QList<QByteArray> lines = handWorkedRecords().split('\n');
    lines.removeAll(QByteArray());
    lines.insert(4, "{\"format\":1}");
    QByteArray file = lines.join('\n') + '\n';
    file += "{\"format\":1,\"test\":\"led\",\"sta";
    const auto dir = folderWith(file);
    QVERIFY(dir);
    QStringList args = {"--history", dir->path()};
    if (json)
        args << "--json";
    // 13 is the number of lines and 11 the number of records, so both calls have to show the same
    // eleven runs. The line numbers in the warnings must agree as well, though one read starts at
    // the end.
    const Run whole = runProgram(args + QStringList{"--last", "13"});
    const Run fromEnd = runProgram(args + QStringList{"--last", "11"});
    QCOMPARE(whole.exitCode, 0);
    QCOMPARE(fromEnd.exitCode, 0);
    QCOMPARE(QString::fromUtf8(whole.out), QString::fromUtf8(fromEnd.out));
    QCOMPARE(QString::fromUtf8(whole.err), QString::fromUtf8(fromEnd.err));
    const QString path = records::recordsPath(dir->path());
    // The inserted object is valid JSON with a format but nothing else, so it is refused as a
    // record and named by its number, 5.
    QCOMPARE(QString::fromUtf8(whole.err),
             QStringLiteral("VelmoraTestApp: warning: %1: the last line is incomplete (29 bytes, "
                            "a write cut short) and was skipped\n"
                            "VelmoraTestApp: warning: %1: line 5 is not a record and was "
                            "skipped\n")
                 .arg(path));
    // In the table a run's row starts with its date, and the newline in the pattern keeps dates
    // further along a row from being counted. In JSON each record brings its own "format".
    QCOMPARE(whole.out.count(json ? "\"format\":1" : "\n2026-"), 11);
}

// Runs with a QCoreApplication and no GUI, so the tests need no screen.
QTEST_GUILESS_MAIN(TestYield)
#include "tst_yield.moc"
