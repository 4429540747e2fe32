/*
 * Runs the MemProbe program as a child process and checks its `--memtest` command from outside:
 * the exit code, both output streams and, where a card folder is tested, the words left in its
 * resource file. Commands that end by themselves go through one blocking helper that returns
 * everything at once; the tests that put standard error on a terminal or send a signal midway
 * drive a QProcess of their own. Each test makes its own process, temporary folder and
 * pseudo-terminal, so the tests share no state and can run in any order. The exit codes they
 * expect are 0 for a pass, 1 for a fault found, 2 for a refused command or overwrite, 3 for a
 * device that is not there, and 128 + N for signal N.
 */
#include "fake_pci_device.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// MemProbe run to its end with no display and standard input from inputFile.
struct Run
{
    // Stays -1, with both texts empty, when the program did not start, crashed or ran out of time.
    // No test expects -1, so such a run fails at the caller's exit code check.
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. The default input reaches its end at once, so a command that
// tried to read an answer could not hang on the terminal the tests were started from.
Run memProbe(const QStringList& args, const QString& inputFile = QStringLiteral("/dev/null"))
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited. With these three gone, the child has no display to
    // connect to and no platform plugin chosen for it, whatever desktop the tests run on.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.setStandardInputFile(inputFile);
    program.start(QStringLiteral(MEMPROBE_PATH), args);
    Run run;
    // False after 60 seconds or when the program never started. A child still running is killed as
    // `program` goes out of scope, so a hang costs one test and leaves no process behind.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    // QProcess collected both streams while waiting, so the child could not block on a full pipe,
    // and reading them only now loses nothing.
    run.exitCode = program.exitCode();
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// A pseudo-terminal whose slave a program takes as standard input, the answer typed ahead.
struct Terminal
{
    // Below 0 when no pseudo-terminal could be opened; the destructor then has nothing to close.
    int master = -1;
    // Path of the slave side, or empty when any step of the setup failed. Callers check it before
    // giving it to a program, because a constructor has no result to return.
    QString slave;

    // Text written to the master waits in the terminal's input queue until the program opens the
    // slave and reads. The terminal hands input over by lines, so an answer needs its newline: "y"
    // alone would leave the reader waiting.
    explicit Terminal(const QByteArray& typed)
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process itself.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave cannot be opened until it has been granted and unlocked, so both come before
        // its name is taken. If either fails, the master is still closed by the destructor.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        // ptsname() returns a buffer that its next call overwrites, so the name is copied at once.
        slave = QString::fromLocal8Bit(ptsname(master));
        if (!typed.isEmpty() &&
            write(master, typed.constData(), static_cast<size_t>(typed.size())) < 0)
            slave.clear();
    }
    // Closing the master hangs up the slave. A Terminal must therefore outlive the program that
    // uses it, which is why the tests declare it before their QProcess: locals are destroyed in
    // reverse order.
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
};

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in `_data` is not a test but
// fills the rows for the slot of the same name, which then runs once for each row.
class TestMemtestCommand : public QObject
{
    Q_OBJECT

private slots:
    // `line` is the start of a line that must appear somewhere in the output. Diagnoses are
    // indented by two spaces, and those spaces are part of the match.
    void faultsOnTheVirtualSdram_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        const QString memtest = QStringLiteral("--memtest");
        // `--hold 0` lets the retention test run without waiting. With no BAR named the run takes
        // BAR 1, as the expected summary shows.
        QTest::newRow("no fault")
            << QStringList{memtest, QStringLiteral("--seed"), QStringLiteral("3"), "--hold", "0"}
            << 0 << "memory test: PASS, 7 of 7 tests passed (BAR 1 4 MiB, 1 pass, seed 3)";
        QTest::newRow("data-bit-stuck")
            << QStringList{memtest, "--tests", "data-bus", "--virtual-fault", "data-bit-stuck=4:0"}
            << 1 << "  data line D4 stuck at 0";
        // The pair is given as 10:9 and reported as D9 and D10: the diagnosis names the lower line
        // first, whatever the order on the command line.
        QTest::newRow("data-bits-shorted")
            << QStringList{memtest, "--tests", "data-bus", "--virtual-fault",
                           "data-bits-shorted=10:9"}
            << 1 << "  data lines D9 and D10 shorted";
        // The offset is the line's own bit, 1 << 12 = 0x1000. Aliasing shows that the line does
        // not move, not at which level it stays, so the text says low or high although the fault
        // was set with level 0.
        QTest::newRow("address-line-stuck")
            << QStringList{memtest, "--tests", "address-bus", "--virtual-fault",
                           "address-line-stuck=12:0"}
            << 1 << "  address line A12 (byte offset 0x1000) stuck low or high: 0x1000 aliases 0x0";
        // Shorted lines are found by two offsets landing on the base: 1 << 3 = 0x8 and 1 << 8 =
        // 0x100. This row runs on BAR 0.
        QTest::newRow("address-lines-shorted")
            << QStringList{memtest,           "0",
                           "--tests",         "address-bus",
                           "--virtual-fault", "address-lines-shorted=3:8"}
            << 1 << "  address lines A3 and A8 shorted: 0x8 and 0x100 alias 0x0";
        QTest::newRow("getvalue-fails-at")
            << QStringList{memtest,           "0",
                           "--tests",         "device",
                           "--virtual-fault", "getvalue-fails-at=7"}
            << 1 << "  GetValue refused index 7 of the block of 256 words read at byte offset 0x0";
        // `both` is what brings BAR 0 into the run; a plain `--memtest` would select only BAR 1
        // and never meet this fault.
        QTest::newRow("bar0-refused")
            << QStringList{memtest,           "both",        "--tests", "data-bus",
                           "--virtual-fault", "bar0-refused"}
            << 1 << "  SelectBar refused BAR 0";
        QTest::newRow("offsets-refused")
            << QStringList{memtest, "--tests", "data-bus", "--virtual-fault", "offsets-refused"}
            << 1 << "  BAR 1 accepts no offset";
        // A second stuck line is held beside the first: both are named.
        for (const char* named : {"  data line D4 stuck at 0", "  data line D5 stuck at 1"})
            QTest::addRow("two stuck data lines: %s", named + 2)
                << QStringList{memtest,
                               "--tests",
                               "data-bus",
                               "--virtual-fault",
                               "data-bit-stuck=4:0",
                               "--virtual-fault",
                               "data-bit-stuck=5:1"}
                << 1 << named;
        // --virtual-fault may be repeated; the address test is not misled by a data fault.
        QTest::newRow("two faults")
            << QStringList{memtest,
                           "--tests",
                           "address-bus",
                           "--virtual-fault",
                           "data-bit-stuck=3:1",
                           "--virtual-fault",
                           "address-lines-shorted=5:9"}
            << 1 << "  address lines A5 and A9 shorted: 0x20 and 0x200 alias 0x0";
        // With more than one pass, a test's line carries its round, so finding round 2 proves that
        // the pass was repeated. The data-bus test covers one 4-byte word, and its time must round
        // to 0.00.
        QTest::newRow("two passes") << QStringList{memtest, "--tests", "data-bus", "--passes", "2"}
                                    << 0 << "data-bus (round 2) ... pass 4 bytes 0.00 s";
    }
    void faultsOnTheVirtualSdram()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        const Run run = memProbe(args);
        // Checked before the exit code, so that a run which complained shows its message instead
        // of a bare number. It also proves that no progress bar is drawn when standard error is a
        // pipe.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, exitCode);
        // A test's line ends with its rate, which is the machine's.
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        // Only the start of a line is compared, and the whole output is printed on failure, since
        // the missing line alone would not tell what was reported instead.
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&line](const QString& l) { return l.startsWith(line); }),
                 qPrintable(run.out));
    }

    // Rows hold only the part of the message that differs; the program name and the closing hint
    // are added where the message is compared.
    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("BAR 2") << QStringList{"--memtest", "2"}
                               << "--memtest takes BAR 0, 1 or both, not '2'.";
        // The first name in the list is valid, so the row proves that every name is looked at and
        // that the message picks out the wrong one.
        QTest::newRow("unknown test")
            << QStringList{"--memtest", "--tests", "device,walk"}
            << "--tests: unknown test \"walk\"; the tests are: data-bus, address-bus, byte-lanes, "
               "device, inversions, patterns, retention.";
        QTest::newRow("no passes") << QStringList{"--memtest", "--passes", "0"}
                                   << "--passes takes a whole number from 1, not '0'.";
        // Ends each message about an unknown fault or a bad fault value. A new fault has to be
        // added here, in the program's order, or all those rows fail together.
        const QString names = QStringLiteral(
            "; the faults are: bar0-refused, offsets-refused, getvalue-fails-at=INDEX, "
            "data-bit-stuck=BIT:LEVEL, data-bits-shorted=BIT:BIT, address-line-stuck=LINE:LEVEL, "
            "address-lines-shorted=LINE:LINE, byte-lane-ignores-narrow-writes=LANE, "
            "cells-fade-after=SECONDS, coupled-cells=WORD:WORD, reads-flicker=RATE.");
        QTest::newRow("unknown fault") << QStringList{"--memtest", "--virtual-fault", "line-stuck"}
                                       << "--virtual-fault: unknown fault 'line-stuck'" + names;
        // 32 is the first value past the range: a word has bits 0 to 31.
        QTest::newRow("bit out of range")
            << QStringList{"--memtest", "--virtual-fault", "data-bit-stuck=32:0"}
            << "--virtual-fault: bad fault value 'data-bit-stuck=32:0': "
               "data-bit-stuck=BIT:LEVEL, BIT from 0 to 31" +
                   names;
        // Each line is in range by itself; it is the pair that makes no sense.
        QTest::newRow("line shorted to itself")
            << QStringList{"--memtest", "--virtual-fault", "address-lines-shorted=5:5"}
            << "--virtual-fault: bad fault value 'address-lines-shorted=5:5': "
               "address-lines-shorted=LINE:LINE, two different LINEs" +
                   names;
        // Only one short of the data lines can be held, unlike stuck data lines, where the rows
        // above give two at once and expect both to be reported.
        QTest::newRow("one short given twice")
            << QStringList{"--memtest", "--virtual-fault", "data-bits-shorted=1:2",
                           "--virtual-fault", "data-bits-shorted=3:4"}
            << "--virtual-fault: fault \"data-bits-shorted\" given twice: the virtual SDRAM "
               "holds one of it; name it once.";
        QTest::newRow("duration with passes")
            << QStringList{"--memtest", "--duration", "60", "--passes", "2"}
            << "--duration repeats passes until its time is up; it does not go with --passes.";
        // A duration of 0 is refused, while `--hold` accepts 0: holding for no time is useful, a
        // run of no length is not.
        QTest::newRow("no duration") << QStringList{"--memtest", "--duration", "0"}
                                     << "--duration takes seconds above 0, up to 604800, not '0'.";
        QTest::newRow("hold not a number") << QStringList{"--memtest", "--hold", "ten"}
                                           << "--hold takes seconds from 0 to 604800, not 'ten'.";
        QTest::newRow("hold without memtest")
            << QStringList{"--hold", "5"} << "--hold goes with --memtest.";
        QTest::newRow("tests without memtest")
            << QStringList{"--tests", "device"} << "--tests goes with --memtest.";
        // There is no `--memtest` here: fault values are checked even when no memory test was
        // asked for.
        QTest::newRow("value on a plain fault")
            << QStringList{"--virtual-fault", "bar0-refused=1"}
            << "--virtual-fault: bad fault value 'bar0-refused=1': bar0-refused takes no value" +
                   names;
        QTest::newRow("level 2") << QStringList{"--memtest", "--virtual-fault",
                                                "address-line-stuck=4:2"}
                                 << "--virtual-fault: bad fault value 'address-line-stuck=4:2': "
                                    "address-line-stuck=LINE:LEVEL, LEVEL from 0 to 1" +
                                        names;
        // The limits follow from the memory's shape. A0 and A1 only choose a byte inside a 4-byte
        // word, and BAR 1 has 4 MiB = 2^22 bytes, so its highest line is A21.
        QTest::newRow("line below A2")
            << QStringList{"--memtest", "--virtual-fault", "address-line-stuck=1:0"}
            << "--virtual-fault: bad fault value 'address-line-stuck=1:0': "
               "address-line-stuck=LINE:LEVEL, LINE from 2 to 21" +
                   names;
        // The folder does not exist, yet exit code 2 is expected rather than 3: the clash between
        // the two options must be found before the device is looked for.
        QTest::newRow("fault on a card")
            << QStringList{"--memtest", "--pci", "/nonexistent", "--virtual-fault", "bar0-refused"}
            << "--virtual-fault sets faults of the virtual SDRAM, not of a PCI device (--pci).";
        // The window is not shown for a bad fault either.
        QTest::newRow("window with a bad fault")
            << QStringList{"--virtual-fault", "data-bit-stuck=4"}
            << "--virtual-fault: bad fault value 'data-bit-stuck=4': data-bit-stuck=BIT:LEVEL "
               "takes 2 values" +
                   names;
    }
    // Both streams are compared whole, so a second message, a stray line or any output of a test
    // that had started would fail the row.
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = memProbe(args);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("MemProbe: %1\nTry 'MemProbe --help' for more "
                                         "information.\n")
                              .arg(message));
    }

    void helpListsTheFaults()
    {
        const Run run = memProbe({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        // The help text is wrapped to lines; simplified() turns each run of spaces and line breaks
        // into one space, so the checks do not depend on where it breaks.
        const QString flat = run.out.simplified();
        QVERIFY2(flat.contains(QStringLiteral("address-line-stuck=LINE:LEVEL, "
                                              "address-lines-shorted=LINE:LINE")),
                 qPrintable(run.out));
        QVERIFY(flat.contains(QStringLiteral("--memtest [BAR]")));
    }

    void jsonIsOneObjectPerTest()
    {
        const Run run = memProbe({"--memtest", "--json", "--seed", "11", "--hold", "0",
                                  "--virtual-fault", "address-line-stuck=20:1"});
        QCOMPARE(run.exitCode, 1);
        // The output ends with a newline, which would give an empty last piece; skipping it leaves
        // seven tests and one summary, 8 lines.
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 8);
        const QStringList names{"data-bus",   "address-bus", "byte-lanes", "device",
                                "inversions", "patterns",    "retention"};
        // Same values in every word: byte lanes and retention cannot see an alias.
        const QStringList verdicts{"pass", "fail", "pass", "fail", "fail", "fail", "pass"};
        for (int i = 0; i < 7; ++i) {
            QJsonParseError error;
            // Text that is not a JSON object gives an empty object here, so the checks of its
            // values fail rather than reading something stale.
            const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(o.value("test").toString(), names[i]);
            QCOMPARE(o.value("verdict").toString(), verdicts[i]);
            // The data-bus test, the first one, touches a single word; each of the others covers
            // BAR 1 whole, 4 MiB = 4194304 bytes.
            QCOMPARE(o.value("bytes").toInteger(), i == 0 ? 4 : 4194304);
            QVERIFY(o.value("mb_per_s").toDouble() > 0);
            QVERIFY(o.contains("duration_s"));
        }
        const QJsonObject address = QJsonDocument::fromJson(lines[1].toUtf8()).object();
        QCOMPARE(address.value("diagnoses").toArray().first().toString(),
                 QStringLiteral("address line A20 (byte offset 0x100000) stuck low or high: "
                                "0x100000 aliases 0x0"));
        const QJsonObject device = QJsonDocument::fromJson(lines[3].toUtf8()).object();
        // The list of failures stops at 20 entries while the count goes on: 1048576 is 4194304 /
        // 4, every word of the BAR. Code that reads the report must not take the length of the
        // list for the number of failing words.
        QCOMPARE(device.value("failures").toArray().size(), 20);
        QCOMPARE(device.value("failing_words").toInteger(), 1048576);
        QVERIFY(device.contains("duration_s"));
        const QJsonObject first = device.value("failures").toArray().first().toObject();
        QCOMPARE(first.value("address").toString(), QStringLiteral("0x00000000"));
        // Worked out again from the two values in the same entry, so the check holds whatever was
        // read. An expected 0x0000000c and a read 0x0000000a, for example, must give 0x00000006,
        // padded to eight digits.
        QCOMPARE(first.value("xor").toString(),
                 QStringLiteral("0x%1").arg(first.value("expected").toString().toUInt(nullptr, 16) ^
                                                first.value("read").toString().toUInt(nullptr, 16),
                                            8, 16, QLatin1Char('0')));
        QCOMPARE(QJsonDocument::fromJson(lines[5].toUtf8()).object().value("seed").toInteger(), 11);
        // The last line sums the run up, as VelmoraTestApp's does.
        const QJsonObject summary =
            QJsonDocument::fromJson(lines[7].toUtf8()).object().value("summary").toObject();
        QCOMPARE(summary.value("verdict").toString(), QStringLiteral("fail"));
        // These two figures must match the list of verdicts above: three passes and four failures.
        QCOMPARE(summary.value("passed").toInt(), 3);
        QCOMPARE(summary.value("failed").toInt(), 4);
        const QJsonObject errors = summary.value("errors").toObject();
        QCOMPARE(errors.value("by_test").toObject().value("device").toInteger(), 1048576);
        QCOMPARE(errors.value("bits_in_error").toString().isEmpty(), false);
        // The report repeats the exit code of the process itself, so a log can be judged without
        // it.
        QCOMPARE(summary.value("exit_status").toInt(), 1);
        QCOMPARE(summary.value("first_seed").toInteger(), 11);
    }

    // A real card is overwritten only when the user says so: on the terminal, or --yes.
    void cardIsOverwrittenOnlyWhenAllowed_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("onTerminal");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("asked");
        // With nobody to ask and no permission given, the run is refused without printing the
        // question.
        QTest::newRow("no terminal, no --yes") << QByteArray() << false << false << 2 << false;
        QTest::newRow("no terminal, --yes") << QByteArray() << false << true << 0 << false;
        QTest::newRow("terminal, y") << QByteArray("y\n") << true << false << 0 << true;
        QTest::newRow("terminal, yes") << QByteArray("yes\n") << true << false << 0 << true;
        QTest::newRow("terminal, n") << QByteArray("n\n") << true << false << 2 << true;
        // An empty answer takes the default, the capital N in the prompt.
        QTest::newRow("terminal, Enter") << QByteArray("\n") << true << false << 2 << true;
        // `--yes` settles the matter on a terminal too: nothing is typed, and the question must
        // not appear.
        QTest::newRow("terminal, --yes") << QByteArray() << true << true << 0 << false;
    }
    void cardIsOverwrittenOnlyWhenAllowed()
    {
        QFETCH(QByteArray, typed);
        QFETCH(bool, onTerminal);
        QFETCH(bool, yes);
        QFETCH(int, exitCode);
        QFETCH(bool, asked);
        QTemporaryDir dir;
        // makeUnder() lays the card out as files in the temporary folder and returns the path for
        // `--pci`. Its resource1 file stands for BAR 1, so what the program wrote can be read back
        // afterwards.
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        QStringList args{"--memtest", "--tests", "data-bus", "--pci",
                         QString::fromStdString(folder.string())};
        if (yes)
            args << "--yes";
        Terminal terminal(typed);
        // A terminal is made for every row, but a failure to make one matters only to the rows
        // that use it.
        QVERIFY(!onTerminal || !terminal.slave.isEmpty());
        const Run run = memProbe(args, onTerminal ? terminal.slave : QStringLiteral("/dev/null"));
        QCOMPARE(run.exitCode, exitCode);
        const QString question =
            QStringLiteral("Overwrite all 4 MiB of BAR 1 of 0000:03:00.0? [y/N] ");
        // Compared in both directions: the question must open standard error when it is expected
        // and must not when it is not.
        QCOMPARE(run.err.startsWith(question), asked);
        // The file is the proof, not the exit code. After a permitted run its first word is ~(1 <<
        // 31) = 0x7FFFFFFF; after a refusal it still holds the card's filling, 0x5A5A5A5A.
        const std::vector<std::uint32_t> bar1 = fileWords(folder / "resource1");
        // The data-bus test leaves its last walking zero at the base.
        QCOMPARE(bar1.at(0), exitCode == 0 ? ~(1u << 31) : 0x5A5A5A5Au);
        if (exitCode == 0)
            QVERIFY(run.out.contains(QStringLiteral("memory test: PASS")));
        else
            QCOMPARE(run.out, QString());
    }

    // On a terminal, standard error carries a progress bar redrawn in place; the lines on
    // standard output are the same.
    void progressBarOnATerminal()
    {
        Terminal terminal({});
        QVERIFY(!terminal.slave.isEmpty());
        QProcess program;
        program.setStandardInputFile(QStringLiteral("/dev/null"));
        // Only standard error goes to the terminal. Standard output stays a pipe, so the two can
        // be checked apart.
        program.setStandardErrorFile(terminal.slave);
        program.start(QStringLiteral(MEMPROBE_PATH),
                      {"--memtest", "--tests", "device,patterns", "--seed", "8"});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(out.startsWith(QStringLiteral("device ... pass 4 MiB ")), qPrintable(out));
        // A read from the master could wait without end once everything is drained if the slave
        // were still open somewhere. The current flags are fetched first so that the others stay
        // as they are.
        fcntl(terminal.master, F_SETFL, fcntl(terminal.master, F_GETFL) | O_NONBLOCK);
        QByteArray shown;
        char buffer[4096];
        // Zero and any error both end the loop, since the program has finished and nothing more
        // will come.
        for (ssize_t n; (n = read(terminal.master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        // The first drawing: a carriage return to go back over the same line, twenty empty cells
        // and 0 %.
        QVERIFY2(shown.contains("\r[....................] device, round 1/1   0%"),
                 shown.constData());
        // No percentage is given here, because the second test begins partway through the run at a
        // figure that depends on the machine.
        QVERIFY2(shown.contains("] patterns, round 1/1 "), shown.constData());
        QVERIFY(shown.contains(" s left"));
    }

    // The bar and its figure are the run's, not the test's: round R of N stands at about
    // (R - 1) / N of the run, never at 0 % after round 1. The bar is drawn as each test begins,
    // so every round shows.
    void progressBarShowsTheWholeRun()
    {
        Terminal terminal({});
        QVERIFY(!terminal.slave.isEmpty());
        QProcess program;
        program.setStandardInputFile(QStringLiteral("/dev/null"));
        program.setStandardErrorFile(terminal.slave);
        program.start(QStringLiteral(MEMPROBE_PATH),
                      {"--memtest", "--tests", "device", "--passes", "60"});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        fcntl(terminal.master, F_SETFL, fcntl(terminal.master, F_GETFL) | O_NONBLOCK);
        QByteArray shown;
        char buffer[4096];
        for (ssize_t n; (n = read(terminal.master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        // Captures the twenty cells, the round and the percentage of each drawing; ` +` takes up
        // the padding before a short number.
        const QRegularExpression drawn(
            QStringLiteral("\\[([#.]{20})\\] device, round (\\d+)/60 +(\\d+)%"));
        // Counts drawings from the second half of the run. Without it the test would pass if the
        // pattern matched nothing.
        int late = 0;
        for (auto it = drawn.globalMatch(QString::fromLatin1(shown)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int round = m.captured(2).toInt();
            const int percent = m.captured(3).toInt();
            // Whole-number division, with one percent to spare at the top. In round 31 the lower
            // limit is 30 * 100 / 60 = 50 and the upper is 31 * 100 / 60 + 1 = 52. A bar that
            // started again with each test would fall below the lower limit.
            QVERIFY2(percent >= (round - 1) * 100 / 60 && percent <= round * 100 / 60 + 1,
                     qPrintable(m.captured(0)));
            // Each cell stands for 5 %, so 52 % should fill about 10 cells; 9 to 11 pass, which
            // leaves room for rounding.
            QVERIFY(std::abs(int(m.captured(1).count(QLatin1Char('#'))) - percent / 5) <= 1);
            late += round > 30 ? 1 : 0;
        }
        QVERIFY2(late > 0, shown.right(400).constData());
    }

    // The card's link and error counters are the run's first line, as the kernel reads them.
    void cardsLinkIsTheFirstLine()
    {
        QTemporaryDir dir;
        FakeDevice card;
        // Set before makeUnder(), which writes the files the program reads. The three numbers are
        // the correctable, non-fatal and fatal counts.
        card.withPcieLink(7, 0, 0);
        const std::filesystem::path folder = card.makeUnder(dir.path().toStdString());
        // `--yes` is needed because standard input is not a terminal here; without it the run
        // would be refused.
        const Run run = memProbe({"--memtest", "--tests", "data-bus", "--yes", "--pci",
                                  QString::fromStdString(folder.string())});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral(
                     "device 0000:03:00.0: link trained 5.0 GT/s x4 of 8.0 GT/s x8; AER "
                     "counters: 7 correctable, 0 non-fatal, 0 fatal\ndata-bus ... pass ")),
                 qPrintable(run.out));
    }

    // A resource file shorter than the table: the part it reaches is tested, and that is said.
    void shortResourceFileIsSaid()
    {
        QTemporaryDir dir;
        FakeDevice card;
        // This size goes into the card's resource table. The file is cut only after the card is
        // made, so that the table says 4096 bytes while the file has 100.
        card.bars[1].size = 4096;
        const std::filesystem::path folder = card.makeUnder(dir.path().toStdString());
        std::filesystem::resize_file(folder / "resource1", 100);
        const Run run = memProbe({"--memtest", "--tests", "data-bus", "--yes", "--pci",
                                  QString::fromStdString(folder.string())});
        QCOMPARE(run.exitCode, 0);
        // 100 bytes are 25 whole words, so this is the only note expected, and the shortened test
        // still counts as a pass.
        QCOMPARE(run.err,
                 QStringLiteral("MemProbe: BAR 1: resource1 reaches 100 bytes of the 4 KiB "
                                "its resource table gives; only those are tested.\n"));
        QVERIFY2(run.out.contains(QStringLiteral("(BAR 1 100 bytes of 4 KiB, 1 pass, seed ")),
                 qPrintable(run.out));
    }

    // A signal while the question waits for its answer: nothing written, 128 + N.
    void signalDuringTheQuestion()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        // Nothing is typed ahead, so the program stays in its question until the signal comes.
        Terminal terminal({});
        QVERIFY(!terminal.slave.isEmpty());
        QProcess program;
        program.setStandardInputFile(terminal.slave);
        program.start(QStringLiteral(MEMPROBE_PATH),
                      {"--memtest", "--pci", QString::fromStdString(folder.string())});
        // waitForReadyRead() watches the current read channel, which is standard output by
        // default; the question comes on standard error, so the wait would otherwise miss it.
        program.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // The prompt may arrive in pieces, so they are joined until its end is seen. A signal sent
        // earlier could reach the program before it waits for an answer and test something else.
        while (!err.contains("[y/N] ")) {
            QVERIFY(program.waitForReadyRead(30000));
            err += program.readAllStandardError();
        }
        ::kill(static_cast<pid_t>(program.processId()), SIGINT);
        QVERIFY(program.waitForFinished(30000));
        // SIGINT is 2, so 130. The program has to catch the signal and exit by itself to give this
        // code.
        QCOMPARE(program.exitCode(), 128 + SIGINT);
        QCOMPARE(fileWords(folder / "resource1").at(0), 0x5A5A5A5Au);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }

    // A device that is not there is said first, with or without --yes and a terminal.
    void cardThatDoesNotOpenIsExitThree_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("--yes") << true;
        QTest::newRow("no terminal, no --yes") << false;
    }
    void cardThatDoesNotOpenIsExitThree()
    {
        QFETCH(bool, yes);
        QTemporaryDir dir;
        // The temporary folder is empty, so this path leads to nothing; its last part is the name
        // the message must give.
        QStringList args{"--memtest", "--pci", dir.filePath("0000:09:00.0")};
        if (yes)
            args << "--yes";
        const Run run = memProbe(args);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.startsWith(QStringLiteral("MemProbe: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("there is no PCI device 0000:09:00.0")),
                 qPrintable(run.err));
        // Advice to add `--yes` would mislead, as permission cannot help when there is no device.
        QVERIFY(!run.err.contains(QStringLiteral("--yes")));
        QVERIFY(!run.err.contains(QStringLiteral("status")));
        QCOMPARE(run.out, QString());
    }

    // A signal in the middle of a long run ends it as 128 + N, between two blocks, named as
    // VelmoraTestApp names it, with the summary of the rounds that ran.
    void signalDuringALongRun_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("length");
        // Far more passes than can finish before the signal, so the run is ended by it and not by
        // its own count.
        const QStringList passes{"--passes", "100000"};
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << passes;
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT" << passes;
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP" << passes;
        // A soak ends in order too, its passes so far reported.
        QTest::newRow("SIGINT during a soak")
            << int(SIGINT) << "SIGINT" << QStringList{"--duration", "3600"};
    }
    void signalDuringALongRun()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(QStringList, length);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MEMPROBE_PATH),
                      QStringList{"--memtest", "--tests", "device"} + length);
        QVERIFY(program.waitForStarted());
        // Under way: the first test's line is out.
        while (!program.canReadLine())
            QVERIFY(program.waitForReadyRead(30000));
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(30000));
        // A signal left to its default action would be reported as CrashExit; NormalExit shows
        // that the program handled it and left in order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + signal);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(
            err.contains(
                QStringLiteral("MemProbe: ended by %1 during the device test (round ").arg(name)),
            qPrintable(err));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        // trimmed() removes the final newline; without it the last piece would be empty instead of
        // the summary.
        const QString last = out.trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(last.startsWith(QStringLiteral("memory test: STOPPED, ")), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("; ended by %1 during the device test").arg(name)),
                 qPrintable(last));
        // Every round before the signal passed whole, and says so.
        const int rounds = int(out.count(QStringLiteral("device (round ")));
        // Counts the lines of finished rounds. The summary says "device test (round", which does
        // not match, so the round that was cut short is not counted.
        QVERIFY(rounds >= 1);
        // One arg() call fills both places: after 12 finished rounds the summary must say "12 of
        // 12 tests passed".
        QVERIFY2(last.contains(QStringLiteral("%1 of %1 tests passed").arg(rounds)),
                 qPrintable(last));
    }
};

// Builds main() around a QCoreApplication, so the tests themselves need no display. The generated
// moc file is included after it because a class with Q_OBJECT is defined in this source file
// rather than in a header.
QTEST_GUILESS_MAIN(TestMemtestCommand)
#include "tst_memtest_command.moc"
