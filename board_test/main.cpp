/*
 * Wires the panel to the virtual bench, loads it and runs the event loop.
 */
#include "board_test/main_panel.h"
#include "board_test/serial/qt_serial_port.h"
#include "formkit/message_presenter.h"
#include "formkit/timing.h"
#include "virtual_board/virtual_bench.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    formkit::MessageBoxPresenter messages;
    formkit::SystemTimeSource time;
    // Declared before the panel, and so destroyed after it: the panel's functions hold references
    // to the bench, and its destructor may still close the board.
    VirtualBench bench(time);

    MainPanelDeps deps;
    deps.createDriver = [&bench] { return bench.createDriver(); };
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort =
        std::make_unique<QtSerialPort>([&bench](int port) { return bench.serialPortPath(port); });
    // Keeps an exit code requested during load().
    std::optional<int> endedWith;
    deps.endProgram = [&endedWith](int exitCode) {
        endedWith = exitCode;
        QCoreApplication::exit(exitCode);
    };

    MainPanel panel(std::move(deps));
    panel.load();
    // An exit asked for before the event loop runs would be lost.
    if (endedWith)
        return *endedWith;
    bench.showBeside(&panel);
    return app.exec();
}
