/*
 * Turns the program's arguments into a TestAppOptions, or into an outcome that ends the program
 * with a text and a status. One table of options feeds the parser; once that accepts the line, the
 * values are read group by group into a local struct, and the checks of how they combine work on
 * that struct alone. A check returns the first problem it meets as one sentence, and an empty
 * string when there is none, so the order of the tests decides which message the user gets. The
 * caller's struct is written only after the last check, so a refused command line leaves it as it
 * was.
 */
#include "apps/velmora_test_app/test_app_command_line.h"

#include <utility>

namespace {

// The names carry no dashes, because the parser takes them bare; a message that builds on one puts
// the "--" in front itself.
const QString kCom1 = QStringLiteral("com1");
const QString kCom2 = QStringLiteral("com2");
const QString kPci = QStringLiteral("pci");
const QString kBoardMap = QStringLiteral("board-map");
const QString kBoardDriver = QStringLiteral("board-driver");
const QString kListTests = QStringLiteral("list-tests");
const QString kStationConfig = QStringLiteral("station-config");
const QString kSlot = QStringLiteral("slot");
const QString kVisualChecks = QStringLiteral("visual-checks");
const QString kAskSerial = QStringLiteral("ask-serial");
const QString kDetails = QStringLiteral("details");

QList<QCommandLineOption> testAppOptionList()
{
    // An entry with a third element takes a value and is read with value(), which gives an empty
    // string when the option was not typed. An entry without one is a plain flag, read with
    // isSet().
    QList<QCommandLineOption> options = {
        {kCom1,
         QStringLiteral("Makes COM1 the real serial device DEVICE, such as /dev/ttyS0 or "
                        "/dev/ttyUSB0; the virtual board's cable starts unplugged from it."),
         QStringLiteral("DEVICE")},
        {kCom2, QStringLiteral("Makes COM2 the real serial device DEVICE, as --com1 does."),
         QStringLiteral("DEVICE")},
        {kPci,
         QStringLiteral("Tests the real card DEVICE instead of the virtual board: its PCI "
                        "address DDDD:BB:DD.F (the domain may be left out) or its sysfs "
                        "folder. Needs --board-map."),
         QStringLiteral("DEVICE")},
        {kBoardMap,
         QStringLiteral("The register map of the card named by --pci: a JSON file that says "
                        "where its LED, display, button, switches and loopback are."),
         QStringLiteral("FILE")},
        {kBoardDriver,
         QStringLiteral("Tests the board through the board driver in the shared library "
                        "LIBRARY instead of the virtual board."),
         QStringLiteral("LIBRARY")},
        {kStationConfig,
         QStringLiteral("The station file FILE (JSON): the station's name and its slots, each "
                        "with its card, serial ports and fixtures. With --run and no --slot, "
                        "runs every slot at once, a process each."),
         QStringLiteral("FILE")},
        {kSlot,
         QStringLiteral("With --station-config: the panel on the slot LABEL, its card and its "
                        "ports."),
         QStringLiteral("LABEL")},
        {kVisualChecks,
         QStringLiteral("The LED and display tests also ask the operator what the board "
                        "shows (the LED lit or dark, the display's digits), and fail on a wrong "
                        "answer. --virtual-operator answers from the bench.")},
        {kAskSerial,
         QStringLiteral("Before each Run All, asks for the board's serial (a barcode scanner's "
                        "line and Enter) and records it; with --slot the station file's "
                        "serial-pattern refuses a mistyped one.")},
        {kDetails,
         QStringLiteral("Opens the Test Details window beside the others: each test's reason "
                        "and evidence, the serial bytes, the board calls, the choice of serial "
                        "ports and Run All's progress.")},
        {kListTests,
         QStringLiteral("Lists the tests --run takes, one a line (a JSON object each with "
                        "--json), and ends.")},
    };
    // These two groups are declared and read back by their own modules (readRecordOptions() and
    // readScriptedOptions()), so a name used there must not be used again in the table above.
    options += records::recordCommandLineOptions();
    options += scriptedRunOptions();
    return options;
}

// How the options that name a real board combine; empty when they do.
QString realBoardProblem(const TestAppOptions& options)
{
    // Only the text counts: an empty value is the same here as an option not given.
    const bool pci = !options.pciDevice.isEmpty();
    const bool map = !options.boardMap.isEmpty();
    if (pci && !map)
        return QStringLiteral("--pci needs --board-map FILE, the card's register map");
    if (map && !pci)
        return QStringLiteral("--board-map needs --pci DEVICE, the card it maps");
    // The two tests above leave --pci and --board-map both given or both absent, so looking at pci
    // is enough. With --board-map and --board-driver but no --pci, the second test has already
    // answered, asking for --pci.
    if (pci && !options.boardDriver.isEmpty())
        return QStringLiteral("--board-driver and --pci each name the board: give one of them");
    return {};
}

// How --station-config and --slot combine with the rest; empty when they do.
QString stationProblem(const TestAppOptions& o)
{
    // Without a station file the one thing that can be wrong here is a lone --slot. Everything
    // after this block may assume that a station file was given.
    if (o.stationConfig.isEmpty()) {
        if (!o.slot.isEmpty())
            return QStringLiteral("--slot goes with --station-config FILE, the station it is in");
        return {};
    }
    // The station file names them for each slot.
    const std::pair<QString, bool> named[] = {
        {kPci, !o.pciDevice.isEmpty()},
        {kBoardMap, !o.boardMap.isEmpty()},
        {kBoardDriver, !o.boardDriver.isEmpty()},
        {kCom1, !o.com1Device.isEmpty()},
        {kCom2, !o.com2Device.isEmpty()},
        {QStringLiteral("station"), !o.records.station.isEmpty()}};
    // The array's order, not the order typed, picks the option that is named: --com1 /dev/ttyS0
    // with --board-driver LIBRARY is refused as --board-driver. The last entry is spelled out
    // because --station belongs to the record options and has no constant here.
    for (const auto& [name, given] : named) {
        if (given)
            return QStringLiteral("--%1 cannot go with --station-config: the station file "
                                  "names the station, each slot's card and its serial ports")
                .arg(name);
    }
    // Comes before the demand for --slot or --run, so that --station-config with --history is told
    // of the real conflict instead of being sent to add --run, which --history refuses too.
    if (o.listTests || !o.records.historyFolder.isEmpty())
        return QStringLiteral("--station-config goes with --slot or --run, not with "
                              "--list-tests or --history");
    if (o.slot.isEmpty() && !o.scripted.run)
        return QStringLiteral("--station-config needs --slot LABEL to open the panel on a slot, "
                              "or --run TESTS to run every slot");
    // An empty slot at this point means a run of every slot, since the test above has returned for
    // any other use. One serial would then be given to several boards.
    if (o.slot.isEmpty() && !o.records.boardSerial.isEmpty())
        return QStringLiteral("--board-serial names one board, and every slot holds one: give "
                              "it with --slot");
    return {};
}

// How the other options combine, on what was read; empty when they do.
QString combinationProblem(const TestAppOptions& o)
{
    const records::RecordOptions& r = o.records;
    const ScriptedOptions& s = o.scripted;
    const bool history = !r.historyFolder.isEmpty();
    // Real serial ports do not count: with --com1 the board is still the virtual one, so its bench
    // options stay allowed. With a station file this is false in the tests below, because
    // stationProblem() has refused both options by then.
    const bool realBoard = !o.pciDevice.isEmpty() || !o.boardDriver.isEmpty();
    if (const QString problem = stationProblem(o); !problem.isEmpty())
        return problem;
    // From here on --yield or --report implies --history, which lets the next tests leave history
    // out.
    if (!history && (r.yield || !r.reportFile.isEmpty()))
        return QStringLiteral("--yield and --report read records: they go with --history DIR");
    if (!r.yield && (!r.yieldBy.isEmpty() || r.csv))
        return QStringLiteral("--by and --csv go with --yield");
    if ((r.yield || !r.reportFile.isEmpty()) && (r.lastGiven || r.json))
        return QStringLiteral("--yield and --report count every record; --last and --json go "
                              "with the table");
    if (!history && r.lastGiven)
        return QStringLiteral("--last and --json go with --history");
    // A scripted run prints its lines as JSON too, and so does the list of its tests.
    if (!history && r.json && !s.run && !o.listTests)
        return QStringLiteral("--json goes with --history, --run or --list-tests");
    // Once this has passed, --history excludes recording, measuring and a scripted run, so the
    // tests on those below need not ask about it again.
    if (history && (r.recordsAnything() || !r.station.isEmpty() || !r.boardSerial.isEmpty() ||
                    s.run || r.measure))
        return QStringLiteral("--history only reads records; it runs no tests to record");
    // A scripted run is enough by itself, even when it keeps no records.
    if (r.measure && !r.recordsAnything() && !s.run)
        return QStringLiteral("--measure goes with --record, --junit or --run");
    // A scripted run names them in its lines even when it keeps no records.
    if (!r.recordsAnything() && !s.run && (!r.station.isEmpty() || !r.boardSerial.isEmpty()))
        return QStringLiteral("--station and --board-serial go with --record, --junit or --run");
    if (s.virtualOperator && realBoard)
        return QStringLiteral("--virtual-operator works the virtual board's bench; it cannot go "
                              "with --pci or --board-driver");
    // The test is on seedGiven and not on the number, because the virtual operator is handed the
    // seed, and the program prints it, whether or not one was typed.
    if (s.seedGiven && !s.virtualOperator)
        return QStringLiteral("--seed goes with --virtual-operator");
    if (s.faultsGiven && realBoard)
        return QStringLiteral("--virtual-fault gives the virtual board its faults; it cannot go "
                              "with --pci or --board-driver");
    if (o.listTests && (s.run || history))
        return QStringLiteral("--list-tests only lists the tests; it runs and reads none");
    if (o.details && (o.listTests || history))
        return QStringLiteral(
            "--details is a window beside the panel; --list-tests and --history open none");
    // This also covers --ask-serial for a whole station, since stationProblem() lets a station
    // without --slot through only with --run.
    if (o.askSerial && s.run)
        return QStringLiteral("--ask-serial asks the operator at the window; a scripted run names "
                              "its board with --board-serial");
    if (o.askSerial && !r.boardSerial.isEmpty())
        return QStringLiteral(
            "--ask-serial asks each board's serial; --board-serial names one: give one of them");
    return {};
}

// Used for the real board's options in place of commandLine.usageError(): the text is this one
// line and nothing more. The program's name is written out here as well as in testAppIdentity(),
// so the two have to be changed together.
formkit::CommandLineOutcome oneLineUsageError(const QString& problem)
{
    formkit::CommandLineOutcome outcome;
    outcome.exitCode = formkit::kUsageExitCode;
    outcome.standardError = QStringLiteral("VelmoraTestApp: %1\n").arg(problem);
    return outcome;
}

} // namespace

formkit::ProgramIdentity testAppIdentity()
{
    // The version macro must expand to a string literal, as QStringLiteral accepts nothing else.
    // The table of statuses is text only and has to be kept in step with the code that sets them;
    // 128+N, for example, is 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
    return {QStringLiteral("VelmoraTestApp"),
            QStringLiteral(VELMORATESTAPP_VERSION),
            QStringLiteral("Tests a Velmora PCI development board: LED, button, DIP switches, "
                           "display and serial loopback. Runs on the virtual board, or with --pci "
                           "or --board-driver on a real one."),
            {{QStringLiteral("0"),
              QStringLiteral("the window was closed; --run: every test passed; --history "
                             "printed the records")},
             {QStringLiteral("1"),
              QStringLiteral("a failure of the board ended the program; --run: a test failed; "
                             "--history: the records cannot be read")},
             {QStringLiteral("2"), QStringLiteral("the command line cannot be used")},
             {QStringLiteral("3"),
              QStringLiteral("--run: the board did not open, so nothing was tested")},
             {QStringLiteral("128+N"),
              QStringLiteral("ended by signal N: SIGINT 130, SIGTERM 143, SIGHUP 129")}}};
}

formkit::CommandLineOutcome readTestAppCommandLine(const QStringList& args, TestAppOptions* options)
{
    formkit::CommandLine commandLine(testAppIdentity(), testAppOptionList());
    // Repeats have to be allowed before read() goes through the arguments.
    for (const QString& name : repeatableScriptedOptions())
        commandLine.allowRepeats(name);
    const formkit::CommandLineOutcome outcome = commandLine.read(args);
    // The outcome already holds the text and the status to end with, so it is passed on unchanged
    // and no option is looked at.
    if (!outcome.run)
        return outcome;
    const QCommandLineParser& parser = commandLine.parser();
    TestAppOptions read;
    read.com1Device = parser.value(kCom1);
    read.com2Device = parser.value(kCom2);
    read.pciDevice = parser.value(kPci);
    read.boardMap = parser.value(kBoardMap);
    read.boardDriver = parser.value(kBoardDriver);
    // Checked before the other groups are read, so a missing --board-map is reported ahead of a
    // bad record or scripted option.
    if (const QString problem = realBoardProblem(read); !problem.isEmpty())
        return oneLineUsageError(problem);
    if (const QString problem = records::readRecordOptions(parser, &read.records);
        !problem.isEmpty())
        return commandLine.usageError(problem);
    const auto scripted = readScriptedOptions(parser);
    if (!scripted.ok())
        return commandLine.usageError(scripted.problem().text());
    read.scripted = scripted.value();
    // --json is read with the record options and shared by several modes; the scripted run gets it
    // only when there is one, so --history --json leaves this false. It must follow the assignment
    // above, which replaces the whole struct.
    read.scripted.json = read.scripted.run && read.records.json;
    read.listTests = parser.isSet(kListTests);
    read.details = parser.isSet(kDetails);
    read.visualChecks = parser.isSet(kVisualChecks);
    read.askSerial = parser.isSet(kAskSerial);
    read.stationConfig = parser.value(kStationConfig);
    read.slot = parser.value(kSlot);
    // The records need the slot's label too: a scripted run takes it from there for the origin of
    // its results.
    read.records.slot = read.slot;
    // Runs last because it compares options across the groups; a field filled in after this call
    // would be checked at its default.
    if (const QString problem = combinationProblem(read); !problem.isEmpty())
        return commandLine.usageError(problem);
    // Kept apart from the program's own options, for the QApplication that is made later.
    read.qtArguments = commandLine.qtArguments();
    *options = std::move(read);
    return outcome;
}
