#include "board_test/app/composition.h"
#include "board_test/app/program_records.h"
#include "board_test/main_panel.h"
#include "board_test/test_app_command_line.h"
#include "formkit/message_presenter.h"
#include "formkit/placement.h"
#include "formkit/program_identity.h"
#include "formkit/signal_ending.h"
#include "formkit/timing.h"
#include "virtual_board/virtual_bench.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[])
{
    formkit::CommandLine commandLine = testAppCommandLine();
    if (const auto answered = commandLine.answerBeforeApplication(argc, argv))
        return *answered;
    // The history opens no window, so it needs no display either.
    if (const auto answered = records::answerHistory(commandLine, argc, argv))
        return *answered;
    QApplication app(argc, argv);
    if (const auto outcome = commandLine.read(QApplication::arguments()); !outcome.run) {
        formkit::putOut(outcome);
        return outcome.exitCode;
    }
    const TestAppOptions options = testAppOptions(commandLine);
    const records::RecordOptions recordOptions = records::recordOptionsOrExit(commandLine.parser());
    formkit::identifyProgram(QStringLiteral("VelmoraTestApp"),
                             QStringLiteral("org.velmora.VelmoraTestApp"));

    formkit::MessageBoxPresenter messages;
    formkit::SystemTimeSource time;
    VirtualBench bench(time);
    bench.useRealDevice(1, options.com1Device);
    bench.useRealDevice(2, options.com2Device);
    records::ProgramRecords programRecords(recordOptions, bench, commandLine.identity().version);

    std::optional<int> endedWith;
    MainPanelDeps deps = panelOnBench(bench, messages, time, [&endedWith](int exitCode) {
        endedWith = exitCode;
        QCoreApplication::exit(exitCode);
    });
    deps.observer = programRecords.observer();

    MainPanel panel(std::move(deps));
    formkit::scrollWhenLargerThanScreen(&panel);
    formkit::SignalEnding signalEnding(&panel);
    // The runs going on are recorded as ended by the signal before anything else happens.
    signalEnding.setOnSignal(
        [&programRecords](int signal) { programRecords.endedBySignal(signal); });
    panel.load();
    // An exit asked for before the event loop runs would be lost.
    if (endedWith)
        return *endedWith;
    bench.showBeside(&panel);
    return signalEnding.exitStatus(app.exec());
}
