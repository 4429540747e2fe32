#include "board_test/app/composition.h"
#include "board_test/app/program_records.h"
#include "board_test/app/test_app_command_line.h"
#include "board_test/main_panel.h"
#include "formkit/message_presenter.h"
#include "programkit/program_identity.h"
#include "programkit/signal_ending.h"
#include "programkit/timing.h"
#include "virtual_board/virtual_bench.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[])
{
    const formkit::ProgramIdentity identity = testAppIdentity();
    TestAppOptions options;
    if (const auto outcome = readTestAppCommandLine(formkit::argumentsOf(argc, argv), &options);
        !outcome.run)
        return formkit::putOut(outcome, identity.name);
    // The history opens no window, so it needs no display.
    if (!options.records.historyFolder.isEmpty())
        return records::answerHistory(options.records);
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    formkit::identifyProgram(QStringLiteral("VelmoraTestApp"),
                             QStringLiteral("org.velmora.VelmoraTestApp"));

    formkit::MessageBoxPresenter messages;
    formkit::SystemTimeSource time;
    VirtualBench bench(time);
    bench.useRealDevice(1, options.com1Device);
    bench.useRealDevice(2, options.com2Device);
    records::ProgramRecords programRecords(options.records, bench, identity.version);

    std::optional<int> endedWith;
    MainPanelDeps deps = panelOnBench(bench, messages, time, [&endedWith](int exitCode) {
        endedWith = exitCode;
        QCoreApplication::exit(exitCode);
    });
    deps.observer = programRecords.observer();

    MainPanel panel(std::move(deps));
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
