/*
 * Defines the options of a scripted run, reads them into ScriptedOptions and settles which Qt
 * platform such a run uses. Reading stops at the first bad value and returns it as a problem. The
 * platform is chosen through the environment, so that must happen before the QApplication is made;
 * a result of true means a display was on offer, and offscreenFallbackLine() can then tell, once
 * the application exists, whether Qt passed it over.
 */
#include "apps/velmora_test_app/scripted_options.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRandomGenerator>

namespace {

const QString kRun = QStringLiteral("run");
const QString kVirtualOperator = QStringLiteral("virtual-operator");
const QString kSeed = QStringLiteral("seed");
const QString kVirtualFault = QStringLiteral("virtual-fault");

} // namespace

QList<QCommandLineOption> scriptedRunOptions()
{
    return {
        {kRun,
         QStringLiteral("Runs TESTS, a comma list of led, display, serial (at 9600, 28800 and "
                        "115200 baud) and all (Run All), one after another as a person would "
                        "click them, prints a line for each and ends: 0 every test passed, 1 one "
                        "failed, 3 the board did not open. Without a display it runs offscreen."),
         QStringLiteral("TESTS")},
        {kVirtualOperator,
         QStringLiteral("On the virtual board: answers Run All's button and switch prompts on "
                        "the bench, after delays drawn from a seed it prints.")},
        {kSeed, QStringLiteral("With --virtual-operator: the seed of its delays."),
         QStringLiteral("N")},
        {kVirtualFault,
         QStringLiteral("Gives the virtual board FAULT at start (repeat for more): %1.")
             .arg(virtualboard::faultSwitchForms().join(QStringLiteral(", "))),
         QStringLiteral("FAULT")},
    };
}

QStringList repeatableScriptedOptions()
{
    return {kVirtualFault};
}

formkit::Parsed<ScriptedOptions> readScriptedOptions(const QCommandLineParser& parser)
{
    using formkit::Problem;
    ScriptedOptions o;
    o.run = parser.isSet(kRun);
    if (o.run) {
        if (const QString problem = readScriptedTests(parser.value(kRun), &o.tests);
            !problem.isEmpty())
            return Problem(problem);
    }
    o.virtualOperator = parser.isSet(kVirtualOperator);
    if (parser.isSet(kSeed)) {
        bool ok = false;
        // toUInt reads base 10 and clears ok for what does not fit 32 bits: 4294967295 is taken,
        // while 4294967296, -1 and an empty value are refused.
        o.seed = parser.value(kSeed).toUInt(&ok);
        if (!ok)
            return Problem(
                QStringLiteral("--seed needs a whole number from 0 to 4294967295, not '%1'")
                    .arg(parser.value(kSeed)));
        o.seedGiven = true;
    } else if (o.virtualOperator) {
        // Without --seed a fresh one is drawn into the options, so that the seed the run prints
        // can be given back to repeat its delays; seedGiven stays false.
        o.seed = QRandomGenerator::global()->generate();
    }
    o.faultsGiven = parser.isSet(kVirtualFault);
    if (o.faultsGiven) {
        const auto faults = virtualboard::readFaultSwitches(parser.values(kVirtualFault));
        if (!faults.ok())
            return faults.problem();
        o.faults = faults.value();
    }
    return o;
}

bool runScriptedOffscreenWithoutDisplay(const ScriptedOptions& options,
                                        const QStringList& qtArguments)
{
    if (!options.run)
        return false;
    for (const QString& argument : qtArguments) {
        // The command line takes Qt's -platform only as -platform NAME, never -platform=NAME.
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            return false;
    }
    // A platform already set in the environment is kept, just like one on the command line.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    // A variable set to an empty string counts as no display.
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    // With no display named there is none that could fail to open, so the result is false: no
    // fallback to report.
    if (!wayland && !x11) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return false;
    }
    // Qt tries the platforms of the list in turn: one whose display does not answer is
    // passed over, where on its own it would abort the run.
    qputenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen");
    // With both variables set the list is wayland;xcb;offscreen, with DISPLAY alone it is
    // xcb;offscreen.
    return true;
}

QString offscreenFallbackLine()
{
    // Another platform name means that an earlier entry of the list was opened, so there is
    // nothing to tell.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return {};
    QStringList named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // Names the displays that were tried: with DISPLAY=:0 alone the line reads "the display
        // (DISPLAY=:0) could not be opened", with both set they are joined by a comma.
        if (!qEnvironmentVariableIsEmpty(name))
            named << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    }
    return QStringLiteral("the display (%1) could not be opened; the run goes on offscreen")
        .arg(named.join(QStringLiteral(", ")));
}
