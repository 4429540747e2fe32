/*
 * Turns the program's arguments into a MemProbeOptions, or into an outcome that ends the program.
 * readMemProbeCommandLine has the command line kit parse against the option table, takes the
 * device and the two listing switches itself, then hands the parser to readMemtestOptions for the
 * faults and the test plan. Both fill a local MemProbeOptions, so the caller's object changes only
 * when nothing was refused. The checks run in a fixed order and the first misfit is the one the
 * user sees.
 */
#include "apps/memprobe/memprobe_command_line.h"

#include "components/virtual_sdram/bench/fault_table.h"
#include "kits/programkit_core/problem.h"

#include <cmath>
#include <random>

namespace {

// The names have no leading dashes, as QCommandLineOption wants them. The table and the lookups
// share them, but the help texts and several messages spell the options out by hand, so a rename
// has to touch those too.
const QString kPci = QStringLiteral("pci");
const QString kListPci = QStringLiteral("list-pci");
const QString kListTests = QStringLiteral("list-tests");
const QString kMemtest = QStringLiteral("memtest");
const QString kTests = QStringLiteral("tests");
const QString kPasses = QStringLiteral("passes");
const QString kSeed = QStringLiteral("seed");
const QString kHold = QStringLiteral("hold");
const QString kDuration = QStringLiteral("duration");
const QString kJson = QStringLiteral("json");
const QString kYes = QStringLiteral("yes");
const QString kVirtualFault = QStringLiteral("virtual-fault");

// An entry with a third string takes a value, which that string names in the help; an entry
// without one is a plain switch, read with isSet().
QList<QCommandLineOption> memProbeOptionList()
{
    return {
        {kPci,
         QStringLiteral("Works on BAR 0 and BAR 1 of the PCI device DEVICE instead of the "
                        "virtual SDRAM: its address DDDD:BB:DD.F (the domain may be left "
                        "out, as in 03:00.0) or its sysfs folder."),
         QStringLiteral("DEVICE")},
        {kListPci,
         QStringLiteral("Lists the PCI devices with their memory BARs, one line each, and "
                        "ends.")},
        {kListTests,
         QStringLiteral("Lists the memory tests --memtest runs, one a line (a JSON object each "
                        "with --json), and ends.")},
        {kMemtest,
         QStringLiteral("Tests the memory of BAR 0, 1 or both (1 when left out) with no "
                        "window: data lines, address lines, byte lanes, every word, moving "
                        "inversions, patterns, retention. Exits 0 when all pass, 1 when any "
                        "fails, 3 when the SDRAM does not open. Overwrites all of the BAR."),
         QStringLiteral("BAR")},
        {kTests,
         QStringLiteral("With --memtest: the tests to run, comma-separated, of data-bus, "
                        "address-bus, byte-lanes, device, inversions, patterns, retention (all "
                        "of them by default)."),
         QStringLiteral("LIST")},
        {kPasses, QStringLiteral("With --memtest: runs the tests N times (1 by default)."),
         QStringLiteral("N")},
        {kDuration,
         QStringLiteral("With --memtest: runs pass after pass until SECONDS have gone by (a "
                        "soak), a line for each pass; not with --passes."),
         QStringLiteral("SECONDS")},
        {kHold,
         QStringLiteral("With --memtest: how long the retention test leaves each pattern "
                        "before reading it back (10 by default)."),
         QStringLiteral("SECONDS")},
        {kSeed,
         QStringLiteral("With --memtest: the seed of the random pattern (chosen and printed "
                        "when left out)."),
         QStringLiteral("N")},
        {kJson, QStringLiteral("With --memtest: prints one JSON object per test instead of a line. "
                               "With --list-tests: a JSON object per test listed.")},
        {kYes, QStringLiteral("With --memtest and --pci: overwrites the card's memory without "
                              "asking first.")},
        {kVirtualFault,
         QStringLiteral("Sets a fault of the virtual SDRAM at start; may be repeated. The "
                        "faults: %1.")
             .arg(faultSwitchForms().join(QStringLiteral(", "))),
         QStringLiteral("NAME[=VALUE]")},
    };
}

// The memory test's options, and the faults; what does not fit, if anything.
formkit::Problem readMemtestOptions(const QCommandLineParser& parser, MemProbeOptions* options)
{
    using formkit::Problem;
    options->yes = parser.isSet(kYes);
    const QStringList faults = parser.values(kVirtualFault);
    if (!faults.isEmpty() && !options->pciDevice.isEmpty())
        return Problem(
            QStringLiteral("--virtual-fault sets faults of the virtual SDRAM, not of a PCI "
                           "device (--pci)."));
    // The faults are read before the branches on --memtest because the windowed program sets them
    // on its virtual SDRAM as well.
    const auto read = readFaultSwitches(faults);
    if (!read.ok())
        return Problem(QStringLiteral("--virtual-fault: %1.").arg(read.problem().text()));
    options->virtualFaults = read.value();
    if (options->listTests) {
        for (const QString& name : {kMemtest, kListPci, kPci, kTests, kPasses, kSeed, kYes})
            if (parser.isSet(name))
                return Problem(
                    QStringLiteral("--list-tests only lists the tests; --%1 does not go with "
                                   "it.")
                        .arg(name));
        // --json is legal here without --memtest, so this branch has to return before the next
        // check, which would refuse it.
        options->listJson = parser.isSet(kJson);
        return {};
    }
    if (!parser.isSet(kMemtest)) {
        // These mean something only to a test run. The message names the first one in this list,
        // not the first one typed: "--seed 5 --passes 2" is told about --passes.
        for (const QString& name : {kTests, kPasses, kSeed, kJson, kYes, kHold, kDuration})
            if (parser.isSet(name))
                return Problem(QStringLiteral("--%1 goes with --memtest.").arg(name));
        // options->memtest stays empty, which is how main knows that no test run was asked for.
        return {};
    }
    if (options->listPci)
        return Problem(QStringLiteral("--list-pci only lists the devices; it tests none."));
    memtest::RunPlan plan;
    // A bare --memtest arrives here as "1", the left-out value set in readMemProbeCommandLine.
    const auto bars = memtest::barsNamed(parser.value(kMemtest).toStdString());
    if (!bars)
        return Problem(QStringLiteral("--memtest takes BAR 0, 1 or both, not '%1'.")
                           .arg(parser.value(kMemtest)));
    plan.bars = *bars;
    if (parser.isSet(kTests)) {
        std::string reason;
        const auto tests = memtest::testsNamed(parser.value(kTests).toStdString(), &reason);
        if (!tests)
            return Problem(QStringLiteral("--tests: %1.").arg(QString::fromStdString(reason)));
        plan.tests = *tests;
    }
    if (parser.isSet(kPasses)) {
        // toInt clears ok for text, fractions and overflow, so "2.5" and "3000000000" are refused
        // there; "0" converts and is refused by the range check.
        bool ok = false;
        plan.passes = parser.value(kPasses).toInt(&ok);
        if (!ok || plan.passes < 1)
            return Problem(QStringLiteral("--passes takes a whole number from 1, not '%1'.")
                               .arg(parser.value(kPasses)));
    }
    // Seconds: a number from 0 (a hold) or above 0 (a soak), at most a week.
    auto seconds = [&parser](const QString& name, bool zeroAllowed, double* value) {
        bool ok = false;
        *value = parser.value(name).toDouble(&ok);
        return ok && std::isfinite(*value) && (zeroAllowed ? *value >= 0 : *value > 0) &&
               *value <= 7 * 86400.0;
    };
    if (parser.isSet(kHold) && !seconds(kHold, true, &plan.hold))
        return Problem(QStringLiteral("--hold takes seconds from 0 to 604800, not '%1'.")
                           .arg(parser.value(kHold)));
    if (parser.isSet(kDuration)) {
        if (parser.isSet(kPasses))
            return Problem(QStringLiteral("--duration repeats passes until its time is up; it does "
                                          "not go with --passes."));
        if (!seconds(kDuration, false, &plan.duration))
            return Problem(
                QStringLiteral("--duration takes seconds above 0, up to 604800, not '%1'.")
                    .arg(parser.value(kDuration)));
    }
    if (parser.isSet(kSeed)) {
        bool ok = false;
        // toUInt refuses a minus sign and anything past 32 bits, so "-1" and "4294967296" both end
        // in the usage error.
        plan.seed = parser.value(kSeed).toUInt(&ok);
        if (!ok)
            return Problem(
                QStringLiteral("--seed takes a whole number from 0 to 4294967295, not '%1'.")
                    .arg(parser.value(kSeed)));
    } else {
        // The drawn number goes into the plan like a given one, so the seed that is printed can be
        // passed back with --seed to repeat the same random pattern.
        plan.seed = std::random_device()();
    }
    plan.json = parser.isSet(kJson);
    // Stored last, after the checks, so a plan found in the options is a complete one.
    options->memtest = plan;
    return {};
}

} // namespace

// The exit statuses listed here are what --help promises. They must stay in step with what
// runMemtestCommand, printPciDevices and the signal ending return. A signal's status is 128 plus
// its number: SIGHUP is 1 and gives 129, SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
// MEMPROBE_VERSION has to expand to a string literal, since QStringLiteral accepts nothing else.
formkit::ProgramIdentity memProbeIdentity()
{
    return {QStringLiteral("MemProbe"),
            QStringLiteral(MEMPROBE_VERSION),
            QStringLiteral("Writes a rising 32-bit pattern into a Velmora board's SDRAM and reads "
                           "it back into a hex dump. Runs on the virtual SDRAM, or with --pci on "
                           "a real PCI device."),
            {{QStringLiteral("0"), QStringLiteral("the window was closed; --memtest: every test "
                                                  "passed; --list-pci listed the devices")},
             {QStringLiteral("1"),
              QStringLiteral("a failure of the SDRAM ended the program; --memtest: a test "
                             "failed; --list-pci: no PCI bus to list")},
             {QStringLiteral("2"), QStringLiteral("the command line cannot be used")},
             {QStringLiteral("3"), QStringLiteral("--memtest: the SDRAM did not open")},
             {QStringLiteral("128+N"),
              QStringLiteral("ended by signal N: SIGINT 130, SIGTERM 143, SIGHUP 129")}}};
}

formkit::CommandLineOutcome readMemProbeCommandLine(const QStringList& args,
                                                    MemProbeOptions* options)
{
    formkit::CommandLine commandLine(memProbeIdentity(), memProbeOptionList());
    // Both allowances are declared before read(), which does the parsing.
    commandLine.allowRepeats(kVirtualFault);
    commandLine.allowLeftOutValue(kMemtest, QStringLiteral("1"));
    const formkit::CommandLineOutcome outcome = commandLine.read(args);
    // Help, version and the kit's own usage errors leave here, with *options untouched.
    if (!outcome.run)
        return outcome;
    const QCommandLineParser& parser = commandLine.parser();
    MemProbeOptions read;
    // value() is empty when --pci was not given, and the rest of the program tests for an empty
    // string to choose the virtual SDRAM.
    read.pciDevice = parser.value(kPci);
    read.listPci = parser.isSet(kListPci);
    read.listTests = parser.isSet(kListTests);
    if (read.listPci && !read.pciDevice.isEmpty())
        return commandLine.usageError(
            QStringLiteral("--list-pci only lists the devices; it opens none"));
    // The device and both listing flags must be in place by now: readMemtestOptions takes them
    // from the struct, not from the parser.
    if (const formkit::Problem misfit = readMemtestOptions(parser, &read); misfit.found())
        return commandLine.usageError(misfit.text());
    read.qtArguments = commandLine.qtArguments();
    *options = std::move(read);
    return outcome;
}
