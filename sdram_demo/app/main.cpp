#include "formkit/message_presenter.h"
#include "programkit/placement.h"
#include "programkit/program_identity.h"
#include "programkit/signal_ending.h"
#include "sdram_demo/app/composition.h"
#include "sdram_demo/app/memprobe_command_line.h"
#include "sdram_demo/app/memtest_command.h"
#include "sdram_demo/app/pci_choice.h"
#include "sdram_demo/panel1.h"
#include "virtual_board/sdram/sdram_bench_view.h"
#include "virtual_board/sdram/virtual_sdram_bench.h"

#include "virtual_board/sdram/sdram_model.h"

#include <QApplication>

#include <iostream>
#include <optional>

int main(int argc, char* argv[])
{
    const formkit::ProgramIdentity identity = memProbeIdentity();
    MemProbeOptions options;
    if (const auto outcome = readMemProbeCommandLine(formkit::argumentsOf(argc, argv), &options);
        !outcome.run)
        return formkit::putOut(outcome, identity.name);
    // The device list, like the help, needs no display.
    if (options.listPci)
        return formkit::finishStandardOutput(identity.name, printPciDevices(std::cout, std::cerr));
    // The memory test, too, runs with no window and no display.
    if (options.memtest)
        return runMemtestCommand(options);
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    formkit::identifyProgram(QStringLiteral("MemProbe"), QStringLiteral("org.velmora.MemProbe"));

    VirtualSdramBench virtualSdram;
    virtualSdram.model().setFaults(options.virtualFaults);
    formkit::MessageBoxPresenter messages;
    std::optional<int> ended;
    Panel1Deps deps = panelOnVirtualSdram(virtualSdram, messages, [&ended](int code) {
        ended = code;
        QCoreApplication::exit(code);
    });
    // The view beside the window: what a real device has, else the virtual SDRAM's bench.
    PciChoice pci;
    if (!options.pciDevice.isEmpty()) {
        pci = choosePciDevice(options.pciDevice);
        deps.createSdram = std::move(pci.createSdram);
    }

    panel1 window(std::move(deps));
    formkit::scrollWhenLargerThanScreen(&window);
    formkit::SignalEnding signalEnding(&window);
    window.load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (ended)
        return *ended;
    window.show();
    if (!options.pciDevice.isEmpty())
        formkit::showBeside(pci.view.get(), &window);
    else
        virtualSdram.showBeside(&window);
    return signalEnding.exitStatus(QApplication::exec());
}
