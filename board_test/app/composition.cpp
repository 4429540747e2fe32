/*
 * Wires a panel's dependencies to a bench, presenter and clock that stay the caller's.
 */
#include "board_test/app/composition.h"

#include "board_test/serial/pc_serial_port.h"
#include "virtual_board/virtual_bench.h"

MainPanelDeps panelOnBench(VirtualBench& bench, formkit::MessagePresenter& messages,
                           formkit::TimeSource& time, std::function<void(int)> endProgram)
{
    MainPanelDeps deps;
    // Holds the bench by reference, as the port's route lookup does, so the bench must outlive
    // both.
    deps.createDriver = [&bench] { return bench.createDriver(); };
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort =
        std::make_unique<PcSerialPort>([&bench](int port) { return bench.serialPortRoute(port); });
    deps.endProgram = std::move(endProgram);
    return deps;
}
