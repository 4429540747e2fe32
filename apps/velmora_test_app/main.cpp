#include "apps/velmora_test_app/program_records.h"
#include "apps/velmora_test_app/real_board.h"
#include "apps/velmora_test_app/scripted_options.h"
#include "apps/velmora_test_app/station_run.h"
#include "apps/velmora_test_app/test_app_command_line.h"
#include "apps/velmora_test_app/test_app_program.h"
#include "apps/velmora_test_app/test_list.h"
#include "kits/programkit/program_identity.h"
#include "kits/programkit/qt_messages.h"
#include "kits/programkit_core/command_line.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char* argv[])
{
    formkit::holdClosedStandardStreams();
    const formkit::ProgramIdentity identity = testAppIdentity();
    TestAppOptions options;
    if (const auto outcome = readTestAppCommandLine(formkit::argumentsOf(argc, argv), &options);
        !outcome.run)
        return formkit::putOut(outcome, identity.name);
    // A reader that went away (`| head`) is an output error like any other, told once at the
    // end, not a signal that ends a run before its records and report are written.
    std::signal(SIGPIPE, SIG_IGN);
    // Neither the list of tests nor the history opens a window, so they need no display.
    if (options.listTests) {
        std::fputs(scriptedTestList(options.records.json).toUtf8().constData(), stdout);
        return formkit::finishStandardOutput(identity.name, 0);
    }
    if (!options.records.historyFolder.isEmpty())
        return records::answerHistory(options.records);
    // Records and a report that a scripted run cannot keep are found before its first test.
    if (const QString problem =
            options.scripted.run ? records::unkeptRecordsProblem(options.records) : QString();
        !problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), qPrintable(problem));
        return formkit::kUsageExitCode;
    }
    // A station file that cannot be used is refused before any slot runs or window opens.
    std::optional<StationConfig> station;
    if (!options.stationConfig.isEmpty()) {
        StationReading reading = readStationConfig(options.stationConfig.toStdString());
        if (!reading.station) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), reading.error.c_str());
            return formkit::kUsageExitCode;
        }
        station = std::move(reading.station);
        if (options.slot.isEmpty()) {
            // Every slot at once, each a VelmoraTestApp of its own: no window here.
            formkit::ApplicationArguments qtArguments(options.qtArguments);
            QCoreApplication app(qtArguments.argc(), qtArguments.argv());
            const int status = runStation(*station, QCoreApplication::applicationFilePath(),
                                          formkit::argumentsOf(argc, argv).mid(1), options);
            return formkit::finishStandardOutput(identity.name, status);
        }
        if (const QString problem = useStationSlot(*station, &options); !problem.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), qPrintable(problem));
            return formkit::kUsageExitCode;
        }
    }
    // The map and the library are read before any window, so a bad one opens none.
    RealBoard realBoard;
    if (const std::string error = realBoard.prepare(options); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), error.c_str());
        return formkit::kUsageExitCode;
    }
    // Only the program's own lines reach a scripted run's standard error.
    if (options.scripted.run)
        formkit::keepQtMessagesOff();
    const bool displayTried =
        runScriptedOffscreenWithoutDisplay(options.scripted, options.qtArguments);
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    std::optional<formkit::DisplayOpening> opening(std::in_place, identity.name);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    opening.reset();
    if (displayTried)
        if (const QString line = offscreenFallbackLine(); !line.isEmpty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), qPrintable(line));
    formkit::identifyProgram(QStringLiteral("VelmoraTestApp"),
                             QStringLiteral("org.velmora.VelmoraTestApp"));
    int status = 0;
    {
        // The program, its windows and its board go before the application does.
        TestAppProgram::Setup setup;
        setup.ownsProcess = true;
        if (station) {
            const StationSlot& slot = *station->slot(options.slot.toStdString());
            setup.guidedSkip = guidedSkipReason(slot);
            setup.serialSkip = serialSkipReason(slot);
        }
        TestAppProgram program(options, identity, std::move(realBoard), std::move(setup));
        status = program.exec();
    }
    // A scripted run has written all it had to write and let its windows and board go; the
    // window system's own teardown, a third of a short run's time, is left to the system.
    if (options.scripted.run) {
        // Its lines are its verdict: one that could not be written fails the run.
        const int finished = formkit::finishStandardOutput(identity.name, status);
        std::fflush(stderr);
        std::_Exit(finished);
    }
    return status;
}
