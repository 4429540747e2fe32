#pragma once

#include "apps/velmora_test_app/scripted_run.h"
#include "components/virtual_board/bench/fault_table.h"
#include "kits/programkit_core/problem.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QCommandLineParser;

// What the command line asks of a run with nobody at the window, and of the virtual bench.
struct ScriptedOptions
{
    // --run TESTS: none asks for a run by hand.
    bool run = false;
    ScriptedTests tests;
    // --json with --run (the option is the records').
    bool json = false;
    // --virtual-operator, and its --seed.
    bool virtualOperator = false;
    bool seedGiven = false;
    quint32 seed = 0;
    // --virtual-fault, each of them.
    bool faultsGiven = false;
    virtualboard::StartingFaults faults;
};

// --run, --virtual-operator, --seed and --virtual-fault (whose help lists the fault table's
// names); --json is the records' own.
QList<QCommandLineOption> scriptedRunOptions();
// Those of them that may be given more than once (--virtual-fault).
QStringList repeatableScriptedOptions();
// Reads each value from a parser that has parsed the command line. How they combine with the
// other options, the program's command line checks.
formkit::Parsed<ScriptedOptions> readScriptedOptions(const QCommandLineParser& parser);

// Before the application exists: a scripted run needs no display. With no platform chosen
// (qtArguments: Qt's own options; QT_QPA_PLATFORM) it runs on Qt's offscreen platform where
// no display is named, and falls back to it where the display named does not answer. True
// when a named display is tried first (see saidOffscreenFallback).
bool runScriptedOffscreenWithoutDisplay(const ScriptedOptions& options,
                                        const QStringList& qtArguments);
// Once the application exists, after a fallback was armed: the one line that says the run
// went on offscreen (empty when the display opened).
QString offscreenFallbackLine();
