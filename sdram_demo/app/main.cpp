#include "formkit/message_presenter.h"
#include "formkit/placement.h"
#include "formkit/program_identity.h"
#include "formkit/signal_ending.h"
#include "pci_sdram/gui/pci_choice.h"
#include "sdram_demo/app/composition.h"
#include "sdram_demo/memprobe_command_line.h"
#include "sdram_demo/panel1.h"
#include "virtual_board/sdram/sdram_bench_view.h"
#include "virtual_board/sdram/virtual_sdram_bench.h"

#include <QApplication>

#include <iostream>
#include <optional>

int main(int argc, char* argv[])
{
    formkit::CommandLine commandLine = memProbeCommandLine();
    if (const auto answered = commandLine.answerBeforeApplication(argc, argv))
        return *answered;
    // The device list, like the help, needs no display.
    if (memProbeOptions(commandLine).listPci)
        return printPciDevices(std::cout, std::cerr);
    QApplication app(argc, argv);
    if (const auto outcome = commandLine.read(QApplication::arguments()); !outcome.run) {
        formkit::putOut(outcome);
        return outcome.exitCode;
    }
    const MemProbeOptions options = memProbeOptions(commandLine);
    formkit::identifyProgram(QStringLiteral("MemProbe"), QStringLiteral("org.velmora.MemProbe"));

    VirtualSdramBench virtualSdram;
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
