/*
 * Wires the panel to a bench: the driver factory and the serial route are lambdas that ask the
 * bench at each call, so the bench, the message presenter and the time source must outlive the
 * returned deps.
 */
#include "apps/velmora_test_app/composition.h"

#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/programkit/placement.h"

MainPanelDeps panelOnBench(VirtualBench& bench, formkit::MessagePresenter& messages,
                           formkit::TimeSource& time, std::function<void(int)> endProgram)
{
    MainPanelDeps deps;
    deps.createDriver = [&bench] { return bench.createDriver(); };
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort =
        std::make_unique<PcSerialPort>([&bench](int port) { return bench.serialPortRoute(port); });
    deps.endProgram = std::move(endProgram);
    deps.showWindow = formkit::showCentred;
    return deps;
}
