#include "board_test/app/composition.h"
#include "board_test/app/program_records.h"
#include "board_test/app/real_board.h"
#include "board_test/app/test_app_command_line.h"
#include "board_test/main_panel.h"
#include "board_test/serial/pc_serial_port.h"
#include "formkit/message_presenter.h"
#include "programkit/placement.h"
#include "programkit/program_identity.h"
#include "programkit/signal_ending.h"
#include "programkit/timing.h"
#include "virtual_board/virtual_bench.h"

#include <QApplication>

#include <cstdio>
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
    // The map and the library are read before any window, so a bad one opens none.
    RealBoard realBoard;
    if (const std::string error = realBoard.prepare(options); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), error.c_str());
        return formkit::kUsageExitCode;
    }
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    formkit::identifyProgram(QStringLiteral("VelmoraTestApp"),
                             QStringLiteral("org.velmora.VelmoraTestApp"));

    formkit::MessageBoxPresenter messages;
    formkit::SystemTimeSource time;
    VirtualBench bench(time);
    bench.useRealDevice(1, options.com1Device);
    bench.useRealDevice(2, options.com2Device);
    std::optional<records::ProgramRecords::RealBoardOrigin> realOrigin;
    if (realBoard.named())
        realOrigin = {realBoard.recordName(),
                      [options](int port) { return namedDeviceRoute(port, options).device; }};
    records::ProgramRecords programRecords(options.records, bench, identity.version, realOrigin);

    std::optional<int> endedWith;
    MainPanelDeps deps = panelOnBench(bench, messages, time, [&endedWith](int exitCode) {
        endedWith = exitCode;
        QCoreApplication::exit(exitCode);
    });
    deps.observer = programRecords.observer();
    if (realBoard.named()) {
        deps.createDriver = realBoard.driverFactory();
        // No virtual cable beside a real board: a port reaches what the user named or nothing.
        deps.serialPort = std::make_unique<PcSerialPort>(
            [options](int port) { return namedDeviceRoute(port, options); });
    }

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
    if (!realBoard.named())
        bench.showBeside(&panel);
    else if (QWidget* view = realBoard.view())
        formkit::showBeside(view, &panel);
    return signalEnding.exitStatus(app.exec());
}
