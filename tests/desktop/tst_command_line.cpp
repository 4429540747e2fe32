// Reading the two programs' command lines, without starting either.

#include "apps/memprobe/memprobe_command_line.h"
#include "apps/velmora_test_app/test_app_command_line.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Puts a full path in front, as a program finds it in its first argument, so the tests can tell
// the program's name in a message from the path it was started by.
QStringList withProgram(const QString& program, const QStringList& args)
{
    return QStringList{QStringLiteral("/usr/bin/") + program} + args;
}

// The options read are dropped, so this suits tests that look at the outcome alone. A name other
// than MemProbe is read as the test application's.
formkit::CommandLineOutcome readAs(const QString& program, const QStringList& args)
{
    if (program == QLatin1String("MemProbe")) {
        MemProbeOptions options;
        return readMemProbeCommandLine(withProgram(program, args), &options);
    }
    TestAppOptions options;
    return readTestAppCommandLine(withProgram(program, args), &options);
}

} // namespace

// Lets the vector be a column of test data. The macro specialises a template of the global
// namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(std::vector<int>)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void testAppDevices_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("com1");
        QTest::addColumn<QString>("com2");
        QTest::newRow("no options") << QStringList() << QString() << QString();
        QTest::newRow("--com1") << QStringList{"--com1", "/dev/ttyUSB0"} << "/dev/ttyUSB0"
                                << QString();
        QTest::newRow("--com2=") << QStringList{"--com2=/dev/ttyS1"} << QString() << "/dev/ttyS1";
        QTest::newRow("both") << QStringList{"--com2", "/dev/b", "--com1", "/dev/a"} << "/dev/a"
                              << "/dev/b";
        // After '=' the value is taken as it stands. Given as a separate argument, a known option
        // in its place is refused, as the rows of answersAndRefusals show.
        QTest::newRow("a value given with = may look like an option")
            << QStringList{"--com1=--com2"} << "--com2" << QString();
        // The reader has to know that -platform takes the next argument and -reverse takes none;
        // otherwise offscreen would be left over as a stray argument.
        QTest::newRow("among Qt's options")
            << QStringList{"-platform", "offscreen", "--com1", "/dev/a", "-reverse"} << "/dev/a"
            << QString();
    }
    void testAppDevices()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, com1);
        QFETCH(QString, com2);
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome =
            readTestAppCommandLine(withProgram(QStringLiteral("VelmoraTestApp"), args), &options);
        // Checked first and with the error text, so that a refused line shows its reason instead
        // of a puzzling mismatch in the options below.
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        // A line that lets the program run prints nothing; text on either stream belongs to
        // answers and refusals.
        QVERIFY(outcome.standardOutput.isEmpty());
        QVERIFY(outcome.standardError.isEmpty());
        QCOMPARE(options.com1Device, com1);
        QCOMPARE(options.com2Device, com2);
    }

    // How --yield, --by, --csv and --report combine with --history when they go together.
    void yieldOptionsRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("yield");
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("report");
        // The grouping stays empty when --by is not given: the reader fills in no default, so
        // whoever uses the options can tell the two cases apart.
        QTest::newRow("--yield") << QStringList{"--history", "d", "--yield"} << true << "" << false
                                 << "";
        QTest::newRow("--yield --by slot --csv")
            << QStringList{"--history", "d", "--yield", "--by", "slot", "--csv"} << true << "slot"
            << true << "";
        QTest::newRow("--by board-map")
            << QStringList{"--history", "d", "--yield", "--by=board-map"} << true << "board-map"
            << false << "";
        // --report is enough beside --history and does not switch the yield on, so the two flags
        // have to be looked at separately.
        QTest::newRow("--report alone") << QStringList{"--history", "d", "--report", "y.html"}
                                        << false << "" << false << "y.html";
        QTest::newRow("--report and --yield --by day")
            << QStringList{"--history", "d", "--report", "y.html", "--yield", "--by", "day"} << true
            << "day" << false << "y.html";
    }
    void yieldOptionsRead()
    {
        QFETCH(QStringList, args);
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome =
            readTestAppCommandLine(withProgram(QStringLiteral("VelmoraTestApp"), args), &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QCOMPARE(options.records.historyFolder, QStringLiteral("d"));
        // QTEST compares with the named column of the current row directly, so these columns need
        // no QFETCH of their own.
        QTEST(options.records.yield, "yield");
        QTEST(options.records.yieldBy, "by");
        QTEST(options.records.csv, "csv");
        QTEST(options.records.reportFile, "report");
    }

    // What QApplication is made with: the program and Qt's own options, in their order, and
    // nothing of the program's.
    void qtOptionsAreSetApart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("qt");
        // The first entry is expected as the whole path, just as it was passed in; only messages
        // shorten it to the name.
        const QString program = QStringLiteral("/usr/bin/VelmoraTestApp");
        QTest::newRow("none") << QStringList() << QStringList{program};
        QTest::newRow("-platform before")
            << QStringList{"-platform", "offscreen", "--com1", "/dev/a"}
            << QStringList{program, "-platform", "offscreen"};
        // Qt's options are recognised with two dashes too and are passed on as typed: --platform
        // is not rewritten to -platform.
        QTest::newRow("two dashes, after")
            << QStringList{"--com2", "/dev/b", "--platform", "xcb", "-display", ":1"}
            << QStringList{program, "--platform", "xcb", "-display", ":1"};
        // -style accepts its value after '=' and -stylesheet accepts it as the next argument.
        // -platform is stricter: answersAndRefusals has its '=' form refused.
        QTest::newRow("-style=, a switch and -stylesheet")
            << QStringList{"-style=Fusion", "-reverse", "-stylesheet", "a.qss"}
            << QStringList{program, "-style=Fusion", "-reverse", "-stylesheet", "a.qss"};
        // What follows '=' belongs to --com1, so -reverse must not be picked out of it and reach
        // Qt.
        QTest::newRow("a device named as a Qt option is the program's")
            << QStringList{"--com1=-reverse"} << QStringList{program};
        QTest::newRow("with the history")
            << QStringList{"--history", "/tmp", "-platform", "offscreen"}
            << QStringList{program, "-platform", "offscreen"};
    }
    void qtOptionsAreSetApart()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, qt);
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome =
            readTestAppCommandLine(withProgram(QStringLiteral("VelmoraTestApp"), args), &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        // The whole list is compared, so a lost value, a changed order or an option of the
        // program's slipping through fails alike.
        QCOMPARE(options.qtArguments, qt);
    }

    // An option a program names like one of Qt's is the program's, and Qt's others still go
    // to Qt.
    void programsOptionWinsOverQtsOfTheSameName()
    {
        // Built by hand because the test needs an option named like one of Qt's. The third text
        // names a value, so style takes one and "plain" must go with it.
        formkit::CommandLine commandLine(
            {QStringLiteral("Probe"), QStringLiteral("1"), {}, {}},
            {{QStringLiteral("style"), QStringLiteral("A style."), QStringLiteral("NAME")}});
        const formkit::CommandLineOutcome outcome =
            commandLine.read({"probe", "--style", "plain", "-platform", "offscreen"});
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QCOMPARE(commandLine.parser().value(QStringLiteral("style")), QStringLiteral("plain"));
        // Both --style and its value are held back from Qt, while -platform and offscreen pass in
        // their order behind the program.
        QCOMPARE(commandLine.qtArguments(), (QStringList{"probe", "-platform", "offscreen"}));
    }

    // Lines that end before the program starts: an answer has exit code 0 and text on standard
    // output, a refusal has 2 and text on standard error. The other stream stays empty in both.
    void answersAndRefusals_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The hint's %1 is filled before the texts are joined, which leaves one %1 for the row's
        // own message. An unknown --colour thus gives "VelmoraTestApp: Unknown option '--colour'."
        // and, on the next line, "Try 'VelmoraTestApp --help' for more information."
        const QString hint = QStringLiteral("\nTry '%1 --help' for more information.\n");
        const QString testApp = QStringLiteral("VelmoraTestApp: %1") + hint.arg("VelmoraTestApp");
        const QString memProbe = QStringLiteral("MemProbe: %1") + hint.arg("MemProbe");
        QTest::newRow("version") << "VelmoraTestApp" << QStringList{"--version"} << 0
                                 << "VelmoraTestApp 1.8\n"
                                 << QString();
        QTest::newRow("MemProbe version")
            << "MemProbe" << QStringList{"-v"} << 0 << "MemProbe 2.0.1\n"
            << QString();
        // --version is answered ahead of options that are valid beside it. It does not cover up a
        // mistake: with an unknown option on the line the refusal wins, as a row below shows.
        QTest::newRow("version wins over a device")
            << "VelmoraTestApp" << QStringList{"--com1", "/dev/a", "--version"} << 0
            << "VelmoraTestApp 1.8\n"
            << QString();
        QTest::newRow("version beside Qt's option")
            << "MemProbe" << QStringList{"-platform", "offscreen", "--version"} << 0
            << "MemProbe 2.0.1\n"
            << QString();
        QTest::newRow("unknown") << "VelmoraTestApp" << QStringList{"--colour"} << 2 << QString()
                                 << testApp.arg("Unknown option '--colour'.");
        // Qt's options are known before any QApplication, so an unknown one is unknown.
        QTest::newRow("version beside an unknown option")
            << "MemProbe" << QStringList{"--bogus", "--version"} << 2 << QString()
            << memProbe.arg("Unknown option '--bogus'.");
        QTest::newRow("the list beside an unknown option")
            << "MemProbe" << QStringList{"--list-pci", "--bogus"} << 2 << QString()
            << memProbe.arg("Unknown option '--bogus'.");
        // Stray arguments are refused for the listing too, so a mistyped line is not half obeyed.
        QTest::newRow("the list beside a stray argument")
            << "MemProbe" << QStringList{"--list-pci", "stray"} << 2 << QString()
            << memProbe.arg("Unexpected argument 'stray'.");
        QTest::newRow("the list and a device")
            << "MemProbe" << QStringList{"--list-pci", "--pci", "03:00.0"} << 2 << QString()
            << memProbe.arg("--list-pci only lists the devices; it opens none");
        QTest::newRow("positional") << "MemProbe" << QStringList{"dump.txt"} << 2 << QString()
                                    << memProbe.arg("Unexpected argument 'dump.txt'.");
        // A bare -- ends the options, so --list-pci behind it is an ordinary argument, and this
        // program takes none.
        QTest::newRow("after --, an argument")
            << "MemProbe" << QStringList{"--", "--list-pci"} << 2 << QString()
            << memProbe.arg("Unexpected argument '--list-pci'.");
        // Two messages for two cases: "Missing value after" when the line ends at the option,
        // "needs a value" when '=' is followed by nothing.
        QTest::newRow("value missing") << "VelmoraTestApp" << QStringList{"--com2"} << 2
                                       << QString() << testApp.arg("Missing value after '--com2'.");
        QTest::newRow("MemProbe's value missing")
            << "MemProbe" << QStringList{"--pci"} << 2 << QString()
            << memProbe.arg("Missing value after '--pci'.");
        QTest::newRow("value empty") << "VelmoraTestApp" << QStringList{"--com1="} << 2 << QString()
                                     << testApp.arg("The option '--com1' needs a value.");
        QTest::newRow("Qt's value missing")
            << "VelmoraTestApp" << QStringList{"-platform"} << 2 << QString()
            << testApp.arg("Missing value after '-platform'.");
        // Refused with an explanation instead of being passed on, since Qt itself would not read
        // the value in this form.
        QTest::newRow("Qt's option in a form Qt does not read")
            << "VelmoraTestApp" << QStringList{"-platform=offscreen"} << 2 << QString()
            << testApp.arg(
                   "Qt's option '-platform' takes its value as the next argument, not after '='.");
        // The message names the option without its '=1', so the name has to be split off before it
        // is looked up.
        QTest::newRow("unknown, one dash, with a value")
            << "VelmoraTestApp" << QStringList{"-bogus=1"} << 2 << QString()
            << testApp.arg("Unknown option '-bogus'.");
        QTest::newRow("Qt's switch given a value")
            << "MemProbe" << QStringList{"-reverse=yes"} << 2 << QString()
            << memProbe.arg("Qt's option '-reverse' takes no value.");
        // An option known to the program or to Qt is not swallowed as a value, so a forgotten
        // value is reported where it is missing. An unknown word with a dash does count as a
        // value; see valueWithADashIsAValue.
        QTest::newRow("a value that is an option")
            << "VelmoraTestApp" << QStringList{"--record", "--history"} << 2 << QString()
            << testApp.arg("The option '--record' needs a value, not the option '--history'.");
        QTest::newRow("a value that is Qt's option")
            << "VelmoraTestApp" << QStringList{"--station", "-platform", "offscreen"} << 2
            << QString()
            << testApp.arg("The option '--station' needs a value, not the option '-platform'.");
        QTest::newRow("a device that is an option")
            << "MemProbe" << QStringList{"--pci", "--list-pci"} << 2 << QString()
            << memProbe.arg("The option '--pci' needs a value, not the option '--list-pci'.");
        // -h is caught like the other options: it makes the line an error here and does not bring
        // up the help.
        QTest::newRow("a value that is the help")
            << "VelmoraTestApp" << QStringList{"--com1", "-h"} << 2 << QString()
            << testApp.arg("The option '--com1' needs a value, not the option '-h'.");
        QTest::newRow("repeated") << "VelmoraTestApp"
                                  << QStringList{"--com1", "/dev/a", "--com1", "/dev/b"} << 2
                                  << QString()
                                  << testApp.arg("The option '--com1' may be given only once.");
        // The '=' form and the separate form count as the same option, so mixing them does not get
        // round the rule of giving it once.
        QTest::newRow("repeated, one with =")
            << "MemProbe" << QStringList{"--pci=03:00.0", "--pci", "04:00.0"} << 2 << QString()
            << memProbe.arg("The option '--pci' may be given only once.");
        // A station name needs something to appear in. identityAndListingAreRead has the same
        // option accepted beside --run.
        QTest::newRow("--station alone")
            << "VelmoraTestApp" << QStringList{"--station", "line-3"} << 2 << QString()
            << testApp.arg("--station and --board-serial go with --record, --junit or --run");
        QTest::newRow("--list-tests with --run")
            << "VelmoraTestApp" << QStringList{"--list-tests", "--run", "led"} << 2 << QString()
            << testApp.arg("--list-tests only lists the tests; it runs and reads none");
        QTest::newRow("--list-tests with --history")
            << "VelmoraTestApp" << QStringList{"--list-tests", "--history", "."} << 2 << QString()
            << testApp.arg("--list-tests only lists the tests; it runs and reads none");
        QTest::newRow("--slot without a station")
            << "VelmoraTestApp" << QStringList{"--slot", "A"} << 2 << QString()
            << testApp.arg("--slot goes with --station-config FILE, the station it is in");
        // --slot is given as well, so the line lacks nothing and the card alone is at fault. The
        // next two rows use --run for the same purpose.
        QTest::newRow("a station file and a card of its own")
            << "VelmoraTestApp"
            << QStringList{"--station-config", "s.json", "--slot", "A", "--board-driver", "l.so"}
            << 2 << QString()
            << testApp.arg(
                   "--board-driver cannot go with --station-config: the station file names the "
                   "station, each slot's card and its serial ports");
        QTest::newRow("a station file and a port of its own")
            << "VelmoraTestApp"
            << QStringList{"--station-config", "s.json", "--run", "led", "--com1", "/dev/a"} << 2
            << QString()
            << testApp.arg("--com1 cannot go with --station-config: the station file names the "
                           "station, each slot's card and its serial ports");
        QTest::newRow("a station file and a station name")
            << "VelmoraTestApp"
            << QStringList{"--station-config", "s.json", "--run", "led", "--station", "x"} << 2
            << QString()
            << testApp.arg("--station cannot go with --station-config: the station file names "
                           "the station, each slot's card and its serial ports");
        // A station file by itself does not say what to do with it, so one of two uses has to be
        // named.
        QTest::newRow("a station file with neither slot nor run")
            << "VelmoraTestApp" << QStringList{"--station-config", "s.json"} << 2 << QString()
            << testApp.arg("--station-config needs --slot LABEL to open the panel on a slot, or "
                           "--run TESTS to run every slot");
        // One serial cannot stand for several boards, and --run with a station file means all its
        // slots. The message points to --slot, which narrows it to one.
        QTest::newRow("one board serial for every slot")
            << "VelmoraTestApp"
            << QStringList{"--station-config", "s.json", "--run", "led", "--board-serial", "SN"}
            << 2 << QString()
            << testApp.arg("--board-serial names one board, and every slot holds one: give it "
                           "with --slot");
        // This line has neither --slot nor --run, yet the history is what gets reported: that
        // check has to come before the one for a missing use.
        QTest::newRow("a station file read as history")
            << "VelmoraTestApp" << QStringList{"--station-config", "s.json", "--history", "."} << 2
            << QString()
            << testApp.arg("--station-config goes with --slot or --run, not with --list-tests "
                           "or --history");
        QTest::newRow("a serial asked in a scripted run")
            << "VelmoraTestApp" << QStringList{"--ask-serial", "--run", "all"} << 2 << QString()
            << testApp.arg("--ask-serial asks the operator at the window; a scripted run names "
                           "its board with --board-serial");
        // --record is there because --board-serial would otherwise be refused for having nothing
        // to go with, and that message would hide the clash tested here.
        QTest::newRow("a serial asked and one given")
            << "VelmoraTestApp"
            << QStringList{"--ask-serial", "--board-serial", "SN-1", "--record", "d"} << 2
            << QString()
            << testApp.arg("--ask-serial asks each board's serial; --board-serial names one: "
                           "give one of them");
        QTest::newRow("measurements with nothing to keep them")
            << "VelmoraTestApp" << QStringList{"--measure"} << 2 << QString()
            << testApp.arg("--measure goes with --record, --junit or --run");
        // An empty value is refused as such, before the combination is judged; otherwise the
        // message would ask for a --slot that was in fact typed.
        QTest::newRow("an empty slot")
            << "VelmoraTestApp" << QStringList{"--station-config", "s.json", "--slot="} << 2
            << QString() << testApp.arg("The option '--slot' needs a value.");
        QTest::newRow("--details with --list-tests")
            << "VelmoraTestApp" << QStringList{"--details", "--list-tests"} << 2 << QString()
            << testApp.arg(
                   "--details is a window beside the panel; --list-tests and --history open none");
        QTest::newRow("--details with --history")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--details"} << 2 << QString()
            << testApp.arg(
                   "--details is a window beside the panel; --list-tests and --history open none");
        // How the options combine is checked on what was read, whatever their order.
        QTest::newRow("--seed before --virtual-fault on a real board")
            << "VelmoraTestApp"
            << QStringList{"--seed",          "7",        "--board-driver", "./lab.so",
                           "--virtual-fault", "led-stuck"}
            << 2 << QString() << testApp.arg("--seed goes with --virtual-operator");
        // One message serves both clashes, with the offending option's name filled in: --memtest
        // here, --pci in the next row.
        QTest::newRow("MemProbe's --list-tests with --memtest")
            << "MemProbe" << QStringList{"--list-tests", "--memtest"} << 2 << QString()
            << memProbe.arg("--list-tests only lists the tests; --memtest does not go with it.");
        QTest::newRow("MemProbe's --list-tests with --pci")
            << "MemProbe" << QStringList{"--list-tests", "--pci", "03:00.0"} << 2 << QString()
            << memProbe.arg("--list-tests only lists the tests; --pci does not go with it.");
        QTest::newRow("--last without --history")
            << "VelmoraTestApp" << QStringList{"--last", "5"} << 2 << QString()
            << testApp.arg("--last and --json go with --history");
        // Reading records needs a folder to read from. --yield and --report get one shared
        // message, so both rows expect the same text.
        QTest::newRow("--yield without --history")
            << "VelmoraTestApp" << QStringList{"--yield"} << 2 << QString()
            << testApp.arg("--yield and --report read records: they go with --history DIR");
        QTest::newRow("--report without --history")
            << "VelmoraTestApp" << QStringList{"--report", "y.html"} << 2 << QString()
            << testApp.arg("--yield and --report read records: they go with --history DIR");
        // --history is present, so the line passes the check for a folder and fails on the missing
        // --yield alone.
        QTest::newRow("--by without --yield")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--by", "day"} << 2 << QString()
            << testApp.arg("--by and --csv go with --yield");
        // A report does not stand in for --yield: --csv shapes the yield's output, which this line
        // does not ask for.
        QTest::newRow("--csv with --report only")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--report", "y.html", "--csv"} << 2
            << QString() << testApp.arg("--by and --csv go with --yield");
        // The accepted groups are a fixed list, and the message repeats the rejected word in
        // double quotes.
        QTest::newRow("--by an unknown group")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--yield", "--by", "shift"} << 2
            << QString()
            << testApp.arg("--by takes station, slot, day or board-map, not \"shift\"");
        QTest::newRow("--by empty")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--yield", "--by="} << 2
            << QString() << testApp.arg("The option '--by' needs a value.");
        // --last would count just a part of the records, while the yield is taken over all of
        // them, so the two are refused together.
        QTest::newRow("--yield with --last")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--yield", "--last", "5"} << 2
            << QString()
            << testApp.arg(
                   "--yield and --report count every record; --last and --json go with the table");
        QTest::newRow("--report with --json")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--report", "y.html", "--json"}
            << 2 << QString()
            << testApp.arg(
                   "--yield and --report count every record; --last and --json go with the table");
        // Reading history and running tests exclude each other even when the rest of the line,
        // here --yield, is in order.
        QTest::newRow("--yield with --run")
            << "VelmoraTestApp" << QStringList{"--history", ".", "--yield", "--run", "led"} << 2
            << QString() << testApp.arg("--history only reads records; it runs no tests to record");
        // "/tmp/./records.jsonl" and "/tmp/records.jsonl" are one file, so the path must be
        // resolved before it is compared. The message still quotes it as typed.
        QTest::newRow("--report over the records file")
            << "VelmoraTestApp"
            << QStringList{"--history", "/tmp", "--report", "/tmp/./records.jsonl"} << 2
            << QString()
            << testApp.arg("--report /tmp/./records.jsonl is the records file of --history; "
                           "name another file");
    }
    void answersAndRefusals()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const formkit::CommandLineOutcome outcome = readAs(program, args);
        // Holds for answers too: after --version as after an error there is nothing left to start.
        QVERIFY(!outcome.run);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardOutput, out);
        // Whole texts are compared, line ends included, so rewording a message means changing its
        // row here.
        QCOMPARE(outcome.standardError, err);
    }

    // The records and the report would overwrite each other: the paths are compared once
    // resolved, through "..", a link to the folder, and a folder not made yet.
    void outputsThatAreOneFileAreRefused_data()
    {
        // Both paths are relative to a fresh temporary folder that the test prepares: D is a real
        // folder with sub in it, L a link to D. E and new are not made.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("junit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the records file") << "D"
                                          << "D/records.jsonl" << true;
        QTest::newRow("through ..") << "D"
                                    << "D/sub/../records.jsonl" << true;
        QTest::newRow("through a link to the folder") << "D"
                                                      << "L/records.jsonl" << true;
        // The canonical path of something that does not exist is empty in Qt, so a comparison
        // resting on that alone would not do for a folder still to be made.
        QTest::newRow("a folder not made yet") << "new"
                                               << "new/./records.jsonl" << true;
        QTest::newRow("another file in the folder") << "D"
                                                    << "D/report.xml" << false;
        // Guards against the opposite mistake: the file name alone must not decide, since
        // records.jsonl in another folder is another file.
        QTest::newRow("the same name in another folder") << "D"
                                                         << "E/records.jsonl" << false;
    }
    void outputsThatAreOneFileAreRefused()
    {
        QFETCH(QString, record);
        QFETCH(QString, junit);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // sub has to exist for "D/sub/.." to lead through a real folder back to D; mkpath makes
        // both levels at once.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("D/sub")));
        // The first argument is the target and the second the link, so L/records.jsonl and
        // D/records.jsonl name one file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("D")), dir.filePath(QStringLiteral("L"))));
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome = readTestAppCommandLine(
            withProgram(QStringLiteral("VelmoraTestApp"),
                        {"--record", dir.filePath(record), "--junit", dir.filePath(junit)}),
            &options);
        QCOMPARE(!outcome.run, refused);
        if (refused) {
            QCOMPARE(outcome.exitCode, formkit::kUsageExitCode);
            // Takes the first line alone, leaving out the hint about --help. The path in it is the
            // one typed, not the resolved one.
            QCOMPARE(outcome.standardError.section('\n', 0, 0),
                     QStringLiteral("VelmoraTestApp: --junit %1 is the records file of --record; "
                                    "name another file")
                         .arg(dir.filePath(junit)));
        } else {
            // An accepted path is stored as given: resolving serves the comparison and does not
            // alter the option.
            QCOMPARE(options.records.junitFile, dir.filePath(junit));
        }
    }

    // The station and the board serial name a scripted run's lines even with no records kept;
    // --list-tests takes --json in both programs.
    void identityAndListingAreRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("boardSerial");
        QTest::addColumn<bool>("listTests");
        QTest::addColumn<bool>("json");
        // Accepted without --record, unlike --station alone in answersAndRefusals: --run is enough
        // for the name to go with.
        QTest::newRow("station with --run") << QStringList{"--run", "led", "--station", "line-3"}
                                            << "line-3" << QString() << false << false;
        QTest::newRow("both with --run --json")
            << QStringList{"--run", "led", "--json", "--board-serial", "SN-7", "--station", "s"}
            << "s"
            << "SN-7" << false << true;
        // Listing counts as a run, unlike --version: the reader just sets the flag, and printing
        // the list is left to the program.
        QTest::newRow("--list-tests")
            << QStringList{"--list-tests"} << QString() << QString() << true << false;
        // --json is accepted without --history here, so it must be judged together with
        // --list-tests and --run and not tied to the history alone.
        QTest::newRow("--list-tests --json")
            << QStringList{"--list-tests", "--json"} << QString() << QString() << true << true;
    }
    void identityAndListingAreRead()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, station);
        QFETCH(QString, boardSerial);
        QFETCH(bool, listTests);
        QFETCH(bool, json);
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome =
            readTestAppCommandLine(withProgram(QStringLiteral("VelmoraTestApp"), args), &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QCOMPARE(options.records.station, station);
        QCOMPARE(options.records.boardSerial, boardSerial);
        QCOMPARE(options.listTests, listTests);
        QCOMPARE(options.records.json, json);
    }
    void memProbeListsItsTests_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << QStringList{"--list-tests"} << false;
        QTest::newRow("JSON") << QStringList{"--list-tests", "--json"} << true;
    }
    void memProbeListsItsTests()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, json);
        MemProbeOptions options;
        const formkit::CommandLineOutcome outcome =
            readMemProbeCommandLine(withProgram(QStringLiteral("MemProbe"), args), &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QVERIFY(options.listTests);
        // The listing has its own JSON flag, apart from the one inside memtest, which stays unset
        // when tests are merely listed.
        QCOMPARE(options.listJson, json);
        QVERIFY(!options.memtest);
    }

    // A value that only looks like an option is a value: it is no option of the program's or
    // of Qt's.
    void valueWithADashIsAValue()
    {
        // --record is on the line because a station needs something to go with. "-line-3" starts
        // with a dash but matches no known option, so it is not taken for a forgotten value.
        TestAppOptions options;
        const formkit::CommandLineOutcome outcome =
            readTestAppCommandLine(withProgram(QStringLiteral("VelmoraTestApp"),
                                               {"--record", "/tmp/r", "--station", "-line-3"}),
                                   &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QCOMPARE(options.records.station, QStringLiteral("-line-3"));
    }

    // --memtest takes its BAR only where one follows it; else BAR 1.
    void memtestBarMayBeLeftOut_data()
    {
        QTest::addColumn<QStringList>("args");
        // The BARs are a list because "both" stands for two: it becomes 0 and 1, in that order.
        QTest::addColumn<std::vector<int>>("bars");
        QTest::addColumn<bool>("json");
        QTest::newRow("alone") << QStringList{"--memtest"} << std::vector<int>{1} << false;
        QTest::newRow("a BAR follows")
            << QStringList{"--memtest", "0"} << std::vector<int>{0} << false;
        QTest::newRow("with =") << QStringList{"--memtest=both"} << std::vector<int>{0, 1} << false;
        // The argument after --memtest is looked at before it is taken: --json is an option, so
        // the BAR falls back to 1 and --json still takes effect.
        QTest::newRow("an option follows")
            << QStringList{"--memtest", "--json"} << std::vector<int>{1} << true;
        // A long option with a single dash is read as the same option, and its optional value is
        // found in the same way.
        QTest::newRow("one dash, a BAR follows")
            << QStringList{"-memtest", "0", "--json"} << std::vector<int>{0} << true;
    }
    void memtestBarMayBeLeftOut()
    {
        QFETCH(QStringList, args);
        QFETCH(std::vector<int>, bars);
        QFETCH(bool, json);
        MemProbeOptions options;
        const formkit::CommandLineOutcome outcome =
            readMemProbeCommandLine(withProgram(QStringLiteral("MemProbe"), args), &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        // A failed QVERIFY leaves the test at once, so the two lines below do not reach into an
        // empty optional.
        QVERIFY(options.memtest.has_value());
        QCOMPARE(options.memtest->bars, bars);
        QCOMPARE(options.memtest->json, json);
    }

    // The help fits a terminal of 80 columns (QStringList::indexOf matches a line whole), shows a
    // value that may be left out in brackets, and ends with every exit status the program has.
    void helpFitsEightyColumnsAndListsTheStatuses_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("shown");
        // The leading spaces are part of what is looked for. Angle brackets mark a value that must
        // be given, square ones a value that may be left out.
        QTest::newRow("VelmoraTestApp") << "VelmoraTestApp"
                                        << "  --run <TESTS>";
        QTest::newRow("MemProbe") << "MemProbe"
                                  << "  --memtest [BAR]";
    }
    void helpFitsEightyColumnsAndListsTheStatuses()
    {
        QFETCH(QString, program);
        QFETCH(QString, shown);
        const formkit::CommandLineOutcome outcome = readAs(program, {"--help"});
        QCOMPARE(outcome.exitCode, 0);
        const QStringList lines = outcome.standardOutput.split('\n');
        // Strictly less than 80, so the longest line allowed has 79 characters and the last column
        // stays free.
        for (const QString& line : lines)
            QVERIFY2(line.size() < 80,
                     qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
        // The option's text is escaped because its brackets mean something in a pattern. The two
        // spaces behind it require the description to begin on the same line.
        QVERIFY2(lines.indexOf(
                     QRegularExpression('^' + QRegularExpression::escape(shown) + "  .*")) >= 0,
                 qPrintable(outcome.standardOutput));
        // Chosen by the same name test as in readAs, so the identity checked belongs to the
        // program whose help was read.
        const formkit::ProgramIdentity identity =
            program == QLatin1String("MemProbe") ? memProbeIdentity() : testAppIdentity();
        QVERIFY(identity.exitStatuses.size() >= 4);
        const qsizetype list = lines.indexOf(QStringLiteral("Exit status:"));
        // The search gives -1 when the heading is missing, and 0 is the usage line, so a real
        // heading lies above both.
        QVERIFY(list > 0);
        // Each row is searched for from the heading on, so the same text higher up in the help
        // does not count. It must read: two spaces, the status, at least one space, then some
        // explanation; a status without one fails.
        for (const formkit::ExitStatus& status : identity.exitStatuses) {
            const QRegularExpression row('^' + QRegularExpression::escape("  " + status.status) +
                                         " +\\S.*");
            QVERIFY2(lines.indexOf(row, list) > list, qPrintable(status.status));
        }
        // The summary is wrapped, not cut: every word of it is there.
        const QString summaryWords =
            lines.mid(1, lines.indexOf(QString(), 1) - 1).join(QLatin1Char(' '));
        QCOMPARE(summaryWords, identity.summary);
    }

    void helpNamesTheProgramNotItsPath()
    {
        // readAs passes /usr/bin/VelmoraTestApp, so a help text built from the first argument as
        // it stands would show the folder.
        const formkit::CommandLineOutcome outcome =
            readAs(QStringLiteral("VelmoraTestApp"), {"-h"});
        QVERIFY(!outcome.run);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(
            outcome.standardOutput.startsWith(QLatin1String("Usage: VelmoraTestApp [options]\n")));
        QVERIFY(!outcome.standardOutput.contains(QLatin1String("/usr/bin")));
        QVERIFY(outcome.standardError.isEmpty());
    }
};

// A QCoreApplication is enough, as the command lines are read before a QApplication exists; the
// test thus needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
